#include "files/csmfilebuf.h"

#include "image/memoryimage.h"
#include "base/errors.h"
#include "files/csmtext.h"
#include "files/filebufsupport.h"

csmFileBuf::csmFileBuf(MemoryImage* doc) : FileBuf(kFileCsm, doc) {}

Counted csmFileBuf::Load(int loadType, long) {
  errorLine = 0;
  if (document == nullptr) return {E2ERR_BADPARAM};
  long split = document->GetSplit();
  auto read = [split, loadType](LineSource& src, const LoadTarget& target) {
    return ReadCsm(src, target, split, loadType);
  };
  return LoadTextIntoDocument(document, fileType, loadType, 0, read, false, errorLine, spill, missingEnd);
}

Counted csmFileBuf::Save(int saveType, long) {
  if (document == nullptr) return {E2ERR_BADPARAM};
  SaveGeometry g = GeometryOf(document);
  SaveRange range;
  if (!SelectDeviceSaveRange(g, saveType, range)) return {};
  if (range.length <= 0) return {E2ERR_EMPTYIMAGE};
  return Saved(SaveIntoDocumentFile(document, WriteCsm(g.image + range.start, range.length)),
               static_cast<int>(range.length));
}
