#include "operations/script.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ports/wait.h"
#include "base/errors.h"
#include "ui/e2cmdwindow.h"
#include "ui/menutable.h"

extern char** environ;

namespace {

using Tokens = std::vector<std::string>;

constexpr int kCallNotStarted = 99;

bool Is(const std::string& word, const char* command) { return strcasecmp(word.c_str(), command) == 0; }

long Number(const std::string& text, int base = 0) { return std::strtol(text.c_str(), nullptr, base); }

// What a file named in a script is: stat never opens it, so a FIFO cannot
// block the check.
enum class FileKind { kMissing, kRegular, kOther };

FileKind KindOf(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

std::string Normalised(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

// Opens a script for reading when it is a regular file; errno says why not.
FILE* OpenScript(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

// One line without its line end. A line longer than kScriptLineChars is read
// to its end and flagged, never handed on in pieces.
bool ReadLine(FILE* f, std::string& line, bool& newline, bool& tooLong) {
  line.clear();
  newline = tooLong = false;
  int c;
  bool any = false;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      newline = true;
      break;
    }
    if (line.size() < static_cast<size_t>(kScriptLineChars))
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (!line.empty() && line.back() == '\r' && newline) line.pop_back();
  return any;
}

// The text after the command word, as written, without the line end.
std::string RestOfLine(const std::string& line) {
  size_t pos = line.find_first_not_of(" \t\r\n");
  if (pos == std::string::npos) return "";
  if (line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    pos = close == std::string::npos ? line.size() : close + 1;
  } else {
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return "";
  }
  std::string rest = line.substr(pos);
  rest.erase(0, rest.find_first_not_of(" \t"));
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

// Format words of the save commands, as file type ids.
int FormatFromWord(const std::string& word) {
  struct Word { const char* word; int format; };
  static const Word kWords[] = {
      {"e2p", kFileE2p}, {"intel-hex", kFileIntel}, {"mot-srec", kFileMotorola},
      {"bin", kFileBin}, {"csm", kFileCsm},
  };
  for (const Word& w : kWords)
    if (Is(word, w.word)) return w.format;
  return -1;
}

struct MemoryCommand {
  const char* suffix;
  int type;
};
constexpr MemoryCommand kMemories[] = {{"ALL", kAllMem}, {"PROG", kProgMem}, {"DATA", kDataMem}};

// "READ-PROG" with prefix "READ-" gives 1; -1 when the word is not one of them.
int MemoryOf(const std::string& word, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (word.size() <= n || strncasecmp(word.c_str(), prefix, n) != 0) return -1;
  for (const MemoryCommand& m : kMemories)
    if (strcasecmp(word.c_str() + n, m.suffix) == 0) return m.type;
  return -1;
}

}  // namespace

std::vector<std::string> TokenizeScriptLine(const std::string& line) {
  Tokens tokens;
  const size_t len = line.size();
  size_t pos = 0;
  while (static_cast<int>(tokens.size()) < kScriptMaxTokens) {
    while (pos < len && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r' || line[pos] == '\n'))
      ++pos;
    if (pos >= len) break;
    std::string token;
    if (line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      if (close == std::string::npos) {
        // No closing quote: the rest of the line, line feed included.
        token = line.substr(pos + 1);
        pos = len;
      } else {
        token = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      }
      for (size_t i = 0; i + 1 < token.size(); ++i)
        if (token[i] == '\\' && token[i + 1] == 'n') {
          token[i] = '\n';
          token[i + 1] = ' ';
        }
    } else {
      size_t end = line.find_first_of(" \t", pos);
      if (end == std::string::npos) end = line.find('\n', pos);
      if (end == std::string::npos) end = len;
      token = line.substr(pos, end - pos);
      pos = end + 1;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool ParseScriptNumber(const std::string& word, int base, long long min, long long max, long long& value) {
  if (word.empty()) return false;
  const char first = word[0];
  if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+')) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, base);
  // Also refuses a lone "0x", which strtoll reads as 0 followed by "x".
  if (errno != 0 || end != word.c_str() + word.size()) return false;
  if (v < min || v > max) return false;
  value = v;
  return true;
}

std::string ScriptFileProblem(const std::string& path) {
  if (path.empty()) return "no script named";
  FILE* f = OpenScript(path);
  if (!f) return errno == EINVAL ? "not a regular file" : std::strerror(errno);
  std::fclose(f);
  return "";
}

int RunCommandLine(const std::string& commandLine) {
  std::fflush(nullptr);
  const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return kCallNotStarted;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return kCallNotStarted;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  if (!WIFEXITED(status)) return kCallNotStarted;
  int code = WEXITSTATUS(status);
  // The shell answers 127 when it cannot find the program.
  return code == 127 ? kCallNotStarted : code;
}

// ---------------------------------------------------------------------------

int ScriptEngine::ScriptError(int kind, const std::string& text, const char* message) {
  char buf[600];
  if (kind == 0)
    std::snprintf(buf, sizeof buf, "Script error at line %d: %s '%s'", lineNumber,
                  message ? message : "Bad command", text.c_str());
  else if (!text.empty())
    std::snprintf(buf, sizeof buf, "Script error at line %d: %s '%s'", lineNumber,
                  message ? message : "Bad argument", text.c_str());
  else
    std::snprintf(buf, sizeof buf, "Script error at line %d: %s", lineNumber,
                  message ? message : "Argument missing");
  window.Gui().Notice("Notice", buf);
  return E2ERR_SCRIPT;
}

int ScriptEngine::Run(const std::string& path, bool check) {
  checkOnly = check;
  lineNumber = 0;
  savedFiles.clear();
  callLines.clear();
  fileNamed = false;
  scriptFolder = path.empty() ? std::string() : std::filesystem::path(Normalised(path)).parent_path().string();
  const int savedLevel = window.GetMessageLevel();
  if (savedLevel == kLevelInteractive) window.SetMessageLevel(kLevelErrorsOnly);

  if (path.empty()) {
    window.SetMessageLevel(savedLevel);
    return E2ERR_BADPARAM;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenScript(path), &std::fclose);
  if (!file) {
    window.SetMessageLevel(savedLevel);
    return E2ERR_FILENOTFOUND;
  }

  int result = 0;
  std::string line;
  bool newline = false, tooLong = false;
  while (result == 0 && ReadLine(file.get(), line, newline, tooLong)) {
    ++lineNumber;
    if (!line.empty() && line[0] == '#') continue;
    if (tooLong) {
      result = ScriptError(1, "", "Line too long");
      break;
    }
    // A word cut at a NUL byte would run as something else.
    if (line.find('\0') != std::string::npos) {
      result = ScriptError(1, "", "Line holds a NUL byte");
      break;
    }
    if (newline) line.push_back('\n');
    Tokens tokens = TokenizeScriptLine(line);
    if (tokens.empty()) continue;
    result = Execute(tokens, line);
  }
  file.reset();

  if (!window.App().IsScriptMode() && !checkOnly) window.SetMessageLevel(savedLevel);
  const bool interactive = window.GetMessageLevel() == kLevelInteractive;
  if (result == 0) {
    if (interactive) window.Gui().Notice("Notice", "Program succesful");
  } else if (result == E2ERR_USERABORT) {
    if (interactive) window.Gui().Notice("Notice", "User abort");
  } else if (result == E2ERR_SCRIPT) {
    if (interactive) window.Gui().Notice("Notice", "Script error");
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "Program Failed (%d)", result);
    window.Gui().Notice("Notice", text);
  }
  window.SetMessageLevel(savedLevel);
  return result;
}

// ---------------------------------------------------------------------------
// Commands

int ScriptEngine::Execute(const Tokens& tok, const std::string& line) {
  const std::string& cmd = tok[0];
  const size_t n = tok.size();
  int type;

  if (Is(cmd, "SELECTDEVICE")) {
    if (n < 2) return ScriptError(1, "");
    int32_t device = DeviceTypeFromMenuName(tok[1]);
    if (n > 2 || device < 0) return ScriptError(1, tok[1]);
    if (!checkOnly) window.SelectDeviceType(device);
    return 0;
  }
  if ((type = MemoryOf(cmd, "LOAD-")) > 0) return Load(tok, type);
  if ((type = MemoryOf(cmd, "SAVE-")) > 0) return Save(tok, type);
  if (Is(cmd, "FILLBUFFER")) return FillBuffer(tok);
  if (Is(cmd, "CALL")) return Call(line);
  if (Is(cmd, "DELAY")) return Delay(tok);
  if (Is(cmd, "WRITE-FUSE")) return WriteBits(tok, true);
  if (Is(cmd, "WRITE-LOCK")) return WriteBits(tok, false);
  if (Is(cmd, "READ-CALIBRATION")) return ReadCalibration(tok);
  if (Is(cmd, "EDIT-SECURITY")) {
    if (int e = NeedsDialog(cmd)) return e;
    return checkOnly ? 0 : window.DoEditBits();
  }

  // The commands below take no numbers; under check only they are skipped.
  int readType = MemoryOf(cmd, "READ-");
  int writeType = MemoryOf(cmd, "WRITE-");
  int writeVerifyType = MemoryOf(cmd, "WRITE&VERIFY-");
  int verifyType = MemoryOf(cmd, "VERIFY-");
  bool known = readType > 0 || writeType > 0 || writeVerifyType > 0 || verifyType > 0;
  static const char* const kPlain[] = {"ERASE-ALL",    "READ-FUSE", "READ-LOCK",   "SERIALNUMBER",
                                       "BYTESWAP",     "RESET",     "CLEARBUFFER", "PAUSE"};
  for (const char* word : kPlain) known = known || Is(cmd, word);
  if (!known) return ScriptError(0, cmd);
  if (checkOnly) return 0;

  if (readType > 0) return window.DoRead(readType);
  if (writeType > 0) return window.DoWrite(writeType, false);
  if (writeVerifyType > 0) return window.DoWrite(writeVerifyType, true);
  if (verifyType > 0) return window.DoVerify(verifyType);
  if (Is(cmd, "ERASE-ALL")) return window.DoErase(kAllMem);
  if (Is(cmd, "READ-FUSE")) return window.DoReadFuse();
  if (Is(cmd, "READ-LOCK")) return window.DoReadLock();
  if (Is(cmd, "SERIALNUMBER")) return SerialNumber(tok);
  if (Is(cmd, "BYTESWAP")) return window.DoByteSwap();
  if (Is(cmd, "RESET")) return window.DoReset();
  if (Is(cmd, "CLEARBUFFER")) return window.DoClearBuffer();
  // PAUSE
  const std::string question = n >= 2 ? tok[1] : "Do you want to continue?";
  return window.Gui().YesNo(question, false) == YesNoReply::Yes ? 0 : E2ERR_USERABORT;
}

int ScriptEngine::NeedsDialog(const std::string& command) {
  if (window.Gui().HasDisplay()) return 0;
  return ScriptError(1, command, "No display for the dialog of");
}

bool ScriptEngine::MadeByScript(const std::string& file) const {
  const std::string path = Normalised(file);
  if (std::find(savedFiles.begin(), savedFiles.end(), path) != savedFiles.end()) return true;
  // What a program makes is not known; a CALL line naming the file counts.
  const std::string base = std::filesystem::path(file).filename().string();
  for (const std::string& call : callLines)
    if (call.find(file) != std::string::npos || (!base.empty() && call.find(base) != std::string::npos))
      return true;
  return false;
}

std::string ScriptEngine::LoadPath(const std::string& name) const {
  if (name.empty() || name[0] == '/' || scriptFolder.empty()) return name;
  const std::string beside = (std::filesystem::path(scriptFolder) / name).string();
  if (KindOf(beside) != FileKind::kMissing) return beside;
  if (KindOf(name) != FileKind::kMissing) return name;
  // Made later by the script, it will stand where the saves go.
  return beside;
}

std::string ScriptEngine::SavePath(const std::string& name) const {
  if (name.empty() || name[0] == '/' || scriptFolder.empty()) return name;
  return (std::filesystem::path(scriptFolder) / name).string();
}

int ScriptEngine::Load(const Tokens& tok, int type) {
  if (tok.size() < 2) {
    if (int e = NeedsDialog(tok[0])) return e;
    return checkOnly ? 0 : window.DoOpen(type);
  }
  const std::string file = LoadPath(tok[1]);
  switch (KindOf(file)) {
    case FileKind::kRegular:
      break;
    case FileKind::kOther:
      return ScriptError(1, tok[1], "Not a regular file");
    case FileKind::kMissing:
      if (!(checkOnly && MadeByScript(file))) return ScriptError(1, tok[1], "File not found");
      break;
  }
  long long relocation = 0;
  if (tok.size() >= 3 && !ParseScriptNumber(tok[2], 0, 0, kImageBufferSize - 1, relocation))
    return ScriptError(1, tok[2]);
  fileNamed = true;
  if (checkOnly) return 0;
  return window.DoOpen(type, file.c_str(), static_cast<int>(relocation));
}

int ScriptEngine::Save(const Tokens& tok, int type) {
  if (tok.size() >= 3) {
    int format = FormatFromWord(tok[2]);
    if (format < 0) return ScriptError(1, tok[2]);
    // The check pass changes nothing: a later line's format must not apply to an earlier save.
    if (!checkOnly && window.GetDocument()) window.GetDocument()->SelectFileFormat(format);
  }
  if (tok.size() >= 2 && tok[1] == "--") {
    if (int e = NeedsDialog(tok[0] + " --")) return e;
    return checkOnly ? 0 : window.DoSaveAs(type);
  }
  if (tok.size() < 2) {
    // Without a file name of its own the save asks for one.
    e2AppWinInfo* doc = window.GetDocument();
    const char* current = doc ? doc->GetImageFileName() : nullptr;
    const bool named = checkOnly ? fileNamed || (current && *current) : current && *current;
    if (!named)
      if (int e = NeedsDialog(tok[0])) return e;
    return checkOnly ? 0 : window.DoSave(type);
  }
  const std::string file = SavePath(tok[1]);
  if (checkOnly) {
    savedFiles.push_back(Normalised(file));
    fileNamed = true;
    return 0;
  }
  return window.DoSave(type, file.c_str());
}

int ScriptEngine::FillBuffer(const Tokens& tok) {
  const size_t n = tok.size();
  if (n == 1) {
    if (int e = NeedsDialog(tok[0])) return e;
    return checkOnly ? 0 : window.DoFillBuffer();
  }
  if (n < 4) return ScriptError(1, "");
  long long value = 0, start = 0, end = 0;
  if (!ParseScriptNumber(tok[1], 0, 0, 0xFF, value)) return ScriptError(1, tok[1]);
  if (!ParseScriptNumber(tok[2], 0, 0, kImageBufferSize - 1, start)) return ScriptError(1, tok[2]);
  // An end past the buffer is cut at its end; beyond 32 bits it is a mistake.
  if (!ParseScriptNumber(tok[3], 0, 0, UINT32_MAX, end)) return ScriptError(1, tok[3]);
  if (start >= end) return ScriptError(1, tok[2]);
  if (checkOnly) return 0;
  e2AppWinInfo* doc = window.GetDocument();
  if (!doc) return E2ERR_NOTSUPPORTED;
  const long long size = doc->GetBufSize();
  if (start >= size) return ScriptError(1, tok[2]);
  const long long length = std::min(end, size - 1) - start + 1;
  doc->FillBuffer(static_cast<int>(start), static_cast<int>(value), static_cast<int>(length));
  window.DrawHexView();
  window.RefreshStatus();
  return 0;
}

int ScriptEngine::WriteBits(const Tokens& tok, bool fuse) {
  long long value = 0;
  if (tok.size() >= 2 && !ParseScriptNumber(tok[1], 0, 0, UINT32_MAX, value)) return ScriptError(1, tok[1]);
  if (checkOnly) return 0;
  e2AppWinInfo* doc = window.GetDocument();
  if (tok.size() >= 2 && doc) {
    if (fuse)
      doc->SetFuseBits(static_cast<uint32_t>(value));
    else
      doc->SetLockBits(static_cast<uint32_t>(value));
  }
  return fuse ? window.DoWriteFuse() : window.DoWriteLock();
}

int ScriptEngine::Delay(const Tokens& tok) {
  if (tok.size() < 2) return ScriptError(1, "");
  long long ms = 0;
  if (!ParseScriptNumber(tok[1], 10, 0, INT32_MAX, ms)) return ScriptError(1, tok[1]);
  if (!checkOnly) Wait::DelayMilliseconds(static_cast<long>(ms));
  return 0;
}

int ScriptEngine::SerialNumber(const Tokens& tok) {
  const size_t n = tok.size();
  e2App& app = window.App();
  // Every argument is checked before anything is stored.
  long long value = 0;
  if (n >= 2) {
    char* end = nullptr;
    errno = 0;
    value = tok[1][0] == '-' ? -1 : std::strtoll(tok[1].c_str(), &end, 0);
    if (value < 0 || value > 0xFFFFFFFFLL || errno != 0 || end == tok[1].c_str() || *end != '\0')
      return ScriptError(1, tok[1]);
  }
  int address = 0, size = 1;
  bool data = false;
  if (n >= 3) {
    app.GetSerialNumAddress(address, size, data);
    const long long a = Number(tok[2]);
    if (a < 0 || a >= kImageBufferSize) return ScriptError(1, tok[2]);
    address = static_cast<int>(a);
    if (n >= 4) {
      const long s = Number(tok[3], 10);
      if (s < 1 || s > 4) return ScriptError(1, tok[3]);
      size = static_cast<int>(s);
    }
    if (n >= 5 && tok[4] == "DATA") data = true;
    // The chip's image (the whole buffer while its size is still to be probed).
    e2AppWinInfo* doc = window.GetDocument();
    long long limit = kImageBufferSize;
    if (doc && doc->GetSize() > 0 && doc->GetSize() < limit) limit = doc->GetSize();
    const long long start = a + (data && doc ? doc->GetSplit() : 0);
    if (start + size > limit) return ScriptError(1, tok[2]);
  }
  if (value != 0) app.SetSerialNumberVal(static_cast<uint32_t>(value));
  if (n >= 3) app.SetSerialNumAddress(address, size, data);
  if (n >= 6) app.SetSerialNumberFormat(tok[5] == "LITTLEENDIAN" ? 0 : 1);
  if (n >= 7) app.SetSerialNumAutoIncrement(tok[6] != "NO");
  return window.DoSerialNumber();
}

int ScriptEngine::ReadCalibration(const Tokens& tok) {
  const size_t n = tok.size();
  // The numbers are checked before anything is stored or read.
  long long address = 0, calibrationAddress = 0;
  if (n >= 2 && !ParseScriptNumber(tok[1], 0, 0, kImageBufferSize - 1, address)) return ScriptError(1, tok[1]);
  if (n >= 4 && !ParseScriptNumber(tok[3], 10, 0, 0xFF, calibrationAddress)) return ScriptError(1, tok[3]);
  if (checkOnly) return 0;
  e2App& app = window.App();
  if (n >= 2) {
    int stored = 0, size = 1;
    bool data = false;
    app.GetOscCalibrationAddress(stored, size, data);
    if (n >= 3 && tok[2] == "DATA") data = true;
    app.SetOscCalibrationAddress(static_cast<int>(address), size, data);
  }
  return window.DoReadCalibration(static_cast<int>(calibrationAddress));
}

int ScriptEngine::Call(const std::string& line) {
  // The command line goes to the shell exactly as written, quotes and all.
  const std::string commandLine = RestOfLine(line);
  if (commandLine.empty()) return ScriptError(1, "");
  if (checkOnly) {
    callLines.push_back(commandLine);
    return 0;
  }
  int code = RunCommandLine(commandLine);
  if (code == kCallNotStarted) return ScriptError(1, commandLine, "File not found");
  return code;
}

// ---------------------------------------------------------------------------
// The window's side

int e2CmdWindow::RunScript(bool checkOnly) {
  ScriptEngine engine(*this);
  return engine.Run(app.GetScriptFile(), checkOnly);
}

int e2CmdWindow::LoadAndRunScript() {
  static int filterIndex = 0;
  FileDialogRequest request;
  request.title = "Open script file";
  request.filters = {"*.e2s", "*"};
  request.filterIndex = filterIndex;
  if (!gui.SelectFile(request) || request.fileName.empty()) return E2ERR_USERABORT;
  filterIndex = request.filterIndex;
  switch (KindOf(request.fileName)) {
    case FileKind::kRegular:
      break;
    case FileKind::kOther:
      Notice("Not a regular file");
      return E2ERR_FILENOTFOUND;
    case FileKind::kMissing:
      Notice("File not found");
      return E2ERR_FILENOTFOUND;
  }
  const std::string previous = app.GetScriptFile();
  app.SetScriptFile(request.fileName);
  int result = RunScript(true);
  if (result != 0) {
    app.SetScriptFile(previous);
    return result;
  }
  app.SetLastScript(request.fileName);
  const std::string& path = request.fileName;
  face->SetMenuLabel(kMenuRunScript, path.size() >= 260 ? path : "&Run " + path);
  face->SetMenuEnabled(kMenuRunScript, true);
  return RunScript(false);
}

int e2CmdWindow::RunLastScript() {
  const std::string script = app.GetLastScript();
  if (script.empty() || script.size() >= 260) return 0;
  app.SetScriptFile(script);
  return RunScript(false);
}
