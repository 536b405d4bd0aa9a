// Intel HEX image files (file type 1): image bytes only, at their offsets.
#pragma once

#include "files/filebuf.h"

class IntelFileBuf : public FileBuf {
 public:
  explicit IntelFileBuf(MemoryImage* doc);

  // The end offset of the last data record (at least 1); 0 when the data
  // memory to load into is absent; -2, -3, -5 (not Intel HEX), -6 (bad record
  // or checksum), -30 (data past the image), -31.
  Counted Load(int loadType, long relocation) override;
  // The number of image bytes covered; 0 when the selected memory is absent;
  // -4, -7, -8 (a device of size 0). An erased image saves as a file
  // without data records and counts 1. The relocation is not used.
  Counted Save(int saveType, long relocation) override;

  // The line the last failed load blames, 0 when none.
  int LastErrorLine() const override { return errorLine; }

 private:
  int errorLine = 0;
};
