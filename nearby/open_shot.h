// A screenshot opened for reading, safely: its folder is anyone's to change meanwhile.
#pragma once

#include <QFile>
#include <memory>
#include <string>

namespace tavrin {

// The file at `path` as it is now, opened once: not through a link, never a FIFO or a device
// (whose opening would wait); nothing otherwise. Everything read of it is read from this.
std::unique_ptr<QFile> openShot(const std::string& path);

}  // namespace tavrin
