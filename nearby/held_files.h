// The files of a send as the user saw them, held from Send on. Each is opened once (not through
// a link, never a FIFO or a device, whose opening would wait) and checked on its descriptor
// against what was offered; the transport gets a hard link to that very file in a private
// folder of Tavrin's, so that what takes a screenshot's name afterwards is never what a
// sharing daemon reads. (Where no link can be made, another file system, the path itself.)
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin {

// Which file a path names, as the listing saw it (links are not followed): the same regular
// file with the same content has the same identity. A change of its metadata alone (its mode,
// an extended attribute, a new hard link) leaves it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};

  static std::optional<FileIdentity> of(const std::string& path);
  bool operator==(const FileIdentity& o) const;
};

class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(HeldFiles&& other) noexcept { *this = std::move(other); }
  HeldFiles& operator=(HeldFiles&& other) noexcept;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles() { release(); }

  // Holds `paths`, each of which must still be the file of its identity; `changed` gets the
  // index of the first that is not (then nothing is held). `folder`: where the links go
  // (empty: none are made).
  static std::optional<HeldFiles> hold(const std::string& folder,
                                       const std::vector<std::string>& paths,
                                       const std::vector<std::optional<FileIdentity>>& identities,
                                       size_t* changed);

  // What the transport gets, in order.
  const std::vector<std::string>& paths() const { return held_; }
  // The offered path of a held one.
  std::string original(const std::string& held) const;
  // Removes the links (a transport that needs them no more).
  void release();

 private:
  std::string folder_;  // this send's own, inside the links' folder
  std::vector<std::string> held_;
  std::unordered_map<std::string, std::string> originals_;  // held -> offered
};

}  // namespace tavrin
