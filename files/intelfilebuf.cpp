#include "files/intelfilebuf.h"

#include <algorithm>

#include "image/memoryimage.h"
#include "base/errors.h"
#include "files/filebufsupport.h"
#include "files/intelhex.h"

IntelFileBuf::IntelFileBuf(MemoryImage* doc) : FileBuf(kFileIntel, doc) {}

Counted IntelFileBuf::Load(int loadType, long relocation) {
  errorLine = 0;
  if (document == nullptr) return {E2ERR_BADPARAM};
  long origin = 0;
  int r = TextLoadOrigin(document->GetBufSize(), document->GetSplit(), loadType, relocation, origin);
  if (r != 0) return {CodeOf(r)};
  return LoadTextIntoDocument(document, fileType, loadType, origin, ReadIntelHex, true, errorLine, spill, missingEnd);
}

Counted IntelFileBuf::Save(int saveType, long) {
  if (document == nullptr) return {E2ERR_BADPARAM};
  SaveGeometry g = GeometryOf(document);
  SaveRange range;
  // An image of size 0 has nothing to save; an erased one is a valid image
  // (its file holds no data records).
  if (g.size <= 0) return {E2ERR_EMPTYIMAGE};
  if (!SelectTextSaveRange(g, saveType, range)) return {};
  return Saved(SaveIntoDocumentFile(document, WriteIntelHex(g.image + range.start, range.length)),
               static_cast<int>(std::max(range.length, 1L)));
}
