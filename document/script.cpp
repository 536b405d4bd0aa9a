#include "document/script.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bus/wait.h"
#include "document/errors.h"
#include "ui/e2cmdwindow.h"
#include "ui/menutable.h"

extern char** environ;

namespace {

using Tokens = std::vector<std::string>;

constexpr int kCallNotStarted = 99;

bool Is(const std::string& word, const char* command) { return strcasecmp(word.c_str(), command) == 0; }

long Number(const std::string& text, int base = 0) { return std::strtol(text.c_str(), nullptr, base); }

bool Readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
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
  const int savedLevel = window.GetMessageLevel();
  if (savedLevel == kLevelInteractive) window.SetMessageLevel(kLevelErrorsOnly);

  if (path.empty()) {
    window.SetMessageLevel(savedLevel);
    return E2ERR_BADPARAM;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) {
    window.SetMessageLevel(savedLevel);
    return E2ERR_FILENOTFOUND;
  }

  int result = 0;
  char buf[kScriptLineChars + 1];
  while (result == 0 && std::fgets(buf, sizeof buf, file.get())) {
    ++lineNumber;
    if (buf[0] == '#') continue;
    std::string line = buf;
    // Lines written with CR LF read as if the file were opened in text mode.
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
      line.erase(line.size() - 2, 1);
    Tokens tokens = TokenizeScriptLine(line);
    if (tokens.empty()) continue;
    result = Execute(tokens);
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

int ScriptEngine::Execute(const Tokens& tok) {
  const std::string& cmd = tok[0];
  const size_t n = tok.size();
  e2AppWinInfo* doc = window.GetDocument();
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
  if (Is(cmd, "CALL")) return Call(tok);
  if (Is(cmd, "DELAY")) {
    if (n < 2) return ScriptError(1, "");
    if (!checkOnly) Wait::DelayMilliseconds(Number(tok[1], 10));
    return 0;
  }

  // The commands below are not checked; under check only they are skipped.
  int readType = MemoryOf(cmd, "READ-");
  int writeType = MemoryOf(cmd, "WRITE-");
  int writeVerifyType = MemoryOf(cmd, "WRITE&VERIFY-");
  int verifyType = MemoryOf(cmd, "VERIFY-");
  bool known = readType > 0 || writeType > 0 || writeVerifyType > 0 || verifyType > 0;
  static const char* const kPlain[] = {"ERASE-ALL",   "WRITE-FUSE", "WRITE-LOCK",       "EDIT-SECURITY",
                                       "READ-FUSE",   "READ-LOCK",  "SERIALNUMBER",     "READ-CALIBRATION",
                                       "BYTESWAP",    "RESET",      "CLEARBUFFER",      "PAUSE"};
  for (const char* word : kPlain) known = known || Is(cmd, word);
  if (!known) return ScriptError(0, cmd);
  if (checkOnly) return 0;

  if (readType > 0) return window.DoRead(readType);
  if (writeType > 0) return window.DoWrite(writeType, false);
  if (writeVerifyType > 0) return window.DoWrite(writeVerifyType, true);
  if (verifyType > 0) return window.DoVerify(verifyType);
  if (Is(cmd, "ERASE-ALL")) return window.DoErase(kAllMem);
  if (Is(cmd, "WRITE-FUSE")) {
    if (n >= 2 && doc) doc->SetFuseBits(static_cast<uint32_t>(std::strtoul(tok[1].c_str(), nullptr, 0)));
    return window.DoWriteFuse();
  }
  if (Is(cmd, "WRITE-LOCK")) {
    if (n >= 2 && doc) doc->SetLockBits(static_cast<uint32_t>(std::strtoul(tok[1].c_str(), nullptr, 0)));
    return window.DoWriteLock();
  }
  if (Is(cmd, "EDIT-SECURITY")) return window.DoEditBits();
  if (Is(cmd, "READ-FUSE")) return window.DoReadFuse();
  if (Is(cmd, "READ-LOCK")) return window.DoReadLock();
  if (Is(cmd, "SERIALNUMBER")) return SerialNumber(tok);
  if (Is(cmd, "READ-CALIBRATION")) return ReadCalibration(tok);
  if (Is(cmd, "BYTESWAP")) return window.DoByteSwap();
  if (Is(cmd, "RESET")) return window.DoReset();
  if (Is(cmd, "CLEARBUFFER")) return window.DoClearBuffer();
  // PAUSE
  const std::string question = n >= 2 ? tok[1] : "Do you want to continue?";
  return window.Gui().YesNo(question, false) == YesNoReply::Yes ? 0 : E2ERR_USERABORT;
}

int ScriptEngine::Load(const Tokens& tok, int type) {
  if (tok.size() < 2) return checkOnly ? 0 : window.DoOpen(type);
  const std::string& file = tok[1];
  if (!Readable(file)) return ScriptError(1, file, "File not found");
  long relocation = tok.size() >= 3 ? Number(tok[2]) : 0;
  if (relocation < 0 || relocation >= kImageBufferSize) return ScriptError(1, tok[2]);
  if (checkOnly) return 0;
  return window.DoOpen(type, file.c_str(), static_cast<int>(relocation));
}

int ScriptEngine::Save(const Tokens& tok, int type) {
  if (tok.size() >= 3) {
    int format = FormatFromWord(tok[2]);
    if (format < 0) return ScriptError(1, tok[2]);
    if (window.GetDocument()) window.GetDocument()->SelectFileFormat(format);
  }
  if (checkOnly) return 0;
  if (tok.size() < 2) return window.DoSave(type);
  if (tok[1] == "--") return window.DoSaveAs(type);
  return window.DoSave(type, tok[1].c_str());
}

int ScriptEngine::FillBuffer(const Tokens& tok) {
  const size_t n = tok.size();
  if (n == 1) return checkOnly ? 0 : window.DoFillBuffer();
  if (n < 4) return ScriptError(1, "");
  long value = Number(tok[1]);
  long start = Number(tok[2]);
  long end = Number(tok[3]);
  if (start < 0 || start >= end) return ScriptError(1, tok[2]);
  if (checkOnly) return 0;
  e2AppWinInfo* doc = window.GetDocument();
  if (!doc) return E2ERR_NOTSUPPORTED;
  if (start >= doc->GetBufSize()) return 0;
  long length = end - start + 1;
  if (length > doc->GetBufSize()) length = doc->GetBufSize();
  doc->FillBuffer(static_cast<int>(start), static_cast<int>(value & 0xFF), static_cast<int>(length));
  window.DrawHexView();
  window.RefreshStatus();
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
  e2App& app = window.App();
  if (n >= 2) {
    int address = 0, size = 1;
    bool data = false;
    app.GetOscCalibrationAddress(address, size, data);
    address = static_cast<int>(Number(tok[1]));
    if (n >= 3 && tok[2] == "DATA") data = true;
    app.SetOscCalibrationAddress(address, size, data);
  }
  int calibrationAddress = n >= 4 ? static_cast<int>(Number(tok[3], 10)) : 0;
  return window.DoReadCalibration(calibrationAddress);
}

int ScriptEngine::Call(const Tokens& tok) {
  if (tok.size() < 2) return ScriptError(1, "");
  if (checkOnly) return 0;
  // The words after CALL form the command line.
  std::string commandLine = tok[1];
  for (size_t i = 2; i < tok.size(); ++i) commandLine += " " + tok[i];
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
  if (!Readable(request.fileName)) {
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
