// Native image file reader: header decoding, the streamed data check, and
// the document load with every load type.
#include <algorithm>
#include <vector>

#include "files/e2pfilebuf.h"
#include "files/e2pformat.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  E2pHeader header;
  DecodeE2pHeader(data, size, header);

  fuzzinput::File().Set(data, size);
  std::vector<uint8_t> image;
  int r = ReadE2pFile(fuzzinput::File().Fd(), 0x21000, header, image);
  if (r == 0 && image.size() != std::min<size_t>(header.imageSize, 0x21000)) __builtin_trap();

  e2AppWinInfo& doc = fuzzinput::Document();
  const int loadTypes[] = {1, 2, 4, 7};
  e2pFileBuf(&doc).Load(loadTypes[size % 4], 0);
  return 0;
}
