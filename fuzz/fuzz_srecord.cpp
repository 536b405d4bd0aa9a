// S-record reader: from memory and from the file it must agree (the
// moved second pass rewinds the file), and the document load must not crash.
#include <vector>

#include "files/motorolasfilebuf.h"
#include "files/srecord.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const long capacity = 0x1000;
  const long origin = size > 0 ? data[0] % 0x100 : 0;
  std::vector<uint8_t> pristine(capacity, 0xFF), a = pristine, b = pristine;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  MemoryLineSource mem(text);
  TextLoadResult ra = ReadSRecord(mem, {a.data(), capacity, origin, nullptr, nullptr, pristine.data()});

  fuzzinput::File().Set(data, size);
  FdLineSource file(fuzzinput::File().Fd());
  TextLoadResult rb = ReadSRecord(file, {b.data(), capacity, origin, nullptr, nullptr, pristine.data()});
  if (ra.code != rb.code || ra.errorLine != rb.errorLine || ra.missingEnd != rb.missingEnd || ra.shift.fromAddress != rb.shift.fromAddress || a != b) __builtin_trap();
  if (ra.code > capacity) __builtin_trap();

  e2AppWinInfo& doc = fuzzinput::Document();
  MotorolaSFileBuf(&doc).Load(size > 1 && (data[1] & 1) ? 2 : 7, 0);
  return 0;
}
