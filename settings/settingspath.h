// Where the settings file and the files that live beside it are kept.
#pragma once

#include <functional>
#include <string>

// Is the program's folder writable? Replaceable so that tests running as
// root can stand for a folder they may not write.
using FolderWritableFn = std::function<bool(const std::string& folder)>;

// access(W_OK) on the folder.
bool IsFolderWritable(const std::string& folder);

// The settings file of the program at programPath (best an absolute path, see
// ExecutablePath): $KORVANE_SETTINGS when set and not empty; else the
// program's path with its extension replaced by ".ini" when the program's
// folder is writable; else $XDG_CONFIG_HOME/korvane/korvane.ini (default
// ~/.config/korvane/korvane.ini), whose folder is created.
std::string SettingsFilePath(const std::string& programPath);
std::string SettingsFilePath(const std::string& programPath, const FolderWritableFn& folderWritable);

// The folder of a settings file ("." when the name has none), home of the
// calibration report.
std::string SettingsFolder(const std::string& settingsFile);

// The running program's absolute path (/proc/self/exe), argv0 when unknown.
std::string ExecutablePath(const char* argv0);

// $XDG_STATE_HOME/korvane/simchip.dat, default ~/.local/state/korvane/simchip.dat.
std::string DefaultSimChipFile();
