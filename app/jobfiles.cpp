#include "app/jobfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "files/fileformat.h"
#include "operations/session.h"

const char* FormatName(int format) {
  const FileFormatRecord* f = FindFileFormat(format);
  return f ? f->longName : "unknown";
}

int FormatOfLetter(char letter) {
  const FileFormatRecord* f = FindFileFormatByLetter(letter);
  return f ? f->id : -1;
}

TempFile::TempFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/korvane-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) {
    close(fd);
    path = pattern;
  }
}

TempFile::~TempFile() {
  if (!path.empty()) unlink(path.c_str());
}

namespace {

bool CopyStream(FILE* from, FILE* to) {
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, from)) > 0)
    if (std::fwrite(buf, 1, n, to) != n) return false;
  return !std::ferror(from);
}

}  // namespace

bool CopyStdinTo(const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = CopyStream(stdin, out);
  return std::fclose(out) == 0 && ok;
}

bool CopyToStdout(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  const bool ok = CopyStream(in, stdout);
  std::fclose(in);
  return std::fflush(stdout) == 0 && ok;
}

// Why a file cannot be read as an input: empty when it is a regular file.
std::string InputProblem(const std::string& path, int& code) {
  struct stat st;
  code = E2ERR_FILENOTFOUND;
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
  return {};
}

// Why a file cannot be written as an output: empty when it may be.
std::string OutputProblem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file, it is not replaced";
    return {};
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path + ": there is no folder " + folder;
  return {};
}

// A file nobody has yet beside path: path.bak, then path.bak.1, ...; empty
// when every name up to path.bak.999 is taken.
std::string FreeBackupName(const std::string& path) {
  std::string name = path + ".bak";
  struct stat st;
  for (int n = 1; lstat(name.c_str(), &st) == 0; ++n) {
    if (n > 999) return {};
    name = path + ".bak." + std::to_string(n);
  }
  return name;
}

// Loads a file into the document as the given format letter; 0 or a code
// with the reason.
int LoadInto(e2AppWinInfo& doc, const std::string& path, const std::string& shown, char letter, int memType,
             int& loaded, std::string& why) {
  doc.SetLoadType(memType);
  doc.SetLoadRelocation(0);
  doc.SetImageFileNameOnly(path.c_str());
  e2AppWinInfo::LoadOptions options;
  options.chosenFormat = FormatOfLetter(letter);
  options.spillFails = true;
  const Counted answer = doc.LoadFile(options);
  const int result = answer.result.Failed() ? answer.result.Value() : answer.count;
  doc.SetImageFileNameOnly(nullptr);
  if (result <= 0) {
    why = shown + ": cannot be loaded";
    const LoadSpill& spill = doc.GetLoadSpill();
    char text[128];
    if (doc.LoadMissedEnd())
      std::snprintf(text, sizeof text, ": it has no end record and may have been cut short (%d)", result);
    else if (result == E2ERR_FILERANGE && spill.bytes > 0)
      std::snprintf(text, sizeof text, ": %ld bytes lie beyond the memory, from address 0x%lX", spill.bytes,
                    spill.firstAddress);
    else  // the window's words: the line and what is wrong there
      text[0] = '\0';
    why += text[0] ? std::string(text) : LoadFailureReason(result, doc.GetLoadErrorLine());
    return result == 0 ? E2ERR_BADFILEFORMAT : result;
  }
  loaded = doc.GetFileFormat();
  const int wanted = FormatOfLetter(letter);
  if (wanted >= 0 && loaded != wanted) {
    why = shown + " reads as " + FormatName(loaded) + ", not " + FormatName(wanted);
    return E2ERR_BADFILEFORMAT;
  }
  return 0;
}

int SaveFrom(e2AppWinInfo& doc, const std::string& path, int format, int memType) {
  doc.SetSaveType(memType);
  doc.SetSaveRelocation(0);
  doc.SelectFileFormat(format);
  doc.SetImageFileNameOnly(path.c_str());
  const Counted saved = doc.SaveFile();
  doc.SetImageFileNameOnly(nullptr);
  return saved.count > 0 ? 0 : saved.result.Ok() ? E2ERR_FILEWRITE : saved.result.Value();
}

// The image range a memory type covers.
void Range(const e2AppWinInfo& doc, int memType, int& from, int& to) {
  from = 0;
  to = doc.GetSize();
  const int split = doc.GetSplit();
  if (split > 0 && split < to) {
    if (memType == kProgMem) to = split;
    if (memType == kDataMem) from = split;
  }
}

std::string HexText(long long value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, value);
  return text;
}
