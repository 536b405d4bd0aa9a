// What a job's command line asks for, and the reading of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/memoryimage.h"

enum class Memory { kAll, kProg, kData, kFuse, kLock, kCalibration };

struct Step {
  std::string text;   // the -U argument as given
  Memory memory = Memory::kAll;
  char op = 'r';      // r, w, v
  std::string file;   // "-" stdin or stdout
  char format = 'a';  // i s r e c m a
  std::string path;   // where the file is read from (a copy of stdin) or written to
  long long value = 0;   // fuse and lock: the value to write or compare
  int loadedFormat = -1;   // an input file's format, as its check found it
};

struct JobOptions {
  std::string part, programmer, port;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<Step> steps;
  bool erase = false, dryRun = false, noVerify = false, identify = false;
  bool listParts = false, listProgrammers = false, version = false, help = false;
  bool json = false, noBackup = false, serial = false;
  long long readRepeat = 1;
  // An SPI flash's known contents (raw, the chip's size): a write reads nothing first.
  std::string flashContents;
};

struct Programmer {
  const char* name;
  int type;           // 0: not in this build; -1: the simulated programmer
  const char* about;
};

// Every programmer -c names, in the order --list-programmers shows them.
const std::vector<Programmer>& Programmers();
const Programmer* FindProgrammer(const std::string& name);

extern const char* const kJobHelp;

// False with the reason when an option or its value is wrong.
bool ParseJob(int argc, const char* const* argv, JobOptions& job, std::string& error);
// Whether an argument is one of the job's options.
bool IsJobOption(const char* arg);

inline bool IsData(Memory m) { return m == Memory::kAll || m == Memory::kProg || m == Memory::kData; }
inline int MemoryType(Memory m) { return m == Memory::kProg ? kProgMem : m == Memory::kData ? kDataMem : kAllMem; }
