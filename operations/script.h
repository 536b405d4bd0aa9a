// The script engine: one command per line, each mapped onto an operation
// of a session; the first non-zero result stops the script and is its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cstdint>

class OperationSession;

constexpr int kScriptLineChars = 65536;  // a longer line is refused, never cut
constexpr int kScriptMaxTokens = 32;
constexpr int kScriptPathChars = 259;

// The tokens of one line: blank-separated words, or text in double quotes
// (where a backslash followed by "n" becomes a line break and a blank).
std::vector<std::string> TokenizeScriptLine(const std::string& line);

// A whole number written in the given base (0: "0x" hexadecimal, a leading
// 0 octal, decimal otherwise), all of the word and within [min, max]; false
// for anything else, so that "abc", "1e3" and an overflow are refused.
bool ParseScriptNumber(const std::string& word, int base, long long min, long long max, long long& value);

// What a file named in a script is: stat never opens it, so a FIFO cannot
// block the check.
enum class FileKind { kMissing, kRegular, kOther };
FileKind KindOfFile(const std::string& path);

// Why a script file cannot be run: empty when it is a readable regular file.
std::string ScriptFileProblem(const std::string& path);

// Runs a command line with /bin/sh and waits for it: its exit status, 128 +
// the signal that ended it, or 99 when it could not be started.
int RunCommandLine(const std::string& commandLine);

class ScriptEngine {
 public:
  // The device type a SELECTDEVICE name stands for, negative when none.
  using DeviceLookup = int32_t (*)(const std::string& name);
  ScriptEngine(OperationSession& session, DeviceLookup deviceByName) : session(session), deviceByName(deviceByName) {}

  // 0 every command succeeded; -2 no script named; -3 the file cannot be
  // read; otherwise the first non-zero command result.
  int Run(const std::string& path, bool checkOnly);

  // Shows "Script error at line ..." and returns -50. kind 0 is an unknown
  // command (text = the command word); any other kind an argument.
  int ScriptError(int kind, const std::string& text, const char* message = nullptr);
  // "Bad argument" naming the word.
  int BadArgument(const std::string& word);

 private:
  int Execute(const std::vector<std::string>& tokens, const std::string& line);
  int Load(const std::vector<std::string>& tokens, int type);
  int Save(const std::vector<std::string>& tokens, int type);
  int FillBuffer(const std::vector<std::string>& tokens);
  int SerialNumber(const std::vector<std::string>& tokens);
  bool SerialNumberFits(long long address, long long size, bool data) const;
  // The image buffer of the script's device: the document's, or in the check
  // pass that of the device an earlier SELECTDEVICE picks.
  long long BufferLimit() const;
  // A stored setting the program may not use stops the check pass.
  int CheckStoredSettings();
  int ReadCalibration(const std::vector<std::string>& tokens);
  int Call(const std::string& line);
  int WriteBits(const std::vector<std::string>& tokens, bool fuse);
  int Delay(const std::vector<std::string>& tokens);
  // A command that can only ask through a dialog; without a display it fails.
  int NeedsDialog(const std::string& command);
  // Whether an earlier line of the script writes the file (checked before
  // the run, when the file may not exist yet).
  bool MadeByScript(const std::string& file) const;
  // A relative file name of a LOAD is looked up beside the script first,
  // then in the working folder; a SAVE writes beside the script.
  std::string LoadPath(const std::string& name) const;
  std::string SavePath(const std::string& name) const;

  OperationSession& session;
  DeviceLookup deviceByName;
  bool checkOnly = false;
  int lineNumber = 0;
  // Seen by the check pass: files the SAVE commands write, CALL lines, and
  // whether a file has been named for a bare SAVE.
  std::vector<std::string> savedFiles;
  std::vector<std::string> callLines;
  bool fileNamed = false;
  int32_t checkType = -1;  // the device the script works on, as far as the check pass knows
  std::string scriptFolder;  // absolute; empty before a run
};
