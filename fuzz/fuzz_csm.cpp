// CSM reader: from memory and from the file it must agree for every load
// type, and the document load must not crash.
#include <vector>

#include "files/csmfilebuf.h"
#include "files/csmtext.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long capacity = 0x1000;
  const int loadTypes[] = {1, 2, 4, 7};
  const int loadType = size > 0 ? loadTypes[data[0] & 3] : 7;
  const long split = size > 1 ? static_cast<long>(data[1]) * 32 - 0x100 : 0;
  std::vector<uint8_t> a(capacity, 0xFF), b(capacity, 0xFF);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  MemoryLineSource mem(text);
  TextLoadResult ra = ReadCsm(mem, {a.data(), capacity, 0}, split, loadType);

  fuzzinput::File().Set(data, size);
  FdLineSource file(fuzzinput::File().Fd());
  TextLoadResult rb = ReadCsm(file, {b.data(), capacity, 0}, split, loadType);
  if (ra.code != rb.code || ra.errorLine != rb.errorLine || a != b) __builtin_trap();

  e2AppWinInfo& doc = fuzzinput::Document();
  csmFileBuf(&doc).Load(loadType, 0);
  return 0;
}
