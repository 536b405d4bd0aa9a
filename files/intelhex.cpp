#include "files/intelhex.h"

#include "base/errors.h"
#include "files/hexdigits.h"

namespace {

enum class RecordStatus { kOk, kBadChecksum, kMalformed };

struct Record {
  int count = 0;
  long address = 0;
  int type = 0;
  uint8_t data[255];
};

// body: the text after the ':' of one line.
RecordStatus DecodeRecord(std::string_view body, Record& rec) {
  body = hexdigits::TrimRight(body);
  if (body.size() < 10 || body.size() % 2 != 0) return RecordStatus::kMalformed;
  int count = hexdigits::ByteAt(body, 0);
  if (count < 0 || body.size() != static_cast<size_t>(count + 5) * 2) return RecordStatus::kMalformed;
  unsigned sum = 0;
  int bytes[4];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = hexdigits::ByteAt(body, 2 * i);
    if (bytes[i] < 0) return RecordStatus::kMalformed;
    sum += bytes[i];
  }
  for (int i = 0; i < count; ++i) {
    int b = hexdigits::ByteAt(body, 8 + 2 * i);
    if (b < 0) return RecordStatus::kMalformed;
    rec.data[i] = static_cast<uint8_t>(b);
    sum += b;
  }
  int checksum = hexdigits::ByteAt(body, 8 + 2 * count);
  if (checksum < 0) return RecordStatus::kMalformed;
  rec.count = count;
  rec.address = bytes[1] << 8 | bytes[2];
  rec.type = bytes[3];
  return ((sum + checksum) & 0xFF) == 0 ? RecordStatus::kOk : RecordStatus::kBadChecksum;
}

}  // namespace

TextLoadResult ReadIntelHex(LineSource& src, const LoadTarget& target) {
  bool recognised = false;  // some line was a well-formed record
  bool ended = false;       // the end-of-file record was read
  long extended = 0;        // from the last 02 or 04 record
  long lastEnd = 0;
  std::string_view line;
  bool tooLong = false;
  Record rec;
  while (src.Next(line, tooLong)) {
    std::string_view body = hexdigits::TrimLeft(line);
    if (!tooLong && hexdigits::TrimRight(body).empty()) continue;  // blank lines between records
    // Any other line must be a record: a lost record is never skipped in
    // silence, and a file that is no HEX is given up at its first line
    // instead of being read to its end.
    RecordStatus status = tooLong || body.front() != ':' ? RecordStatus::kMalformed : DecodeRecord(body.substr(1), rec);
    if (status == RecordStatus::kMalformed && !recognised) return {E2ERR_BADFILEFORMAT, src.LineNumber()};
    recognised = true;
    if (status != RecordStatus::kOk) return {E2ERR_FILECHECKSUM, src.LineNumber()};
    if (rec.type == 0x00) {
      long at = target.origin + extended + rec.address;
      if (at + rec.count > target.capacity) return {E2ERR_FILERANGE, src.LineNumber()};
      for (int i = 0; i < rec.count; ++i) target.Put(at + i, extended + rec.address + i, rec.data[i]);
      lastEnd = at + rec.count;
    } else if (rec.type == 0x01) {
      ended = true;
      break;  // what follows the end-of-file record is not ours
    } else if (rec.type == 0x02 || rec.type == 0x04) {
      if (rec.count != 2) return {E2ERR_FILECHECKSUM, src.LineNumber()};
      long value = rec.data[0] << 8 | rec.data[1];
      extended = rec.type == 0x02 ? value << 4 : value << 16;
    }
    // Start address records (03, 05) and unknown types carry no image bytes.
  }
  if (src.Failed()) return {E2ERR_FILENOTFOUND, 0};
  if (!recognised) return {E2ERR_BADFILEFORMAT, 0};
  TextLoadResult result{lastEnd > 0 ? static_cast<int>(lastEnd) : 1, 0};
  result.missingEnd = !ended;
  return result;
}

namespace {
void AppendRecord(std::string& out, int type, unsigned address, const uint8_t* data, int count) {
  out.push_back(':');
  unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
  hexdigits::AppendByte(out, count);
  hexdigits::AppendByte(out, address >> 8);
  hexdigits::AppendByte(out, address & 0xFF);
  hexdigits::AppendByte(out, type);
  for (int i = 0; i < count; ++i) {
    hexdigits::AppendByte(out, data[i]);
    sum += data[i];
  }
  hexdigits::AppendByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out.push_back('\n');
}

bool AllErased(const uint8_t* data, long count) {
  for (long i = 0; i < count; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}
}  // namespace

std::string WriteIntelHex(const uint8_t* data, long length) {
  std::string out;
  out.reserve(static_cast<size_t>(length / 16 + 2) * 44);
  // Segment records reach 1 MiB; a larger image takes linear address records.
  const bool linear = length > 0x100000;
  for (long a = 0; a < length; a += 16) {
    if (a != 0 && a % 0x10000 == 0) {
      long base = linear ? a >> 16 : a >> 4;
      uint8_t high[2] = {static_cast<uint8_t>(base >> 8), static_cast<uint8_t>(base)};
      AppendRecord(out, linear ? 0x04 : 0x02, 0, high, 2);
    }
    int count = static_cast<int>(length - a < 16 ? length - a : 16);
    if (!AllErased(data + a, count)) AppendRecord(out, 0x00, a & 0xFFFF, data + a, count);
  }
  AppendRecord(out, 0x01, 0, nullptr, 0);
  return out;
}
