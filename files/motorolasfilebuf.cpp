#include "files/motorolasfilebuf.h"

#include "document/e2appwininfo.h"
#include "document/errors.h"
#include "files/filebufsupport.h"
#include "files/srecord.h"

MotorolaSFileBuf::MotorolaSFileBuf(e2AppWinInfo* doc) : FileBuf(kFileMotorola, doc) {}

int MotorolaSFileBuf::Load(int loadType, long relocation) {
  errorLine = 0;
  if (document == nullptr) return E2ERR_BADPARAM;
  long origin = 0;
  int r = TextLoadOrigin(document->GetBufSize(), document->GetSplit(), loadType, relocation, origin);
  if (r != 0) return r < 0 ? r : 0;
  return LoadTextIntoDocument(document, origin, ReadSRecord, true, errorLine);
}

int MotorolaSFileBuf::Save(int saveType, long) {
  if (document == nullptr) return E2ERR_BADPARAM;
  SaveGeometry g = GeometryOf(document);
  SaveRange range;
  if (!SelectTextSaveRange(g, saveType, range)) return 0;
  if (range.length <= 0) return E2ERR_EMPTYIMAGE;
  int r = SaveIntoDocumentFile(document, WriteSRecord(g.image + range.start, range.length));
  return r < 0 ? r : static_cast<int>(range.length);
}
