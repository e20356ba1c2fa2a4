// Whether a picture file holds all of its picture, as far as its format tells.
#pragma once

#include <optional>
#include <string>

namespace tavrin {

// A PNG through its IEND chunk, a JPEG through the end-of-image marker after its scan (its
// segments walked by their lengths, past an embedded thumbnail's own end): true when the file ends
// as its format says a whole picture ends, false when it stops short (or is empty). Nothing
// for a file of another format, or one that cannot be read: those tell nothing.
std::optional<bool> pictureEnds(const std::string& path);

}  // namespace tavrin
