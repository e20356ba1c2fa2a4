#pragma once

namespace tavrin {

// Whether a compositing manager runs on the X display (so translucent windows blend); false
// without X11.
bool compositorRunning();

}  // namespace tavrin
