// Raw binary reader: any file, any load type and relocation, through the
// document; it must stay inside the image.
#include "files/binfilebuf.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzinput::File().Set(data, size);
  e2AppWinInfo& doc = fuzzinput::Document();
  const int loadTypes[] = {1, 2, 4, 7};
  int loadType = size > 0 ? loadTypes[data[0] & 3] : 7;
  long relocation = size > 2 ? (data[1] << 8 | data[2]) * 4 - 0x100 : 0;
  doc.SetSplit(size > 3 ? data[3] * 64 - 256 : 8192);
  binFileBuf(&doc).Load(loadType, relocation);
  return 0;
}
