// What the text image formats share: where a load may store, which part of
// the image a save covers, and how a load reports the line that failed.
#pragma once

#include <cstdint>

#include "image/loadregion.h"

// The image buffer a loader stores into and the load origin inside it.
// Without a region every offset below the capacity may be stored.
struct LoadTarget {
  uint8_t* image;
  long capacity;
  long origin;
  const LoadRegion* region = nullptr;
  LoadSpill* spill = nullptr;
  // The image as it was before the load (capacity bytes), for a reader
  // that starts over; null when the reader may not.
  const uint8_t* pristine = nullptr;

  // Stores value at image offset at when the region allows it, else counts
  // it (by its file address) as data beyond the memory unless it is erased.
  void Put(long at, long fileAddress, uint8_t value) const {
    if (region == nullptr || region->Keeps(at)) {
      if (at >= 0 && at < capacity) image[at] = value;
      return;
    }
    if (region->Passes(at)) return;
    if (spill && value != 0xFF) spill->Add(fileAddress);
  }
  bool Stores(long at) const { return region == nullptr || region->Keeps(at); }
};

// A file placed lower than its addresses say: its data at fromAddress to
// lastAddress start at image offset toOffset. fromAddress < 0: not moved.
struct LoadShift {
  long fromAddress = -1;
  long lastAddress = -1;
  long toOffset = 0;
  bool Moved() const { return fromAddress >= 0; }
};

// The result of a load: > 0 success, < 0 error code. errorLine is the
// 1-based line that caused the error, 0 when no line is to blame.
struct TextLoadResult {
  int code = 0;
  int errorLine = 0;
  // A format with an end record loaded a file without one: it may have
  // been cut short at a line boundary.
  bool missingEnd = false;
  LoadShift shift{};
};

// The document's geometry as a save sees it.
struct SaveGeometry {
  const uint8_t* image;
  long capacity;  // image buffer capacity
  long size;      // device size, blocks x block size
  long split;
};

// The bytes a save writes.
struct SaveRange {
  long start = 0;
  long length = 0;
};

// The Intel HEX and S-record selection: type 1 program memory, type 2 data
// memory (addresses from 0), any other type the whole buffer up to its last
// byte that is not 0xFF. False when the selected memory is absent.
bool SelectTextSaveRange(const SaveGeometry& g, int saveType, SaveRange& range);

// The raw binary and CSM selection: as above, but the whole image is the
// device size. False when the selected memory is absent.
bool SelectDeviceSaveRange(const SaveGeometry& g, int saveType, SaveRange& range);

// The load origin for a load type and relocation: the split for data memory
// (type 2), else 0, plus the relocation. 0 with origin set; 1 when data memory
// is absent (nothing to load); -2 (bad parameter) when the origin lies outside
// the image buffer.
int TextLoadOrigin(long capacity, long split, int loadType, long relocation, long& origin);
