#include "files/srecord.h"

#include <climits>
#include <cstring>

#include "base/errors.h"
#include "files/hexdigits.h"

namespace {

// Address bytes per record type S0..S9; S4 is reserved and has none we know of.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

struct Pass {
  long bias = 0;
  bool store = true;
  bool recognised = false;
  long lowestAddress = LONG_MAX;
  long highestAddress = -1;
  long highestStored = -1;  // image offset
  int overflowLine = 0;
};

enum class LineStatus { kSkip, kOk, kBadChecksum, kMalformed };

struct SRec {
  int type = 0;
  long address = 0;
  const uint8_t* data = nullptr;
  int dataBytes = 0;
  uint8_t bytes[256];  // count, address, data, checksum
};

LineStatus DecodeLine(std::string_view line, bool tooLong, SRec& rec) {
  if (tooLong) return LineStatus::kMalformed;
  if (hexdigits::TrimRight(line).empty()) return LineStatus::kSkip;
  if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return LineStatus::kMalformed;
  std::string_view body = hexdigits::TrimRight(line.substr(2));
  if (body.size() < 2 || body.size() % 2 != 0) return LineStatus::kMalformed;
  int count = hexdigits::ByteAt(body, 0);
  rec.type = line[1] - '0';
  int addressBytes = kAddressBytes[rec.type];
  if (count < addressBytes + 1 || body.size() != static_cast<size_t>(count + 1) * 2) return LineStatus::kMalformed;
  unsigned sum = 0;
  for (int i = 0; i <= count; ++i) {
    int b = hexdigits::ByteAt(body, 2 * static_cast<size_t>(i));
    if (b < 0) return LineStatus::kMalformed;
    rec.bytes[i] = static_cast<uint8_t>(b);
    sum += static_cast<unsigned>(b);
  }
  rec.address = 0;
  for (int i = 1; i <= addressBytes; ++i) rec.address = rec.address << 8 | rec.bytes[i];
  rec.data = rec.bytes + 1 + addressBytes;
  rec.dataBytes = count - addressBytes - 1;
  return (sum & 0xFF) == 0xFF ? LineStatus::kOk : LineStatus::kBadChecksum;
}

TextLoadResult RunPass(LineSource& src, const LoadTarget& target, Pass& pass) {
  TextLoadResult error;
  std::string_view line;
  bool tooLong = false;
  SRec rec;
  while (src.Next(line, tooLong)) {
    LineStatus status = DecodeLine(line, tooLong, rec);
    if (status == LineStatus::kSkip) continue;
    if (status != LineStatus::kMalformed) pass.recognised = true;
    if (error.code < 0) {
      // After an error only look on for a record that shows the file is ours.
      if (pass.recognised) break;
      continue;
    }
    if (status != LineStatus::kOk) {
      error = {E2ERR_FILECHECKSUM, src.LineNumber()};
      if (pass.recognised) break;
      continue;
    }
    if (rec.type < 1 || rec.type > 3) continue;  // header, count and end records
    if (rec.address < pass.lowestAddress) pass.lowestAddress = rec.address;
    if (rec.address > pass.highestAddress) pass.highestAddress = rec.address;
    if (rec.address < pass.bias) {
      error = {E2ERR_FILEBELOWOFFSET, src.LineNumber()};
      break;
    }
    if (!pass.store) continue;
    long at = target.origin + rec.address - pass.bias;
    for (int i = 0; i < rec.dataBytes; ++i, ++at) {
      if (at >= target.capacity) {
        pass.store = false;
        pass.overflowLine = src.LineNumber();
        break;
      }
      target.Put(at, rec.address + i, rec.data[i]);
      if (target.Stores(at) && at > pass.highestStored) pass.highestStored = at;
    }
  }
  if (!pass.recognised) return {E2ERR_BADFILEFORMAT, 0};
  if (error.code < 0) return error;
  if (src.Failed()) return {E2ERR_FILENOTFOUND, 0};
  return {};
}

}  // namespace

TextLoadResult ReadSRecord(LineSource& src, const LoadTarget& target, const uint8_t* pristine) {
  Pass pass;
  TextLoadResult result = RunPass(src, target, pass);
  if (result.code < 0) return result;
  if (pass.overflowLine != 0) {
    if (pass.highestAddress - pass.lowestAddress > target.capacity) return {E2ERR_FILERANGE, pass.overflowLine};
    long bias = pass.lowestAddress;
    if (pristine != nullptr) std::memcpy(target.image, pristine, target.capacity);
    if (!src.Rewind()) return {E2ERR_FILENOTFOUND, 0};
    if (target.spill) *target.spill = LoadSpill();
    pass = Pass();
    pass.bias = bias;
    result = RunPass(src, target, pass);
    if (result.code < 0) return result;
    if (pass.overflowLine != 0) return {E2ERR_FILERANGE, pass.overflowLine};
  }
  if (pass.highestStored < 0) return {1, 0};
  return {static_cast<int>(pass.highestStored - target.origin + 1), 0};
}

namespace {
void AppendRecord(std::string& out, int type, int addressBytes, unsigned long address, const uint8_t* data, int count) {
  out.push_back('S');
  out.push_back(static_cast<char>('0' + type));
  unsigned length = addressBytes + count + 1;
  unsigned sum = length;
  hexdigits::AppendByte(out, length);
  for (int i = addressBytes - 1; i >= 0; --i) {
    unsigned b = (address >> (8 * i)) & 0xFF;
    hexdigits::AppendByte(out, b);
    sum += b;
  }
  for (int i = 0; i < count; ++i) {
    hexdigits::AppendByte(out, data[i]);
    sum += data[i];
  }
  hexdigits::AppendByte(out, ~sum & 0xFF);
  out.push_back('\n');
}
}  // namespace

std::string WriteSRecord(const uint8_t* data, long length) {
  int dataType = length < (1L << 16) ? 1 : length < (1L << 24) ? 2 : 3;
  int addressBytes = dataType + 1;
  std::string out;
  out.reserve(static_cast<size_t>(length / 16 + 3) * (16 * 2 + 14));
  AppendRecord(out, 0, 2, 0, nullptr, 0);
  for (long a = 0; a < length; a += 16) {
    int count = static_cast<int>(length - a < 16 ? length - a : 16);
    bool erased = true;
    for (int i = 0; i < count && erased; ++i) erased = data[a + i] == 0xFF;
    if (!erased) AppendRecord(out, dataType, addressBytes, a, data + a, count);
  }
  AppendRecord(out, 10 - dataType, addressBytes, 0, nullptr, 0);
  return out;
}
