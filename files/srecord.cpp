#include "files/srecord.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "files/hexdigits.h"

namespace {

// Address bytes per record type S0..S9; S4 is reserved and has none we know of.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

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

struct Pass {
  long bias = 0;
  bool store = true;
  bool recognised = false;  // some line was a well-formed record
  bool ended = false;       // an S7, S8 or S9 end record was read
  long dataRecords = 0;     // S1, S2 and S3 records so far
  bool counted = false;     // the last record was an S5 or S6 count of all of them
  long lowestAddress = -1;
  long highestAddress = -1;  // of the last data byte
  long highestStored = -1;   // image offset
  int overflowLine = 0;  // the first line past the buffer
  int wideLine = 0;      // the first line the buffer cannot hold even moved
};

TextLoadResult RunPass(LineSource& src, const LoadTarget& target, Pass& pass) {
  std::string_view line;
  bool tooLong = false;
  SRec rec;
  while (src.Next(line, tooLong)) {
    LineStatus status = DecodeLine(line, tooLong, rec);
    if (status == LineStatus::kSkip) continue;
    // A file that is no S-record is given up at its first line instead of
    // being read to its end; in one that is, a bad line fails the load.
    if (status == LineStatus::kMalformed && !pass.recognised) return {E2ERR_BADFILEFORMAT, src.LineNumber()};
    pass.recognised = true;
    if (status != LineStatus::kOk) return {E2ERR_FILECHECKSUM, src.LineNumber()};
    if (rec.type >= 7) pass.ended = true;
    if (rec.type >= 1 && rec.type <= 3) ++pass.dataRecords;
    pass.counted = (rec.type == 5 || rec.type == 6) && rec.address == pass.dataRecords;
    if (rec.type < 1 || rec.type > 3 || rec.dataBytes == 0) continue;  // header, count and end records
    if (pass.lowestAddress < 0 || rec.address < pass.lowestAddress) pass.lowestAddress = rec.address;
    pass.highestAddress = std::max(pass.highestAddress, rec.address + rec.dataBytes - 1);
    if (pass.wideLine == 0 && pass.highestAddress - pass.lowestAddress >= target.capacity - target.origin)
      pass.wideLine = src.LineNumber();
    // The file changed between the two readings.
    if (rec.address < pass.bias) return {E2ERR_FILEBELOWOFFSET, src.LineNumber()};
    if (!pass.store) continue;
    long at = target.origin + rec.address - pass.bias;
    if (at + rec.dataBytes > target.capacity) {
      pass.store = false;
      pass.overflowLine = src.LineNumber();
      continue;
    }
    for (int i = 0; i < rec.dataBytes; ++i, ++at) {
      target.Put(at, rec.address + i, rec.data[i]);
      if (target.Stores(at) && at > pass.highestStored) pass.highestStored = at;
    }
  }
  if (src.Failed()) return {E2ERR_FILENOTFOUND, 0};
  if (!pass.recognised) return {E2ERR_BADFILEFORMAT, 0};
  return {};
}

}  // namespace

TextLoadResult ReadSRecord(LineSource& src, const LoadTarget& target) {
  Pass pass;
  TextLoadResult result = RunPass(src, target, pass);
  if (result.code < 0) return result;
  LoadShift shift;
  if (pass.overflowLine != 0) {
    // Data beyond the image buffer: the whole file is placed again, moved
    // down to its lowest address, and the result says so.
    if (pass.wideLine != 0) return {E2ERR_FILERANGE, pass.wideLine};
    shift = {pass.lowestAddress, pass.highestAddress, target.origin};
    if (target.pristine != nullptr) std::memcpy(target.image, target.pristine, static_cast<size_t>(target.capacity));
    if (!src.Rewind()) return {E2ERR_FILENOTFOUND, 0};
    if (target.spill) *target.spill = LoadSpill();
    pass = Pass();
    pass.bias = shift.fromAddress;
    result = RunPass(src, target, pass);
    if (result.code < 0) return result;
    if (pass.overflowLine != 0) return {E2ERR_FILERANGE, pass.overflowLine};
  }
  result.code = pass.highestStored < 0 ? 1 : static_cast<int>(pass.highestStored - target.origin + 1);
  // A file that names no start address may end with its record count instead.
  result.missingEnd = !pass.ended && !pass.counted;
  result.shift = shift;
  return result;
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
