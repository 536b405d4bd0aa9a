#include "files/filebufsupport.h"

#include <cstring>
#include <new>
#include <vector>

#include "image/memoryimage.h"
#include "base/errors.h"
#include "base/atomicfile.h"

SaveGeometry GeometryOf(MemoryImage* doc) {
  return {doc->GetBufPtr(), doc->GetBufSize(), doc->GetImageSize(), doc->GetSplit()};
}

Counted LoadTextIntoDocument(MemoryImage* doc, int fileType, int loadType, long origin, const TextReader& read,
                             bool clearNotes, int& errorLine, LoadSpill& spill, bool& missingEnd,
                             LoadShift* shift) {
  errorLine = 0;
  missingEnd = false;
  if (shift) *shift = LoadShift();
  spill = LoadSpill();
  int fd = OpenRegularFile(doc->GetImageFileName());
  if (fd < 0) return {E2ERR_FILENOTFOUND};
  FdCloser closer(fd);
  uint8_t* image = doc->GetBufPtr();
  long capacity = doc->GetBufSize();
  std::vector<uint8_t> scratch;
  try {
    scratch.assign(image, image + capacity);
  } catch (const std::bad_alloc&) {
    return {E2ERR_OUTOFMEMORY};
  }
  FdLineSource src(fd);
  const LoadRegion region = doc->GetLoadRegion(fileType, loadType);
  LoadSpill found;
  TextLoadResult result = read(src, LoadTarget{scratch.data(), capacity, origin, &region, &found, image});
  if (result.code < 0) {
    errorLine = result.errorLine;
    return {CodeOf(result.code)};
  }
  spill = found;
  missingEnd = result.missingEnd;
  if (shift) *shift = result.shift;
  std::memcpy(image, scratch.data(), static_cast<size_t>(capacity));
  if (clearNotes) {
    doc->SetNote("");
    doc->SetBankRollOver(0);
  }
  return {{}, result.code};
}

Result SaveIntoDocumentFile(MemoryImage* doc, const std::string& content) {
  // Whether a read-only file may be replaced was the window's question,
  // asked (or refused, unattended) before the save began.
  if (const char* name = doc->GetImageFileName()) RemoveAbandonedTemporaries(name);
  return WriteFileAtomically(doc->GetImageFileName(), content, true);
}
