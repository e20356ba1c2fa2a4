// Path text helpers shared by the stored state and the scan.
#pragma once

#include <string>

#include "platform/system_services.h"

namespace tavrin {

// Replaces a leading "~" or "~user" by that user's home directory; other paths, and a tilde
// naming an unknown user, are left as they are.
std::string expandTilde(const std::string& path, const SystemServices& system);

// An absolute path: relative paths are taken relative to the current directory; trailing
// separators are dropped (except for the root itself).
std::string absolutePath(const std::string& path, const SystemServices& system);

// The standard form: redundant separators and "." and ".." removed, no trailing separator.
std::string standardPath(const std::string& absolute);

std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace tavrin
