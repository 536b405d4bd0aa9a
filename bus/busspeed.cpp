#include "bus/busspeed.h"

namespace {

constexpr const char* kWords[kBusSpeedCount] = {"VERYSLOW", "SLOW", "NORMAL", "FAST", "TURBO"};

// ASCII only, so that the user's locale cannot change what matches.
bool SameWordIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

BusSpeed ParseBusSpeed(std::string_view word) {
  for (int i = 0; i < kBusSpeedCount; ++i) {
    if (SameWordIgnoringCase(word, kWords[i])) return static_cast<BusSpeed>(i);
  }
  return BusSpeed::NORMAL;
}

const char* BusSpeedWord(int speed) {
  return (speed >= 0 && speed < kBusSpeedCount) ? kWords[speed] : nullptr;
}

const char* BusSpeedWord(BusSpeed speed) {
  const char* word = BusSpeedWord(static_cast<int>(speed));
  return word ? word : kWords[static_cast<int>(BusSpeed::NORMAL)];
}

BusSpeed BusSpeedFromNumber(int speed) {
  return (speed >= 0 && speed < kBusSpeedCount) ? static_cast<BusSpeed>(speed) : BusSpeed::NORMAL;
}
