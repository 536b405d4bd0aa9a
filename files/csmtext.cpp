#include "files/csmtext.h"

#include "base/errors.h"
#include "files/hexdigits.h"

namespace {

constexpr const char* kHeader =
    "REFERENCE\t=\t=\n"
    "CHASSIS\t=\t=\n"
    "MODEL\t=\t=\n"
    "SERIAL\t=\t=\n"
    "CUSTOMER\tNAME\t=\t=\n"
    "DATE\t=\t=\n"
    "STREET\t=\t=\n"
    "CITY\t=\t=\n"
    "STATE\t=\t=\n"
    "ZIP\t=\t=\n"
    "PHONE\tNUMBER\t=\t=\n"
    "CUSTOMER\tCOMPLAINT\t=\t=";

// As "%lx" writes it: lower case, no leading zeros.
void AppendLowerHex(std::string& out, unsigned long value) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

enum class PairStatus { kNone, kOk, kBadValue };

// One number as "%x" reads it: blanks, an optional 0x, hex digits.
// Saturates instead of overflowing; any such offset lies outside the image.
bool ReadNumber(std::string_view& s, long& value) {
  while (!s.empty() && (hexdigits::IsBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
  if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hexdigits::DigitValue(s[2]) >= 0)
    s.remove_prefix(2);
  size_t n = 0;
  value = 0;
  while (n < s.size() && hexdigits::DigitValue(s[n]) >= 0) {
    if (value < (1L << 40)) value = value << 4 | hexdigits::DigitValue(s[n]);
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

PairStatus ReadPair(std::string_view s, long& offset, long& value) {
  if (!ReadNumber(s, offset) || !ReadNumber(s, value)) return PairStatus::kNone;
  return value > 0xFF ? PairStatus::kBadValue : PairStatus::kOk;
}

struct Store {
  const LoadTarget& target;
  long split;
  int loadType;

  void Put(long offset, long value) const {
    long at = -1;
    if (loadType == 7) {
      if (offset < target.capacity) at = offset;
    } else if (loadType == 1) {
      long limit = split > 0 && split < target.capacity ? split : target.capacity;
      if (offset < limit) at = offset;
    } else if (loadType == 2) {
      long base = split < 0 ? 0 : split;
      if (offset < target.capacity - base) at = base + offset;
    } else {
      return;  // no memory to load into
    }
    if (at >= 0)
      target.Put(at, offset, static_cast<uint8_t>(value));
    else if (target.region && target.spill && value != 0xFF)
      target.spill->Add(offset);
  }
};

// The header closes within this many lines of the file's start. Like a
// long line or a NUL byte, a file that goes on without one is no CSM file
// and is given up without being read to its end.
constexpr int kHeaderSearchLines = 128;

// Finds the header; true with rest set to the text after its closing quote.
bool FindHeader(LineSource& src, std::string_view& rest) {
  int state = 0;
  std::string_view line;
  bool tooLong = false;
  while (src.Next(line, tooLong)) {
    if (tooLong || src.LineNumber() > kHeaderSearchLines || line.find('\0') != std::string_view::npos) return false;
    std::string_view s = line;
    if (state == 0) {
      size_t q = s.find('"');
      if (q == std::string_view::npos) continue;
      state = 1;
      s.remove_prefix(q + 1);
    }
    if (state == 1) {
      size_t r = s.find("REFERENCE");
      if (r == std::string_view::npos) continue;
      state = 2;
      s.remove_prefix(r + 9);
    }
    size_t q = s.find('"');
    if (q == std::string_view::npos) continue;
    rest = s.substr(q + 1);
    return true;
  }
  return false;
}

}  // namespace

TextLoadResult ReadCsm(LineSource& src, const LoadTarget& target, long split, int loadType) {
  std::string_view rest;
  if (!FindHeader(src, rest)) return {src.Failed() ? E2ERR_FILENOTFOUND : E2ERR_BADFILEFORMAT, 0};
  const Store store{target, split, loadType};
  int headerLine = src.LineNumber();
  long pairs = 0;
  long last = 0;
  long offset = 0;
  long value = 0;
  std::string_view line;
  bool tooLong = false;
  PairStatus first = ReadPair(rest, offset, value);
  if (first == PairStatus::kBadValue) return {E2ERR_FILECHECKSUM, headerLine};
  if (first == PairStatus::kOk) {
    store.Put(offset, value);
    last = offset;
    ++pairs;
  } else {
    src.Next(line, tooLong);  // the line between header and data
  }
  while (src.Next(line, tooLong)) {
    if (hexdigits::TrimRight(line).empty()) continue;
    PairStatus status = ReadPair(line, offset, value);
    if (status == PairStatus::kNone) break;
    if (status == PairStatus::kBadValue) return {E2ERR_FILECHECKSUM, src.LineNumber()};
    store.Put(offset, value);
    last = offset;
    ++pairs;
  }
  if (src.Failed()) return {E2ERR_FILENOTFOUND, 0};
  if (pairs == 0) return {E2ERR_FILECHECKSUM, headerLine + 1};
  return {last > 0 ? static_cast<int>(last < (1L << 30) ? last : (1L << 30)) : 1, 0};
}

std::string WriteCsm(const uint8_t* data, long length) {
  std::string out = "\"\n";
  out += kHeader;
  out += "\n\"";
  out.reserve(out.size() + static_cast<size_t>(length) * 9);
  for (long i = 0; i < length; ++i) {
    AppendLowerHex(out, static_cast<unsigned long>(i));
    out.push_back(' ');
    AppendLowerHex(out, data[i]);
    out.push_back('\n');
  }
  return out;
}
