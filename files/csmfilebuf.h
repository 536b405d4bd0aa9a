// CSM text image files (file type 4): a quoted header block, then one
// "offset value" pair of hex numbers per line.
#pragma once

#include "files/filebuf.h"

class csmFileBuf : public FileBuf {
 public:
  explicit csmFileBuf(MemoryImage* doc);

  // The last offset read (at least 1); -3, -5 (no CSM header), -6 (no pair
  // after the header, or a value that is no byte), -31. The relocation is
  // not used.
  Counted Load(int loadType, long relocation) override;
  // The number of lines written; 0 when the selected memory is absent (no
  // file is touched); -4, -7, -8 (no device).
  Counted Save(int saveType, long relocation) override;

  // The line the last failed load blames, 0 when none.
  int LastErrorLine() const override { return errorLine; }

 private:
  int errorLine = 0;
};
