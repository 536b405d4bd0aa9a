#include "settings/settingspath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

// An XDG base folder from its variable; relative values do not count.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  return HomeFolder() + "/" + fallbackBelowHome;
}

}  // namespace

bool IsFolderWritable(const std::string& folder) {
  return !folder.empty() && access(folder.c_str(), W_OK) == 0;
}

std::string SettingsFilePath(const std::string& programPath) {
  return SettingsFilePath(programPath, IsFolderWritable);
}

std::string SettingsFilePath(const std::string& programPath, const FolderWritableFn& folderWritable) {
  std::string explicitFile = Env("KORVANE_SETTINGS");
  if (!explicitFile.empty()) return explicitFile;

  // A bare program name says nothing about where the program lives.
  if (programPath.find('/') != std::string::npos && programPath.back() != '/') {
    fs::path beside(programPath);
    beside.replace_extension(".ini");
    std::string folder = beside.parent_path().string();
    if (folder.empty()) folder = "/";
    if (folderWritable && folderWritable(folder)) return beside.string();
  }

  std::string folder = XdgFolder("XDG_CONFIG_HOME", ".config") + "/korvane";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder + "/korvane.ini";
}

std::string SettingsFolder(const std::string& settingsFile) {
  std::string folder = fs::path(settingsFile).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return exe.string();
  return argv0 ? std::string(argv0) : std::string();
}

std::string DefaultSimChipFile() {
  // Our own state folder is ours to make; a folder the user names is not.
  const std::string folder = XdgFolder("XDG_STATE_HOME", ".local/state") + "/korvane";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder + "/simchip.dat";
}
