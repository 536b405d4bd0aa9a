// Native image files (file type 0): the whole state of a document, its
// device type, image, split, bits, texts, checked by two CRCs.
#pragma once

#include "files/filebuf.h"

class e2pFileBuf : public FileBuf {
 public:
  explicit e2pFileBuf(MemoryImage* doc);

  // The number of blocks of the device the file selects (at least 1); -3,
  // -5 (not a native file), -6 (header or data CRC, or length, wrong), -31.
  // A failure changes nothing in the document. The relocation is not used.
  Counted Load(int loadType, long relocation) override;
  // The number of blocks; -4, -7, -8 (no device), -31. Saving one memory
  // into an existing native file keeps the file's other memory. The
  // relocation is not used.
  Counted Save(int saveType, long relocation) override;

};
