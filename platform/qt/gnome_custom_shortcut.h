// GNOME's own way to give an application a key where its portal has no global shortcuts
// (GNOME 43 to 47): a custom shortcut of Settings > Keyboard, whose command gsd-media-keys runs.
#pragma once

#include <string>

namespace tavrin {

enum class CustomShortcut {
  added,        // Tavrin's is there now
  keyTaken,     // another of GNOME's bindings, or one of the user's, has the key
  unavailable,  // no media-keys settings on this desktop
};

// Adds the custom shortcut `name` on Ctrl + Super + A that runs `program --switch-mode`, unless
// a binding of the shell, mutter, the window manager, the media keys or the user's own custom
// shortcuts holds the key. Nothing of the user's is changed.
CustomShortcut addModeSwitchShortcut(const std::string& name, const std::string& program);

// Whether Tavrin's custom shortcut is there, on Ctrl + Super + A.
bool modeSwitchShortcutPresent();

// Whether the accelerator (GTK's notation, "<Primary><Super>a") is Ctrl + Super + A, whatever
// the order and spelling of its modifiers.
bool isModeSwitchAccelerator(const std::string& accelerator);

}  // namespace tavrin
