// Where the settings file lives: named by the environment, beside the
// program, or in the user's configuration folder.
#include "settings/settingspath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace settingspath_test {

// Pins down how the settings file's path is chosen: a non-empty KORVANE_SETTINGS wins, then the
// program's own folder if it is writable, then a configuration folder under XDG_CONFIG_HOME or
// HOME. The fixture gives each test a fresh temporary root and points HOME inside it, then puts
// the three variables back afterwards. Tests steer the choice by passing a writability callback;
// where none is passed, the real check decides.
class SettingsPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the template must be a mutable string of its
    // own.
    std::string t = (fs::temp_directory_path() / "korvane-path-XXXXXX").string();
    root = mkdtemp(t.data());
    for (const char* name : {"KORVANE_SETTINGS", "XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // The flag keeps a variable set to empty apart from an unset one, and the value is copied
      // because later setenv or unsetenv calls may invalidate getenv's pointer.
      saved.push_back({name, v ? v : "", v != nullptr});
    }
    unsetenv("KORVANE_SETTINGS");
    unsetenv("XDG_CONFIG_HOME");
    // This folder is named but not created, so a test can tell whether a lookup made it.
    setenv("HOME", (root + "/home").c_str(), 1);
    fs::create_directories(root + "/bin");
    program = root + "/bin/korvane";
  }
  void TearDown() override {
    for (const auto& s : saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
    std::error_code ec;
    // A test may leave bin read-only, and entries in such a folder cannot be removed; with ec, a
    // failure here does not throw.
    fs::permissions(root + "/bin", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  std::string root;
  std::string program;
};

const FolderWritableFn kNeverWritable = [](const std::string&) { return false; };

TEST_F(SettingsPathTest, EnvironmentNamesTheFile) {
  setenv("KORVANE_SETTINGS", "/somewhere/else.ini", 1);
  EXPECT_EQ(SettingsFilePath(program), "/somewhere/else.ini");
  EXPECT_EQ(SettingsFilePath(program, kNeverWritable), "/somewhere/else.ini");
  setenv("KORVANE_SETTINGS", "", 1);  // empty counts as unset
  EXPECT_EQ(SettingsFilePath(program), program + ".ini");
}

TEST_F(SettingsPathTest, BesideTheProgramWithItsExtensionReplaced) {
  std::string asked;
  auto writable = [&](const std::string& folder) {
    asked = folder;
    return true;
  };
  EXPECT_EQ(SettingsFilePath(program, writable), program + ".ini");
  EXPECT_EQ(asked, root + "/bin");
  EXPECT_EQ(SettingsFilePath(root + "/bin/korvane.exe", writable), root + "/bin/korvane.ini");
  // A dot in a folder name is no extension.
  EXPECT_EQ(SettingsFilePath("/opt/k.d/korvane", writable), "/opt/k.d/korvane.ini");
  EXPECT_FALSE(fs::exists(root + "/home"));  // no fallback folder made
}

TEST_F(SettingsPathTest, FallsBackToXdgConfigWhenProgramFolderIsNotWritable) {
  EXPECT_EQ(SettingsFilePath(program, kNeverWritable),
            root + "/home/.config/korvane/korvane.ini");
  // The lookup itself creates the folder, as SetUp made only bin.
  EXPECT_TRUE(fs::is_directory(root + "/home/.config/korvane"));

  setenv("XDG_CONFIG_HOME", (root + "/cfg").c_str(), 1);
  EXPECT_EQ(SettingsFilePath(program, kNeverWritable), root + "/cfg/korvane/korvane.ini");
  EXPECT_TRUE(fs::is_directory(root + "/cfg/korvane"));

  // A relative XDG folder is not used.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(SettingsFilePath(program, kNeverWritable),
            root + "/home/.config/korvane/korvane.ini");
  // A bare program name says nothing about the program's folder.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFilePath("korvane"), root + "/home/.config/korvane/korvane.ini");
}

TEST_F(SettingsPathTest, WritabilityCheckUsesAccess) {
  EXPECT_TRUE(IsFolderWritable(root + "/bin"));
  EXPECT_FALSE(IsFolderWritable(root + "/missing"));
  EXPECT_FALSE(IsFolderWritable(""));
  chmod((root + "/bin").c_str(), 0555);
  // The superuser may write anywhere; only others see the folder as closed.
  EXPECT_EQ(IsFolderWritable(root + "/bin"), geteuid() == 0);
  // With no callback the real check runs; as root it would find bin writable and the path would
  // stay beside the program.
  if (geteuid() != 0) {
    EXPECT_EQ(SettingsFilePath(program), root + "/home/.config/korvane/korvane.ini");
  }
}

TEST_F(SettingsPathTest, SettingsFolder) {
  EXPECT_EQ(SettingsFolder("/a/b/korvane.ini"), "/a/b");
  // A name without a slash gives the current folder, not an empty string.
  EXPECT_EQ(SettingsFolder("korvane.ini"), ".");
  EXPECT_EQ(SettingsFolder("/korvane.ini"), "/");
}

TEST_F(SettingsPathTest, ExecutablePathIsAbsolute) {
  std::string exe = ExecutablePath("ignored");
  EXPECT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_TRUE(fs::exists(exe));
}

}  // namespace settingspath_test
