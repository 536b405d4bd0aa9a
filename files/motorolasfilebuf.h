// Motorola S-record image files (file type 2): image bytes only; a file
// whose addresses lie beyond the image is placed from its lowest address.
#pragma once

#include "files/filebuf.h"

class MotorolaSFileBuf : public FileBuf {
 public:
  explicit MotorolaSFileBuf(MemoryImage* doc);

  // The offset of the highest stored byte from the load origin, plus 1 (1
  // when nothing was stored); 0 when the data memory to load into is absent;
  // -2, -3, -5 (not S-records), -6 (bad record or checksum), -30 (does not
  // fit even shifted), -31.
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
