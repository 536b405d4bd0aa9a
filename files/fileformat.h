// Every image file format as one record: what the dialogs, the script
// words, the settings, the Save As naming and the loader's detection know
// of it, with the object that reads and writes it. Adding a format is
// adding a record to the table in fileformats.cpp.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class FileBuf;
class MemoryImage;

struct FileFormatRecord {
  int id;                  // file type id (FileTypeId), also the dialog filter index
  const char* word;        // script word and DefaultFileType value; case ignored
  const char* name;        // as notices name it: "Loaded x.hex: 256 bytes, Intel HEX"
  const char* filterName;  // the dialog filter's name, before its extensions
  // Names (with the dot) that say a file is in this format. The first is
  // the one Save As adds; a load does not hand a file so named to raw binary.
  std::array<const char*, 5> extensions;
  // Names also written in this format, each with its own dialog filter,
  // that say nothing to the loader (such files are often raw dumps).
  std::array<const char*, 2> aliases;
  int detectionRank;       // a load tries the formats lowest rank first
  // Its records carry addresses, so a PIC's configuration word and data
  // memory sit at their programming addresses in the file.
  bool addressed;
  char letter;             // the command line's format letter
  const char* longName;    // as the command line names it: "raw binary"
  std::unique_ptr<FileBuf> (*make)(MemoryImage* doc);
};

inline constexpr int kFileFormatCount = 5;
inline constexpr int kFileAliasCount = 2;

// The formats by id (0..kFileFormatCount-1).
std::span<const FileFormatRecord> FileFormats();
// The record of a file type id, nullptr when none.
const FileFormatRecord* FindFileFormat(int id);
// The format of a command-line letter, nullptr when none.
const FileFormatRecord* FindFileFormatByLetter(char letter);
// The format a word names (case ignored), nullptr when none.
const FileFormatRecord* FindFileFormatByWord(std::string_view word);
// The format whose extensions (aliases too when withAliases) hold the
// extension of the last path component; case ignored; nullptr when none.
const FileFormatRecord* FindFileFormatByName(std::string_view path, bool withAliases);
// The ids in the order a load tries them.
std::array<int, kFileFormatCount> DetectionOrder();
