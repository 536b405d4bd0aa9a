#include "operations/script.h"
#include "base/regularfile.h"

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
#include "files/fileformat.h"
#include "catalogue/catalogue.h"
#include "operations/session.h"
#include "settings/e2profile.h"

extern char** environ;

namespace {

using Tokens = std::vector<std::string>;

constexpr int kCallNotStarted = 99;

bool Is(const std::string& word, const char* command) { return strcasecmp(word.c_str(), command) == 0; }

std::string Normalised(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

// Opens a script for reading when it is a regular file; errno says why not.
FILE* OpenScript(const std::string& path) {
  const RegularFile file = OpenRegularFileForRead(path.c_str());
  if (!file.Opened()) {
    errno = file.notRegular ? EINVAL : file.error;
    return nullptr;
  }
  FILE* f = fdopen(file.fd, "r");
  if (!f) close(file.fd);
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
    // CR LF ends a line as LF does: the CR never counts against the length.
    if (c == '\r') {
      const int next = std::getc(f);
      if (next == '\n') {
        newline = true;
        break;
      }
      if (next != EOF) std::ungetc(next, f);
    }
    if (line.size() < static_cast<size_t>(kScriptLineChars))
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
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
  const FileFormatRecord* f = FindFileFormatByWord(word);
  return f ? f->id : -1;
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

// The most arguments a command takes; a word beyond them is refused, never
// ignored. -1: not limited here (SELECTDEVICE and CALL check their own;
// PAUSE shows every word it is given).
int MostArguments(const std::string& cmd) {
  struct Limit { const char* prefix; bool isPrefix; int most; };
  static const Limit kLimits[] = {
      {"LOAD-", true, 2},         {"SAVE-", true, 2},       {"READ-CALIBRATION", false, 3},
      {"SERIALNUMBER", false, 6}, {"FILLBUFFER", false, 3}, {"WRITE-FUSE", false, 1},
      {"WRITE-LOCK", false, 1},   {"DELAY", false, 1},
      {"READ-", true, 0},         {"WRITE-", true, 0},      {"WRITE&VERIFY-", true, 0},
      {"VERIFY-", true, 0},       {"ERASE-ALL", false, 0},  {"EDIT-SECURITY", false, 0},
      {"BYTESWAP", false, 0},     {"RESET", false, 0},      {"CLEARBUFFER", false, 0},
  };
  for (const Limit& l : kLimits)
    if (l.isPrefix ? MemoryOf(cmd, l.prefix) > 0 : Is(cmd, l.prefix))
      return l.most;
  return -1;
}

// The words of a shell command line: split at blanks, quotes and the
// shell's operators, so "-o fw.hex", ">fw.hex" and "--out=fw.hex" each
// give the word fw.hex, and fw.hex.bak stays a word of its own.
std::vector<std::string> ShellWords(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (std::strchr(" \t\"'`;|&<>()=", c) != nullptr) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

FileKind KindOfFile(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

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
  session.Observer().Notice(buf);
  return E2ERR_SCRIPT;
}

int ScriptEngine::BadArgument(const std::string& word) {
  // An empty quoted word is named as written, not taken for a missing one.
  return ScriptError(1, word.empty() ? "\"\"" : word);
}

int ScriptEngine::Run(const std::string& path, bool check) {
  checkOnly = check;
  lineNumber = 0;
  savedFiles.clear();
  callLines.clear();
  fileNamed = false;
  checkType = session.GetDocument() ? static_cast<int32_t>(session.GetDocument()->GetDeviceType()) : -1;
  scriptFolder = path.empty() ? std::string() : std::filesystem::path(Normalised(path)).parent_path().string();
  const int savedLevel = session.GetMessageLevel();
  if (savedLevel == kLevelInteractive) session.SetMessageLevel(kLevelErrorsOnly);

  if (path.empty()) {
    session.SetMessageLevel(savedLevel);
    return E2ERR_BADPARAM;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenScript(path), &std::fclose);
  if (!file) {
    session.SetMessageLevel(savedLevel);
    return E2ERR_FILENOTFOUND;
  }

  int result = checkOnly ? CheckStoredSettings() : 0;
  std::string line;
  bool newline = false, tooLong = false;
  while (result == 0 && ReadLine(file.get(), line, newline, tooLong)) {
    ++lineNumber;
    // Editors that save UTF-8 with a byte order mark put it before the first command.
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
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

  if (!session.Services().RunsScriptOnly() && !checkOnly) session.SetMessageLevel(savedLevel);
  const bool interactive = session.GetMessageLevel() == kLevelInteractive;
  if (result == 0) {
    if (interactive) session.Observer().Notice("Program succesful");
  } else if (result == E2ERR_USERABORT) {
    if (interactive) session.Observer().Notice("User abort");
  } else if (result == E2ERR_SCRIPT) {
    if (interactive) session.Observer().Notice("Script error");
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "Program Failed (%d)", result);
    session.Observer().Notice(text);
  }
  session.SetMessageLevel(savedLevel);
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
    int32_t device = deviceByName(tok[1]);
    if (n > 2 || device < 0) return ScriptError(1, tok[1]);
    checkType = device;
    if (!checkOnly) session.SelectDeviceType(device);
    return 0;
  }
  if (const int most = MostArguments(cmd); most >= 0 && n > static_cast<size_t>(most) + 1)
    return BadArgument(tok[most + 1]);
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
    return checkOnly ? 0 : session.Observer().EditBits();
  }

  // The commands below take no numbers; under check only they are skipped.
  int readType = MemoryOf(cmd, "READ-");
  int writeType = MemoryOf(cmd, "WRITE-");
  int writeVerifyType = MemoryOf(cmd, "WRITE&VERIFY-");
  int verifyType = MemoryOf(cmd, "VERIFY-");
  bool known = readType > 0 || writeType > 0 || writeVerifyType > 0 || verifyType > 0;
  if (Is(cmd, "SERIALNUMBER")) return SerialNumber(tok);
  static const char* const kPlain[] = {"ERASE-ALL", "READ-FUSE",   "READ-LOCK", "BYTESWAP",
                                       "RESET",     "CLEARBUFFER", "PAUSE"};
  for (const char* word : kPlain) known = known || Is(cmd, word);
  if (!known) return ScriptError(0, cmd);
  if (checkOnly) return 0;

  if (readType > 0) return session.DoRead(readType);
  if (writeType > 0) return session.DoWrite(writeType, false);
  if (writeVerifyType > 0) return session.DoWrite(writeVerifyType, true);
  if (verifyType > 0) return session.DoVerify(verifyType);
  if (Is(cmd, "ERASE-ALL")) return session.DoErase(kAllMem);
  if (Is(cmd, "READ-FUSE")) return session.DoReadFuse();
  if (Is(cmd, "READ-LOCK")) return session.DoReadLock();
  if (Is(cmd, "BYTESWAP")) return session.DoByteSwap();
  if (Is(cmd, "RESET")) return session.DoReset();
  if (Is(cmd, "CLEARBUFFER")) return session.DoClearBuffer();
  // PAUSE: an unquoted message of several words is shown whole, as written
  // in scripts that predate quoting, rather than cut at its first word.
  std::string question = n >= 2 ? tok[1] : "Do you want to continue?";
  for (size_t i = 2; i < n; ++i) question += " " + tok[i];
  return session.Observer().AskYes(question) ? 0 : E2ERR_USERABORT;
}

int ScriptEngine::CheckStoredSettings() {
  const std::string problem = session.Services().Settings().StoredSettingProblem();
  if (problem.empty()) return 0;
  session.ShowError(Result(E2ERR_BADPARAM, problem));
  return E2ERR_BADPARAM;
}

int ScriptEngine::NeedsDialog(const std::string& command) {
  if (session.Observer().HasDisplay()) return 0;
  return ScriptError(1, command, "No display for the dialog of");
}

bool ScriptEngine::MadeByScript(const std::string& file) const {
  const std::string path = Normalised(file);
  if (std::find(savedFiles.begin(), savedFiles.end(), path) != savedFiles.end()) return true;
  // What a program makes is not known; a CALL line naming the file as one
  // of its words counts.
  const std::string base = std::filesystem::path(file).filename().string();
  for (const std::string& call : callLines)
    for (const std::string& word : ShellWords(call))
      if (word == file || Normalised(SavePath(word)) == path ||
          (!base.empty() && std::filesystem::path(word).filename().string() == base))
        return true;
  return false;
}

std::string ScriptEngine::LoadPath(const std::string& name) const {
  if (name.empty() || name[0] == '/' || scriptFolder.empty()) return name;
  const std::string beside = (std::filesystem::path(scriptFolder) / name).string();
  if (KindOfFile(beside) != FileKind::kMissing) return beside;
  if (KindOfFile(name) != FileKind::kMissing) return name;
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
    return checkOnly ? 0 : session.DoOpen(type);
  }
  const std::string file = LoadPath(tok[1]);
  switch (KindOfFile(file)) {
    case FileKind::kRegular:
      break;
    case FileKind::kOther:
      return ScriptError(1, tok[1], "Not a regular file");
    case FileKind::kMissing:
      if (!(checkOnly && MadeByScript(file))) return ScriptError(1, tok[1], "File not found");
      break;
  }
  long long relocation = 0;
  if (tok.size() >= 3 && !ParseScriptNumber(tok[2], 0, 0, BufferLimit() - 1, relocation))
    return ScriptError(1, tok[2]);
  fileNamed = true;
  if (checkOnly) return 0;
  return session.DoOpen(type, file.c_str(), static_cast<int>(relocation));
}

int ScriptEngine::Save(const Tokens& tok, int type) {
  if (tok.size() >= 3) {
    int format = FormatFromWord(tok[2]);
    if (format < 0) return ScriptError(1, tok[2]);
    // The check pass changes nothing: a later line's format must not apply to an earlier save.
    if (!checkOnly && session.GetDocument()) session.GetDocument()->SelectFileFormat(format);
  }
  if (tok.size() >= 2 && tok[1] == "--") {
    if (int e = NeedsDialog(tok[0] + " --")) return e;
    return checkOnly ? 0 : session.DoSaveAs(type);
  }
  if (tok.size() < 2 || tok[1].empty()) {
    // Without a file name of its own (or with "") the save asks for one.
    ImageDocument* doc = session.GetDocument();
    const char* current = doc ? doc->GetImageFileName() : nullptr;
    const bool named = checkOnly ? fileNamed || (current && *current) : current && *current;
    if (!named)
      if (int e = NeedsDialog(tok[0])) return e;
    return checkOnly ? 0 : session.DoSave(type);
  }
  const std::string file = SavePath(tok[1]);
  if (checkOnly) {
    savedFiles.push_back(Normalised(file));
    fileNamed = true;
    return 0;
  }
  return session.DoSave(type, file.c_str());
}

int ScriptEngine::FillBuffer(const Tokens& tok) {
  const size_t n = tok.size();
  if (n == 1) {
    if (int e = NeedsDialog(tok[0])) return e;
    return checkOnly ? 0 : session.Observer().FillBufferDialog();
  }
  if (n < 4) return ScriptError(1, "");
  long long value = 0, start = 0, end = 0;
  if (!ParseScriptNumber(tok[1], 0, 0, 0xFF, value)) return ScriptError(1, tok[1]);
  if (!ParseScriptNumber(tok[2], 0, 0, BufferLimit() - 1, start)) return ScriptError(1, tok[2]);
  // An end past the buffer is cut at its end; beyond 32 bits it is a mistake.
  if (!ParseScriptNumber(tok[3], 0, 0, UINT32_MAX, end)) return ScriptError(1, tok[3]);
  if (start >= end) return ScriptError(1, tok[2]);
  if (checkOnly) return 0;
  ImageDocument* doc = session.GetDocument();
  if (!doc) return E2ERR_NOTSUPPORTED;
  const long long size = doc->GetBufSize();
  if (start >= size) return ScriptError(1, tok[2]);
  const long long length = std::min(end, size - 1) - start + 1;
  doc->FillBuffer(static_cast<int>(start), static_cast<int>(value), static_cast<int>(length));
  session.Observer().ImageChanged(false);
  session.Observer().StatusChanged();
  return 0;
}

int ScriptEngine::WriteBits(const Tokens& tok, bool fuse) {
  long long value = 0;
  if (tok.size() >= 2 && !ParseScriptNumber(tok[1], 0, 0, UINT32_MAX, value)) return ScriptError(1, tok[1]);
  if (checkOnly) return 0;
  ImageDocument* doc = session.GetDocument();
  if (tok.size() >= 2 && doc) {
    if (fuse)
      doc->SetFuseBits(static_cast<uint32_t>(value));
    else
      doc->SetLockBits(static_cast<uint32_t>(value));
  }
  return fuse ? session.DoWriteFuse() : session.DoWriteLock();
}

int ScriptEngine::Delay(const Tokens& tok) {
  if (tok.size() < 2) return ScriptError(1, "");
  long long ms = 0;
  if (!ParseScriptNumber(tok[1], 0, 0, INT32_MAX, ms)) return ScriptError(1, tok[1]);
  if (!checkOnly) Wait::DelayMilliseconds(static_cast<long>(ms));
  return 0;
}

int ScriptEngine::SerialNumber(const Tokens& tok) {
  const size_t n = tok.size();
  E2Profile& app = session.Services().Settings();
  // Every argument is checked, in the check pass too, before anything is
  // stored or stamped.
  long long value = 0, address = 0, size = 1;
  if (n >= 2 && !ParseScriptNumber(tok[1], 0, 0, UINT32_MAX, value)) return BadArgument(tok[1]);
  if (n >= 3 && !ParseScriptNumber(tok[2], 0, 0, BufferLimit() - 1, address)) return BadArgument(tok[2]);
  if (n >= 4 && !ParseScriptNumber(tok[3], 0, 1, 4, size)) return BadArgument(tok[3]);
  int storedAddress = 0, storedSize = 1;
  bool data = false;
  if (n >= 3) {
    // A stored location the program may not use was refused before the run.
    app.GetSerialNumAddress(storedAddress, storedSize, data);
    if (n < 4) size = storedSize;
    if (n >= 5 && tok[4] == "DATA") data = true;
    if (!SerialNumberFits(address, size, data)) return BadArgument(tok[2]);
  }
  if (checkOnly) return 0;
  if (value != 0) app.SetSerialNumberVal(static_cast<uint32_t>(value));
  if (n >= 3) app.SetSerialNumAddress(static_cast<int>(address), static_cast<int>(size), data);
  if (n >= 6) app.SetSerialNumberFormat(tok[5] == "LITTLEENDIAN" ? 0 : 1);
  if (n >= 7) app.SetSerialNumAutoIncrement(tok[6] != "NO");
  return session.DoSerialNumber();
}

long long ScriptEngine::BufferLimit() const {
  ImageDocument* doc = session.GetDocument();
  if (doc && (!checkOnly || checkType == static_cast<int32_t>(doc->GetDeviceType()))) return doc->GetBufSize();
  if (checkType >= 0) return ImageBufferSizeFor(GetFamily(checkType), GetSubtype(checkType));
  return kImageBufferSize;
}

bool ScriptEngine::SerialNumberFits(long long address, long long size, bool data) const {
  // The chip's image (the whole buffer while its size is still to be
  // probed): the document's, or in the check pass that of the device an
  // earlier SELECTDEVICE picks.
  ImageDocument* doc = session.GetDocument();
  long long limit = BufferLimit(), split = 0;
  if (doc && (!checkOnly || checkType == static_cast<int32_t>(doc->GetDeviceType()))) {
    if (doc->GetSize() > 0 && doc->GetSize() < limit) limit = doc->GetSize();
    split = doc->GetSplit();
  } else if (checkType >= 0) {
    const int family = GetFamily(checkType), subtype = GetSubtype(checkType);
    const long long bytes = static_cast<long long>(GetTypeSize(family, subtype)) * GetTypeBlockSize(family, subtype);
    if (bytes > 0 && bytes < limit) limit = bytes;
    split = GetTypeProgSize(family, subtype);
  }
  const long long start = address + (data ? split : 0);
  return start + size <= limit;
}

int ScriptEngine::ReadCalibration(const Tokens& tok) {
  const size_t n = tok.size();
  // The numbers are checked before anything is stored or read.
  long long address = 0, calibrationAddress = 0;
  if (n >= 2 && !ParseScriptNumber(tok[1], 0, 0, kImageBufferSize - 1, address)) return ScriptError(1, tok[1]);
  if (n >= 4 && !ParseScriptNumber(tok[3], 0, 0, 0xFF, calibrationAddress)) return ScriptError(1, tok[3]);
  if (checkOnly) return 0;
  E2Profile& app = session.Services().Settings();
  if (n >= 2) {
    int stored = 0, size = 1;
    bool data = false;
    app.GetOscCalibrationAddress(stored, size, data);
    if (n >= 3 && tok[2] == "DATA") data = true;
    app.SetOscCalibrationAddress(static_cast<int>(address), size, data);
  }
  return session.DoReadCalibration(static_cast<int>(calibrationAddress));
}

int ScriptEngine::Call(const std::string& line) {
  // The command line goes to the shell exactly as written, quotes and all.
  const std::string commandLine = RestOfLine(line);
  if (commandLine.empty()) return ScriptError(1, "");
  if (checkOnly) {
    callLines.push_back(commandLine);
    return 0;
  }
  // The command may write a chip (another programmer, a script of its own).
  ImageDocument::NoteChipsChangedOutside();
  int code = RunCommandLine(commandLine);
  if (code == kCallNotStarted) return ScriptError(1, commandLine, "File not found");
  return code;
}
