// GNOME's custom shortcut for the mode switch, on GSettings' in-memory backend with the
// machine's own schemas.
#include "platform/qt/gnome_custom_shortcut.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "core/stored_state.h"
#include "platform/qt/hot_key_service.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

// The schema of kMediaKeys holds the list of shortcut paths. kCustom has no path of its own, so
// each shortcut's keys are reached by giving it a folder under kFolder. GSettings wants such paths
// to end in a slash, hence names like "tavrin/".
constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustom = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// The memory backend lives as long as the process, so what one test stores is still there for the
// next. SetUp therefore clears each key these tests write.
class GnomeCustomShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come before the first GSettings object, as GLib picks its default backend once per
    // process. Without it the tests would change the user's real shortcuts.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // g_settings_new aborts the whole process on a schema that is not installed, so it is looked
    // up first. The source itself is null where no schemas are installed at all.
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, kMediaKeys, TRUE) : nullptr;
    if (!schema) GTEST_SKIP() << "GNOME's media-keys schema is not installed";
    g_settings_schema_unref(schema);
    reset(g_settings_new(kMediaKeys), "custom-keybindings");
    // Emptying the list does not clear the keys stored in a shortcut's folder, so both folders are
    // reset too.
    for (const char* name : {"tavrin/", "custom0/"}) {
      GSettings* custom = g_settings_new_with_path(kCustom, (std::string(kFolder) + name).c_str());
      for (const char* key : {"name", "command", "binding"}) g_settings_reset(custom, key);
      g_object_unref(custom);
    }
    // Left on Ctrl+Super+A by one test, this binding would make the key count as taken in another.
    reset(g_settings_new("org.gnome.shell.keybindings"), "toggle-overview");
  }
  // Takes over the caller's reference, so a new object can be passed straight in.
  static void reset(GSettings* settings, const char* key) {
    g_settings_reset(settings, key);
    g_object_unref(settings);
  }
  static std::string custom(const char* name, const char* key) {
    GSettings* settings = g_settings_new_with_path(kCustom, (std::string(kFolder) + name).c_str());
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value;
    g_free(value);
    g_object_unref(settings);
    return text;
  }
  // Printed without type annotations, so an empty list reads "[]" and not "@as []".
  static std::string list() {
    GSettings* settings = g_settings_new(kMediaKeys);
    GVariant* value = g_settings_get_value(settings, "custom-keybindings");
    gchar* text = g_variant_print(value, FALSE);
    std::string printed = text;
    g_free(text);
    g_variant_unref(value);
    g_object_unref(settings);
    return printed;
  }
};

TEST_F(GnomeCustomShortcutTest, AddsOneShortcutThatRunsTheProgramWhateverItsPath) {
  // The space and the apostrophe both need quoting in the stored command: bare, the path would
  // break after "/opt/my", and the apostrophe would open a quote that never closes.
  const std::string program = "/opt/my apps/it's/tavrin";
  ASSERT_EQ(addModeSwitchShortcut("Tavrin: switch the send mode", program), CustomShortcut::added);
  // The key is now held by Tavrin's own shortcut, which must not count as taken.
  ASSERT_EQ(addModeSwitchShortcut("Tavrin: switch the send mode", program), CustomShortcut::added);
  EXPECT_EQ(list(), "['" + std::string(kFolder) + "tavrin/']") << "listed once";
  EXPECT_EQ(custom("tavrin/", "binding"), "<Control><Super>a");
  EXPECT_EQ(custom("tavrin/", "name"), "Tavrin: switch the send mode");
  // gsd-media-keys splits the command as a shell would.
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(custom("tavrin/", "command").c_str(), nullptr, &argv, nullptr));
  EXPECT_EQ(g_strv_length(argv), 2u);
  EXPECT_EQ(std::string(argv[0]), program);
  EXPECT_EQ(std::string(argv[1]), "--switch-mode");
  g_strfreev(argv);
  EXPECT_TRUE(modeSwitchShortcutPresent());
}

// Added at the first launch only: a shortcut the user removed is not put back at the next.
TEST_F(GnomeCustomShortcutTest, AShortcutTheUserRemovedStaysRemoved) {
  testing::TempHome home;
  testing::TestPlatform platform{home.environment()};
  const StoredState state{platform.system, platform.clock};
  EXPECT_TRUE(gnomeModeSwitchShortcutWorks(state, "/usr/bin/tavrin"));
  ASSERT_TRUE(modeSwitchShortcutPresent());
  // Only the list is emptied. The name, command and binding under "tavrin/" stay stored, and the
  // shortcut must still count as gone.
  reset(g_settings_new(kMediaKeys), "custom-keybindings");               // the user removes it
  EXPECT_FALSE(gnomeModeSwitchShortcutWorks(state, "/usr/bin/tavrin"));  // the next launch
  EXPECT_EQ(list(), "[]") << "put back";
}

TEST_F(GnomeCustomShortcutTest, AKeyThatIsTakenIsLeftToWhatHoldsIt) {
  // The user's own shortcut on the key, spelled another way.
  GSettings* mine = g_settings_new_with_path(kCustom, (std::string(kFolder) + "custom0/").c_str());
  g_settings_set_string(mine, "binding", "<Super><Primary>A");
  g_settings_set_string(mine, "command", "my-tool");
  g_object_unref(mine);
  GSettings* mediaKeys = g_settings_new(kMediaKeys);
  const gchar* paths[] = {
      "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", nullptr};
  g_settings_set_strv(mediaKeys, "custom-keybindings", paths);
  g_object_unref(mediaKeys);
  // "<Super><Primary>A" differs from "<Control><Super>a" in order, modifier name and letter case,
  // so comparing the strings would miss the clash.
  EXPECT_EQ(addModeSwitchShortcut("Tavrin", "/usr/bin/tavrin"), CustomShortcut::keyTaken);
  EXPECT_EQ(list(), "['" + std::string(kFolder) + "custom0/']");
  EXPECT_EQ(custom("custom0/", "binding"), "<Super><Primary>A");
  EXPECT_EQ(custom("custom0/", "command"), "my-tool");
  EXPECT_FALSE(modeSwitchShortcutPresent());

  // One of the shell's own bindings.
  reset(g_settings_new(kMediaKeys), "custom-keybindings");
  // The custom list was emptied just before, so only the shell's binding can make the answer
  // keyTaken.
  GSettings* shell = g_settings_new("org.gnome.shell.keybindings");
  const gchar* keys[] = {"<Control><Super>a", nullptr};
  g_settings_set_strv(shell, "toggle-overview", keys);
  g_object_unref(shell);
  EXPECT_EQ(addModeSwitchShortcut("Tavrin", "/usr/bin/tavrin"), CustomShortcut::keyTaken);
  EXPECT_EQ(list(), "[]");
}

TEST(ModeSwitchAccelerator, IsCtrlSuperAInAnySpelling) {
  for (const char* yes :
       {"<Control><Super>a", "<Primary><Super>A", "<super><ctrl>a", "<Ctl><Super>a"})
    EXPECT_TRUE(isModeSwitchAccelerator(yes)) << yes;
  // The modifiers must be exactly these two: an extra Shift is another shortcut. An empty text or
  // an unclosed bracket is no match.
  for (const char* no : {"<Super>a", "<Control><Super><Shift>a", "<Control><Super>b", "",
                         "<Control", "<Alt><Super>a"})
    EXPECT_FALSE(isModeSwitchAccelerator(no)) << no;
}

}  // namespace
}  // namespace tavrin
