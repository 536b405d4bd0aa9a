// The files of a job: where its inputs and outputs may be, the formats
// their letters name, and the loads and saves through the document.
#pragma once

#include <string>

#include "document/e2appwininfo.h"

const char* FormatName(int format);
// The file format of a -U format letter; -1 for a and m.
int FormatOfLetter(char letter);

// A temporary file that goes with the object.
class TempFile {
 public:
  TempFile();
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path;  // empty when none could be made
};

bool CopyStdinTo(const std::string& path);
bool CopyToStdout(const std::string& path);
// Why a file cannot be read as an input (code says how it fails): empty
// when it is a regular file.
std::string InputProblem(const std::string& path, int& code);
// Why a file cannot be written as an output: empty when it may be.
std::string OutputProblem(const std::string& path);
// A name nobody has yet beside path: path.bak, then path.bak.1, ...; empty
// when path.bak.999 is taken too.
std::string FreeBackupName(const std::string& path);
// Loads a file into the document as the format letter says (shown names it
// in the reason); 0, or a code with the reason in why. loaded is the format
// the file was read as.
int LoadInto(e2AppWinInfo& doc, const std::string& path, const std::string& shown, char letter, int memType,
             int& loaded, std::string& why);
// 0 or the save's code.
int SaveFrom(e2AppWinInfo& doc, const std::string& path, int format, int memType);
// The image range a memory type covers.
void Range(const e2AppWinInfo& doc, int memType, int& from, int& to);
std::string HexText(long long value, int digits = 2);
