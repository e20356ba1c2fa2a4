/*
 * Keeps a GNOME custom shortcut for the mode switch at one fixed GSettings path, and tells whether
 * it is still there. Adding it scans GNOME's own bindings, then the user's custom shortcuts, and
 * writes once both scans have found the key free. The scans and the presence check share one
 * accelerator test, so they agree on what counts as the key. A shortcut has two parts that must go
 * together: its values at its path, and that path's entry in the media-keys list.
 */
#include "platform/qt/gnome_custom_shortcut.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <vector>

namespace tavrin {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustom = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kCustomFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr const char* kTavrinPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrin/";
// Where GNOME keeps its bindings: the shell's, mutter's, the window manager's, the media keys.
constexpr const char* kBindingSchemas[] = {
    "org.gnome.shell.keybindings", "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings", "org.gnome.desktop.wm.keybindings", kMediaKeys};

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// Null when the schema is not installed. The lookup comes first because g_settings_new ends the
// program on a missing schema. A relocatable schema such as kCustom has no path of its own, so it
// needs `path`.
Settings settingsOf(const char* schema, const char* path = nullptr) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (!found) return nullptr;
  g_settings_schema_unref(found);
  return Settings(path ? g_settings_new_with_path(schema, path) : g_settings_new(schema));
}

// Every accelerator a settings object binds, in its keys of one or of several accelerators.
std::vector<std::string> accelerators(GSettings* settings) {
  std::vector<std::string> found;
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  if (!schema) return found;
  gchar** keys = g_settings_schema_list_keys(schema);
  for (gchar** key = keys; key && *key; ++key) {
    GVariant* value = g_settings_get_value(settings, *key);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
      const gchar** strings = g_variant_get_strv(value, nullptr);
      for (const gchar** s = strings; s && *s; ++s) found.emplace_back(*s);
      // Frees the array alone: its strings belong to `value`, which is why they are copied before
      // the unref below.
      g_free(strings);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      found.emplace_back(g_variant_get_string(value, nullptr));
    }
    g_variant_unref(value);
  }
  g_strfreev(keys);
  g_settings_schema_unref(schema);
  return found;
}

std::vector<std::string> customPaths(GSettings* mediaKeys) {
  std::vector<std::string> paths;
  gchar** list = g_settings_get_strv(mediaKeys, "custom-keybindings");
  for (gchar** p = list; p && *p; ++p) paths.emplace_back(*p);
  g_strfreev(list);
  return paths;
}

// GSettings wants a path that begins and ends with a slash, while the user's list can hold
// whatever string was written to it.
bool validCustomPath(const std::string& path) {
  return path.rfind(kCustomFolder, 0) == 0 && path.size() > 1 && path.back() == '/';
}

}  // namespace

bool modeSwitchShortcutPresent() {
  const Settings mediaKeys = settingsOf(kMediaKeys);
  if (!mediaKeys) return false;
  const std::vector<std::string> custom = customPaths(mediaKeys.get());
  // The list is asked before the binding: values can stay behind at the path after its entry has
  // left the list.
  if (std::find(custom.begin(), custom.end(), kTavrinPath) == custom.end()) return false;
  const Settings tavrin = settingsOf(kCustom, kTavrinPath);
  gchar* binding = tavrin ? g_settings_get_string(tavrin.get(), "binding") : nullptr;
  const bool present = binding && isModeSwitchAccelerator(binding);
  g_free(binding);
  return present;
}

// Modifiers are collected in a set, so their order and repeats do not matter: "<Super><Primary>A"
// gives {control, super} and "a", a match. A further modifier, as in "<Shift><Control><Super>a",
// makes the sets differ, and a "<" without its ">" is refused at once.
bool isModeSwitchAccelerator(const std::string& accelerator) {
  std::set<std::string> modifiers;
  std::string key;
  for (size_t i = 0; i < accelerator.size();) {
    if (accelerator[i] == '<') {
      const size_t end = accelerator.find('>', i);
      if (end == std::string::npos) return false;
      std::string modifier = accelerator.substr(i + 1, end - i - 1);
      std::transform(modifier.begin(), modifier.end(), modifier.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      if (modifier == "primary" || modifier == "ctrl" || modifier == "ctl") modifier = "control";
      modifiers.insert(modifier);
      i = end + 1;
    } else {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(accelerator[i])));
      ++i;
    }
  }
  return key == "a" && modifiers == std::set<std::string>{"control", "super"};
}

// The checks come before the first write, so `unavailable` and `keyTaken` leave the settings as
// they were.
CustomShortcut addModeSwitchShortcut(const std::string& name, const std::string& program) {
  const Settings mediaKeys = settingsOf(kMediaKeys);
  if (!mediaKeys || !settingsOf(kCustom, kTavrinPath)) return CustomShortcut::unavailable;
  const std::vector<std::string> custom = customPaths(mediaKeys.get());
  const auto taken = [](GSettings* settings) {
    const std::vector<std::string> bound = accelerators(settings);
    return std::any_of(bound.begin(), bound.end(), isModeSwitchAccelerator);
  };
  for (const char* schema : kBindingSchemas) {
    if (const Settings settings = settingsOf(schema); settings && taken(settings.get()))
      return CustomShortcut::keyTaken;
  }
  for (const std::string& path : custom) {
    // Tavrin's own entry is passed over, or adding the shortcut a second time would report its own
    // key as taken.
    if (!validCustomPath(path) || path == kTavrinPath) continue;
    const Settings shortcut = settingsOf(kCustom, path.c_str());
    if (!shortcut) continue;
    gchar* binding = g_settings_get_string(shortcut.get(), "binding");
    const bool holds = binding && isModeSwitchAccelerator(binding);
    g_free(binding);
    if (holds) return CustomShortcut::keyTaken;
  }
  const Settings tavrin = settingsOf(kCustom, kTavrinPath);
  // The command is a shell-style line, so a program path with a space must stay one word: /opt/my
  // apps/tavrin becomes '/opt/my apps/tavrin' --switch-mode.
  gchar* quoted = g_shell_quote(program.c_str());
  const std::string command = std::string(quoted) + " --switch-mode";
  g_free(quoted);
  g_settings_set_string(tavrin.get(), "name", name.c_str());
  g_settings_set_string(tavrin.get(), "command", command.c_str());
  g_settings_set_string(tavrin.get(), "binding", "<Control><Super>a");
  // The path joins the list after its values are set, so whoever follows the list finds a complete
  // shortcut. The user's entries keep their order, and a path already listed is not added twice.
  if (std::find(custom.begin(), custom.end(), kTavrinPath) == custom.end()) {
    std::vector<const gchar*> list;
    for (const std::string& path : custom) list.push_back(path.c_str());
    list.push_back(kTavrinPath);
    list.push_back(nullptr);
    g_settings_set_strv(mediaKeys.get(), "custom-keybindings", list.data());
  }
  // GSettings writes in the background; this waits for the writes, which could be lost if the
  // program ended right after.
  g_settings_sync();
  return CustomShortcut::added;
}

}  // namespace tavrin
