// Where a load may store in the image and what it left out.
#pragma once

// A stretch of image offsets, [begin, end).
struct ImageRange {
  long begin = 0;
  long end = 0;
  bool Holds(long at) const { return at >= begin && at < end; }
};

// Where a load may store: the memory being loaded. Bytes for a part of the
// device that this load does not cover (the configuration and data areas of
// a PIC file loaded as program memory) are passed over without a word; any
// other byte outside is data beyond the memory and is counted.
struct LoadRegion {
  ImageRange keep[3];
  int keepCount = 0;
  ImageRange pass[2];
  int passCount = 0;

  void Keep(long begin, long end) {
    if (begin < end && keepCount < 3) keep[keepCount++] = {begin, end};
  }
  void Pass(long begin, long end) {
    if (begin < end && passCount < 2) pass[passCount++] = {begin, end};
  }
  bool Keeps(long at) const {
    for (int i = 0; i < keepCount; ++i)
      if (keep[i].Holds(at)) return true;
    return false;
  }
  bool Passes(long at) const {
    for (int i = 0; i < passCount; ++i)
      if (pass[i].Holds(at)) return true;
    return false;
  }
};

// Data of a file that a load left out because it lies beyond the memory
// loaded: how many bytes, and the lowest file address among them. Erased
// bytes (0xFF) are no data, so padding is not counted. A raw binary file is
// not read past its first byte of data beyond the memory: it counts every
// byte from there to its end.
struct LoadSpill {
  long bytes = 0;
  long firstAddress = -1;
  void Add(long address) {
    if (bytes++ == 0 || address < firstAddress) firstAddress = address;
  }
};
