// The real program's check report, on fixture homes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "core/record_file.h"
#include "tests/run_program.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::ProgramResult;
using testing::runProgram;
using testing::TempHome;

// The program runs as a process of its own and reads the machine's clock, so ages have to be
// counted from real time and not from a test clock.
double wallClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test gets its own home, writes the files the program would find there, runs the real binary
// and compares what it prints.
class CheckReportTest : public ::testing::Test {
 protected:
  TempHome home;
  // Puts the binary's path in front, so callers pass the arguments alone.
  ProgramResult check(std::vector<std::string> args = {"--check"}) {
    args.insert(args.begin(), TAVRIN_BINARY);
    return runProgram(args, home.environment());
  }
  // The whole report is spelled out, so an equality check also catches a missing or an extra line.
  // The minutes are a whole number because the program prints them without their fraction.
  std::string report(const std::string& folder, const std::string& mode, int minutes, int count) {
    return "Screenshot folder: " + folder + "\nMode: " + mode +
           "\nBatch sends new screenshots from the last " + std::to_string(minutes) +
           " minutes\nReady to send now: " + std::to_string(count) + "\n";
  }
  // The content is three bytes long, which is the size that the records written below must carry.
  // The file goes on ageing while the program starts, so keep ages some seconds away from the edge
  // of a range.
  std::string shot(const std::string& relative, double age) {
    const auto path = home.write(relative, "png");
    TempHome::setModified(path, wallClock() - age);
    return path;
  }
};

TEST_F(CheckReportTest, EmptyHomeReportsTheDesktopAndCreatesOnlyTheSupportDirectory) {
  shot("Desktop/Screenshot 1.png", 60);
  shot("Desktop/Screenshot 2.png", 400);  // outside the 5 minutes
  shot("Desktop/photo.png", 60);          // not a screenshot name on the Desktop
  const auto result = check();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, report(home.desktop(), "batch", 5, 1));
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::is_directory(home.supportDir()));
  // Looking must leave no settings or record files behind, only the folder for them.
  EXPECT_TRUE(std::filesystem::is_empty(home.supportDir()));
}

// The 2 ready files are offered.png and within.png. The sent record takes out sent.png and age
// takes out outside.png, while a prompted record does not hold a file back from this count.
TEST_F(CheckReportTest, ReadsModeMinutesFolderAndSentRecords) {
  home.write(".local/share/Pelmora/mode.txt", "single\n");
  home.write(".local/share/Pelmora/minutes.txt", "2.9");
  home.write(".local/share/Pelmora/folder.txt", "~/Shots\n");
  const auto sent = shot("Shots/sent.png", 30);
  shot("Shots/offered.png", 40);
  shot("Shots/within.png", 170);  // 2.9 minutes reach back 174 seconds
  shot("Shots/outside.png", 178);
  struct stat info {};
  ::stat(sent.c_str(), &info);
  // The time is read back from the file with its nanoseconds, because a record goes by path,
  // modification time and size; working it out from the clock again would give another value.
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  home.write(".local/share/Pelmora/sent.json", *encodeRecords({{sent, modified, 3, wallClock()}}));
  // offered.png was made 40 seconds old against 30 for sent.png, hence the ten seconds taken off.
  home.write(".local/share/Pelmora/prompted.json",
             *encodeRecords({{home.path("Shots/offered.png"), modified - 10, 3, wallClock()}}));
  // An argument the program does not know, standing before --check, must not keep the report from
  // being made.
  EXPECT_EQ(check({"-psn_0", "--check"}).out, report(home.path("Shots"), "single", 2, 2));

  // Single mode needs the exact lower-case word; another case, another word or an empty file gives
  // batch mode.
  for (const char* other : {"multi", "Single", "SINGLE", ""}) {
    home.write(".local/share/Pelmora/mode.txt", other);
    EXPECT_NE(check().out.find("\nMode: batch\n"), std::string::npos) << other;
  }
  // Half a minute is cut to 0 in the text, not rounded up to 1.
  home.write(".local/share/Pelmora/minutes.txt", "0.5");
  EXPECT_NE(check().out.find("the last 0 minutes\n"), std::string::npos);
}

// The slash at the end of the setting is dropped in the report, and a missing folder counts as
// holding nothing rather than as an error.
TEST_F(CheckReportTest, AMissingFolderStillHasItsPathPrinted) {
  home.write(".local/share/Pelmora/folder.txt", home.path("gone/"));
  EXPECT_EQ(check().out, report(home.path("gone"), "batch", 5, 0));
}

TEST_F(CheckReportTest, OnlyTheExactArgumentAsksForTheReport) {
  for (const char* other : {"--CHECK", "--check=1", "check"}) {
    const auto result = check({other});
    EXPECT_EQ(result.out, "") << other;  // the application starts instead of the report
    EXPECT_EQ(result.out.find("Screenshot folder"), std::string::npos);
  }
}

// The byte e9 followed by a plain letter is not a UTF-8 sequence. The report still prints the path
// byte for byte and exits with 0; the reason goes to the error output, so the report's own lines
// keep their form.
TEST_F(CheckReportTest, AFolderWhosePathIsNotUtf8OffersNothingAndSaysWhy) {
  // A home named in Latin-1: its Desktop, where the screenshots are looked for, too.
  const std::string folder = home.mkdir("h\xe9me");
  shot("h\xe9me/Desktop/Screenshot 1.png", 30);
  auto environment = home.environment();
  environment["HOME"] = folder;
  const auto result = runProgram({TAVRIN_BINARY, "--check"}, environment);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, report(folder + "/Desktop", "batch", 5, 0));
  EXPECT_EQ(result.err,
            "tavrin: the screenshot folder's path is not valid UTF-8, so its screenshots cannot "
            "be recorded and none is offered\n");
}

TEST_F(CheckReportTest, HelpAndVersionAnswerWithoutStartingAnything) {
  // No display at all: were the application started, it would say so and exit 1.
  const auto help = check({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Usage: tavrin [--check | --switch-mode]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const auto version = check({"x", "--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "tavrin " TAVRIN_VERSION "\n");
  // This has to come before the first --check below, since a report creates the support directory.
  EXPECT_FALSE(TempHome::exists(home.supportDir()));  // nothing of Tavrin's was touched
  // Beside "--check", wherever it stands, the report is the answer.
  const std::string report = check({"--check"}).out;
  ASSERT_EQ(report.rfind("Screenshot folder:", 0), 0u) << report;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--check", "--help"}, {"--help", "--check"}, {"--version", "x", "--check"}}) {
    EXPECT_EQ(check(args).out, report) << args[0];
  }
}

TEST_F(CheckReportTest, AHomeThatIsNoFolderGetsOneLineInsteadOfAReport) {
  const std::string file = home.write("a-file", "x");
  const struct {
    std::string home;
    std::string says;
  } cases[] = {
      {file, "HOME is set to \"" + file + "\", which is not a folder"},
      {"relative/home", "HOME is set to \"relative/home\", which is not an absolute path"},
      {home.path("missing"),
       "HOME is set to \"" + home.path("missing") + "\", which is not a folder"},
  };
  for (const auto& c : cases) {
    auto environment = home.environment();
    environment["HOME"] = c.home;
    // With these two set, the data and config folders would not depend on HOME, which is what the
    // cases are about.
    environment.erase("XDG_DATA_HOME");
    environment.erase("XDG_CONFIG_HOME");
    const auto result = runProgram({TAVRIN_BINARY, "--check"}, environment);
    EXPECT_EQ(result.exitStatus, 1) << c.home;
    EXPECT_EQ(result.out, "") << c.home;
    // Only the part up to the semicolon is fixed here; the advice after it may change as long as
    // the message stays on one line.
    EXPECT_EQ(result.err.rfind("tavrin: " + c.says + "; ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // A wrong HOME must be reported, not created.
  EXPECT_FALSE(TempHome::exists(home.path("missing")));
}

TEST_F(CheckReportTest, AReportThatCannotBeWrittenIsAFailure) {
  // Writing to /dev/full fails with "no space left". The shell is there for the redirection and
  // passes on the program's exit status, while the error output is still captured.
  const auto result = runProgram(
      {"/bin/sh", "-c", std::string(TAVRIN_BINARY) + " --check > /dev/full"}, home.environment());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "tavrin: could not write the check report: No space left on device\n");
}

// The screenshot tools' translations come from the machine's own catalogues, in the locale
// that the environment names.
class LocalizedCheckReportTest : public CheckReportTest {
 protected:
  // Runs once for the whole suite, so the locale is built a single time. The outcome is kept in a
  // flag instead of being asserted here, so that only the tests which need the locale fail without
  // it. The slash in the output path makes localedef write there and not into the system's
  // archive.
  static void SetUpTestSuite() {
    locales_ = new TempHome;
    // A private copy of the German locale, so that the test needs no system-wide locale.
    const auto made = runProgram(
        {"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", locales_->path("de_DE.UTF-8")},
        {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}});
    localeMade_ = made.exitStatus == 0 || made.exitStatus == 1;  // 1: made, with warnings
  }
  static void TearDownTestSuite() { delete locales_; }
  ProgramResult run(const char* option, std::map<std::string, std::string> environment) {
    environment["HOME"] = home.root();
    environment["LOCPATH"] = locales_->root();
    return runProgram({TAVRIN_BINARY, option}, environment);
  }
  ProgramResult checkIn(std::map<std::string, std::string> environment) {
    environment["HOME"] = home.root();
    // These tests never create this folder, so desktop tools installed on the machine cannot
    // change which folder or names are expected.
    environment["XDG_DATA_DIRS"] = home.path("share");  // no tool of this machine counts
    environment["LOCPATH"] = locales_->root();
    return runProgram({TAVRIN_BINARY, "--check"}, environment);
  }
  // Static because the suite's set-up runs before any fixture object exists; the tests only read
  // them.
  static TempHome* locales_;
  static bool localeMade_;
};
TempHome* LocalizedCheckReportTest::locales_ = nullptr;
bool LocalizedCheckReportTest::localeMade_ = false;

TEST_F(LocalizedCheckReportTest, GnomeInGermanLooksInItsTranslatedFolder) {
  ASSERT_TRUE(localeMade_) << "localedef could not make de_DE.UTF-8 (is 'locales' installed?)";
  home.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  shot("Bilder/Bildschirmfotos/Bildschirmfoto vom 2026-12-31 10-00-00.png", 30);
  const std::string folder = home.path("Bilder/Bildschirmfotos");
  // Three ways to ask for German: LANG alone, LC_ALL over a LANG of C, and LANGUAGE with a neutral
  // UTF-8 locale. The second also names GNOME as the later entry of a colon-separated list, where
  // it must still be found.
  for (const auto& environment : std::vector<std::map<std::string, std::string>>{
           {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"LANG", "de_DE.UTF-8"}},
           {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "C"}},
           {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}}) {
    EXPECT_EQ(checkIn(environment).out, report(folder, "batch", 5, 1))
        << environment.rbegin()->first << "=" << environment.rbegin()->second;
  }
  // In English (or with the C locale overriding), GNOME's folder is Pictures/Screenshots.
  EXPECT_EQ(
      checkIn({{"XDG_CURRENT_DESKTOP", "GNOME"}, {"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}).out,
      report(home.path("Bilder/Screenshots"), "batch", 5, 0));
}

// In German both the translated and the English name count, which makes 2; without a language only
// the English one does, which makes 1. Urlaub.png fits neither pattern.
TEST_F(LocalizedCheckReportTest, TheDesktopCountsTheToolsTranslatedNames) {
  shot("Desktop/Bildschirmfoto vom 2026-12-31 10-00-00.png", 30);
  shot("Desktop/Screenshot from 2026-12-31 10-00-01.png", 30);
  shot("Desktop/Urlaub.png", 30);
  EXPECT_EQ(
      checkIn({{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}, {"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}).out,
      report(home.desktop(), "batch", 5, 2));
  EXPECT_EQ(checkIn({{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}}).out,
            report(home.desktop(), "batch", 5, 1));
}

TEST_F(LocalizedCheckReportTest, HelpIsInTheUsersLanguageAndTheReportStaysEnglish) {
  ASSERT_TRUE(localeMade_) << "localedef could not make de_DE.UTF-8 (is 'locales' installed?)";
  const std::map<std::string, std::string> german{{"LANGUAGE", "de"}, {"LANG", "de_DE.UTF-8"}};
  const auto help = run("--help", german);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Aufruf: tavrin [--check | --switch-mode]\n", 0), 0u) << help.out;
  // Only the start is compared: the first label would be translated too if the report followed the
  // locale.
  EXPECT_EQ(run("--check", german).out.rfind("Screenshot folder: ", 0), 0u);
}

}  // namespace
}  // namespace tavrin
