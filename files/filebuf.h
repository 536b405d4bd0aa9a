// Base of the image file formats: each derived class loads and saves the
// document's image (and, where the format carries them, its device settings).
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "files/textimage.h"

class MemoryImage;

class FileBuf {
 public:
  FileBuf(int fileType, MemoryImage* doc) : fileType(fileType), document(doc) {}
  virtual ~FileBuf() = default;
  FileBuf(const FileBuf&) = delete;
  FileBuf& operator=(const FileBuf&) = delete;

  // The count is what the file gave the image (0: nothing of its own in
  // the file, and the image is as it was); -5 the file is not of this format.
  virtual Counted Load(int loadType, long relocation) = 0;
  // The count is what the file holds of the image (0: nothing of that
  // memory to write, and no file written).
  virtual Counted Save(int saveType, long relocation) = 0;

  // The 1-based line of a text file where the last load failed, 0 when none.
  virtual int LastErrorLine() const { return 0; }
  // The data the last successful load left out because it lies beyond the
  // memory it loaded.
  const LoadSpill& LastSpill() const { return spill; }
  // The last successful load read a file without the end record its format
  // closes with: it may have been cut short.
  bool LastLoadMissingEnd() const { return missingEnd; }
  // Where the last successful load placed a file lower than its addresses.
  const LoadShift& LastShift() const { return shift; }

  int GetFileType() const { return fileType; }
  MemoryImage* GetDocument() const { return document; }

 protected:
  int fileType;
  MemoryImage* document;
  LoadSpill spill;
  bool missingEnd = false;
  LoadShift shift;
};

// The format object for a file type id (0..4), bound to a document.
std::unique_ptr<FileBuf> CreateFileFormat(int fileType, MemoryImage* doc);
