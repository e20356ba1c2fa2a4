#include "platform/qt/sharing_module.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/text_template.h"
#include "platform/linux/translation.h"

namespace tavrin {
namespace {

bool readAt(int fd, off_t offset, void* into, size_t size) {
  return ::pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

std::optional<Elf64_Ehdr> headerOf(int fd) {
  Elf64_Ehdr header{};
  if (!readAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  return header;
}

}  // namespace

std::optional<std::string> moduleProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
  struct stat info {};
  std::optional<std::string> problem;
  const auto header = headerOf(fd);
  const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  const auto own = self >= 0 ? headerOf(self) : std::nullopt;
  if (self >= 0) ::close(self);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a file";
  } else if (!header || header->e_type != ET_DYN) {
    problem = "is not a program module";
  } else if (own && header->e_machine != own->e_machine) {
    problem = "is for another kind of computer";
  } else {
    // A module cut short is mapped all the same, and the first touch of a missing page kills
    // the program (SIGBUS): every part its headers name must be in the file.
    const auto size = static_cast<Elf64_Off>(info.st_size);
    const auto within = [size](Elf64_Off offset, Elf64_Off bytes) {
      return offset <= size && bytes <= size - offset;
    };
    bool whole = header->e_phentsize == sizeof(Elf64_Phdr) &&
                 within(header->e_phoff, Elf64_Off{header->e_phnum} * sizeof(Elf64_Phdr)) &&
                 within(header->e_shoff, Elf64_Off{header->e_shnum} * header->e_shentsize);
    for (unsigned i = 0; whole && i < header->e_phnum; ++i) {
      Elf64_Phdr segment{};
      whole = readAt(fd, static_cast<off_t>(header->e_phoff + i * sizeof segment), &segment,
                     sizeof segment) &&
              within(segment.p_offset, segment.p_filesz);
    }
    if (!whole) problem = "is damaged (cut short)";
  }
  ::close(fd);
  return problem;
}

SharingModule::SharingModule(std::string modulePath, std::string supportFolder)
    : modulePath_(std::move(modulePath)),
      supportFolder_(std::move(supportFolder)),
      library_(QString::fromStdString(modulePath_)) {
  // Every symbol at once: a module that does not fit this program fails here, with a reason,
  // and never later in the middle of a send.
  library_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

// The service goes before its code would; the module itself stays loaded (its Qt classes and
// threads outlive any unloading that could be done safely).
SharingModule::~SharingModule() {
  loaded_.reset();
}

bool SharingModule::load() {
  if (loaded_) return true;
  if (broken_) return false;
  std::string why;
  if (const auto problem = moduleProblem(modulePath_)) {
    why = *problem;
  } else if (auto* entry =
                 reinterpret_cast<SharingModuleEntry*>(library_.resolve(kSharingModuleEntry))) {
    loaded_.reset(entry(supportFolder_.c_str()));
    if (!loaded_) why = "made no sharing service";
  } else {
    why = "does not fit this program: " + library_.errorString().toStdString();
  }
  if (!loaded_) {
    broken_ = true;
    std::fprintf(stderr, "tavrin: nearby sharing cannot be loaded: %s %s\n", modulePath_.c_str(),
                 why.c_str());
  }
  return loaded_ != nullptr;
}

std::shared_ptr<SharingService> SharingModule::nearbySharing() {
  return load() ? loaded_->nearbySharing() : nullptr;
}

std::string SharingModule::whyNone() const {
  if (!broken_) return {};
  return fillText(translated("Tavrin's installation is broken: its part for nearby sharing "
                             "({file}) is missing, damaged or from another version. Install "
                             "Tavrin again (sudo apt install --reinstall tavrin), or build it "
                             "again from its sources (make)."),
                  {{"file", modulePath_}});
}

void SharingModule::raiseSendWindow() {
  if (loaded_) loaded_->raiseSendWindow();
}

}  // namespace tavrin
