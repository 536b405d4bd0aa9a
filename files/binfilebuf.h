// Raw binary image files (file type 3): the image bytes unchanged. The
// reader accepts any regular file, which is why it is tried last.
#pragma once

#include "files/filebuf.h"

class binFileBuf : public FileBuf {
 public:
  explicit binFileBuf(MemoryImage* doc);

  // 1 when bytes were read, 0 when the file or the memory to load into is
  // empty; -2 (relocation outside that memory), -3, -31.
  Counted Load(int loadType, long relocation) override;
  // 1; 0 when the selected memory is absent (no file is touched); -4, -7,
  // -8 (no device). The relocation is not used.
  Counted Save(int saveType, long relocation) override;

};
