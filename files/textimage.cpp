#include "files/textimage.h"

#include "base/errors.h"

namespace {
// Program memory is present for 0 < split <= size, data memory for 0 <= split < size.
// A range never reaches past the image buffer, whatever the geometry says.
bool SelectMemory(long capacity, long size, long split, int saveType, SaveRange& range) {
  if (saveType == 1) {
    if (split <= 0 || split > size) return false;
    range = {0, split};
  } else if (saveType == 2) {
    if (split < 0 || split >= size) return false;
    range = {split, size - split};
  } else {
    range = {0, size < 0 ? 0 : size};
  }
  if (range.start > capacity) range.start = capacity;
  if (range.length > capacity - range.start) range.length = capacity - range.start;
  return true;
}
}  // namespace

bool SelectTextSaveRange(const SaveGeometry& g, int saveType, SaveRange& range) {
  if (saveType == 1 || saveType == 2) return SelectMemory(g.capacity, g.size, g.split, saveType, range);
  long n = g.capacity;
  while (n > 0 && g.image[n - 1] == 0xFF) --n;
  range = {0, n};
  return true;
}

bool SelectDeviceSaveRange(const SaveGeometry& g, int saveType, SaveRange& range) {
  return SelectMemory(g.capacity, g.size, g.split, saveType, range);
}

int TextLoadOrigin(long capacity, long split, int loadType, long relocation, long& origin) {
  origin = 0;
  if (loadType == 2) {
    if (split < 0 || split >= capacity) return 1;
    origin = split;
  }
  if (relocation < 0 || relocation >= capacity - origin) return E2ERR_BADPARAM;
  origin += relocation;
  return 0;
}
