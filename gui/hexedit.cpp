#include "gui/hexedit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; }

}  // namespace

std::string BytesToHexText(const uint8_t* data, size_t count) {
  std::string s;
  s.reserve(count * 3);
  char pair[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", data[i]);
    s += pair;
  }
  return s;
}

bool ParseHexText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (Separator(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    size_t start = i;
    while (i < text.size() && HexDigit(text[i]) >= 0) ++i;
    if (i == start || (i < text.size() && !Separator(text[i]))) {
      error = "\"" + text.substr(i == start ? start : i, 1) + "\" is no hex digit";
      bytes.clear();
      return false;
    }
    if ((i - start) % 2 != 0) {
      error = "\"" + text.substr(start, i - start) + "\" has an odd number of hex digits";
      bytes.clear();
      return false;
    }
    for (size_t k = start; k < i; k += 2)
      bytes.push_back(static_cast<uint8_t>(HexDigit(text[k]) * 16 + HexDigit(text[k + 1])));
  }
  if (bytes.empty()) {
    error = "no hex bytes given";
    return false;
  }
  return true;
}

bool ParseAddress(const std::string& text, int limit, int& address, std::string& error) {
  std::string t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    t.erase(0, 2);
  else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H'))
    t.pop_back();
  if (t.empty()) {
    error = "no address given";
    return false;
  }
  long long value = 0;
  for (char c : t) {
    const int d = HexDigit(c);
    if (d < 0) {
      error = "\"" + text + "\" is no hexadecimal address";
      return false;
    }
    value = value * 16 + d;
    if (value >= limit) break;  // stops overflow; refused below
  }
  if (value >= limit) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "address %s is beyond the image end (%X)", text.c_str(),
                  limit > 0 ? limit - 1 : 0);
    error = buf;
    return false;
  }
  address = static_cast<int>(value);
  return true;
}

int FindBytes(const uint8_t* data, int size, const std::vector<uint8_t>& pattern, int from) {
  const int n = static_cast<int>(pattern.size());
  if (n == 0 || n > size) return -1;
  if (from < 0 || from > size - n) from = 0;
  auto search = [&](int begin, int end) -> int {  // starts in [begin, end]
    for (int i = begin; i <= end; ++i)
      if (data[i] == pattern[0] && std::memcmp(data + i, pattern.data(), n) == 0) return i;
    return -1;
  };
  const int found = search(from, size - n);
  return found >= 0 ? found : search(0, std::min(from - 1, size - n));
}

bool DiffImages(const uint8_t* before, const uint8_t* after, int size, ImageChange& change) {
  int first = 0;
  while (first < size && before[first] == after[first]) ++first;
  if (first == size) return false;
  int last = size - 1;
  while (last > first && before[last] == after[last]) --last;
  change.offset = first;
  change.before.assign(before + first, before + last + 1);
  change.after.assign(after + first, after + last + 1);
  return true;
}

bool MergeTyping(ImageChange& into, const ImageChange& next) {
  if (!into.typing || !next.typing || next.after.size() != 1) return false;
  const int end = into.offset + static_cast<int>(into.after.size());
  if (next.offset == end - 1) {
    into.after.back() = next.after[0];  // the second digit of the same byte
  } else if (next.offset == end) {
    into.before.push_back(next.before[0]);
    into.after.push_back(next.after[0]);
  } else {
    return false;
  }
  into.cursorAfter = next.cursorAfter;
  return true;
}

void SimpleEditHistory::Push(ImageChange change) {
  changes.resize(done);  // a new change drops what was undone
  if (!changes.empty() && MergeTyping(changes.back(), change)) return;
  changes.push_back(std::move(change));
  // A read or load keeps up to two images: bound what the history holds, in
  // changes and in bytes (two images of the largest chip); the newest change
  // always stays.
  constexpr size_t kLimit = 100;
  constexpr size_t kByteLimit = size_t{128} << 20;
  auto bytes = [](const ImageChange& c) { return c.before.size() + c.after.size(); };
  size_t held = 0;
  for (const ImageChange& c : changes) held += bytes(c);
  while (changes.size() > 1 && (changes.size() > kLimit || held > kByteLimit)) {
    held -= bytes(changes.front());
    changes.erase(changes.begin());
  }
  done = changes.size();
}

void SimpleEditHistory::Undo() {
  if (!CanUndo()) return;
  --done;
  if (apply) apply(changes[done], true);
}

void SimpleEditHistory::Redo() {
  if (!CanRedo()) return;
  if (apply) apply(changes[done], false);
  ++done;
}
