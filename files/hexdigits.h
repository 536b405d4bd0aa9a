// Hex digit reading and writing shared by the text image formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hexdigits {

// The value of a hex digit (either case), or -1.
inline int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte spelt by two hex digits at text[at], or -1.
inline int ByteAt(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return -1;
  int hi = DigitValue(text[at]);
  int lo = DigitValue(text[at + 1]);
  if (hi < 0 || lo < 0) return -1;
  return hi << 4 | lo;
}

// True when every character of text is a hex digit.
inline bool AllHex(std::string_view text) {
  for (char c : text)
    if (DigitValue(c) < 0) return false;
  return true;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// text with blanks removed from its start.
inline std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// text with blanks removed from its end.
inline std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

inline void AppendByte(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

}  // namespace hexdigits
