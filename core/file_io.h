// Whole-file reads and atomic whole-file writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace tavrin {

// Files larger than this are treated as unreadable: nothing this program reads comes close,
// and reading a runaway file whole would only stall the caller.
inline constexpr size_t kMaxReadBytes = 64u * 1024u * 1024u;

// The whole content of a regular file, or nothing when it is missing, not a regular file,
// unreadable or larger than `maxBytes`.
std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes = kMaxReadBytes);

// Replaces the file at `path` with `bytes`: a unique temporary file in the same folder is
// written, flushed to disk and renamed over the target, then the folder is flushed. On any
// failure the temporary file is removed, the target keeps its former content and the status
// says why (the error of the call that failed, about the file's name). After a successful write,
// temporary files of the same target that a killed writer left behind are removed.
Status writeFileAtomically(const std::string& path, std::string_view bytes);

// Moves what is at `path` to the first free name of PATH.unreadable, PATH.unreadable.2, …, so
// that a file about to be replaced because it cannot be read is kept, and earlier ones too:
// the newest `kKeptAside` of them (older ones are removed to make room). False when nothing
// was moved: then the file is still there, and must not be written over.
inline constexpr int kKeptAside = 5;
bool setAside(const std::string& path);

// True when anything (a file, a folder, ...) exists at the path, following symbolic links.
bool pathExists(const std::string& path);

// Creates the folder and its missing parents; true when it exists afterwards.
bool createDirectories(const std::string& path);

}  // namespace tavrin
