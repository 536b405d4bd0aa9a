#include "ports/ftdipins.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ports/ftdidevice.h"

namespace {

constexpr const char* kRoleWords[PinMap::kRoles] = {"clock", "data-out", "data-in", "reset",
                                                    "power", "test-out", "test-in"};
constexpr const char* kFtdiNames[8] = {"TXD", "RXD", "RTS", "CTS", "DTR", "DSR", "DCD", "RI"};

// A whole decimal number in 0..max, or -1.
long Number(const std::string& t, long max) {
  if (t.empty() || t.size() > 9) return -1;
  for (char c : t)
    if (c < '0' || c > '9') return -1;
  long v = std::strtol(t.c_str(), nullptr, 10);
  return v <= max ? v : -1;
}

long Hex16(const std::string& t) {
  if (t.empty() || t.size() > 4) return -1;
  for (char c : t)
    if (!isxdigit(static_cast<unsigned char>(c))) return -1;
  return std::strtol(t.c_str(), nullptr, 16);
}

}  // namespace

const char* PinRoleWord(int role) { return role >= 0 && role < PinMap::kRoles ? kRoleWords[role] : ""; }

std::string ParsePinMap(const std::string& text, bool ftdiNames, int maxPin, PinMap* out) {
  PinMap map;
  std::string word;
  std::string rest = text;
  for (char& c : rest)
    if (c == ',' || c == '\t') c = ' ';
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find(' ', at);
    if (end == std::string::npos) end = rest.size();
    word = rest.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return "\"" + word + "\": expected role=pin";
    const std::string role = word.substr(0, eq);
    std::string pin = word.substr(eq + 1);
    int r = -1;
    for (int i = 0; i < PinMap::kRoles; ++i)
      if (strcasecmp(role.c_str(), kRoleWords[i]) == 0) r = i;
    if (r < 0) return "\"" + role + "\": no such role (clock, data-out, data-in, reset, power, test-out, test-in)";
    if (map.pin[r] >= 0 || map.inverted[r]) return "\"" + role + "\" given twice";
    if (strcasecmp(pin.c_str(), "none") == 0) continue;
    bool inv = false;
    if (!pin.empty() && pin[0] == '!') {
      inv = true;
      pin.erase(0, 1);
    }
    long n = -1;
    if (ftdiNames) {
      if (pin.size() == 2 && (pin[0] == 'D' || pin[0] == 'd')) n = Number(pin.substr(1), 7);
      for (int i = 0; i < 8 && n < 0; ++i)
        if (strcasecmp(pin.c_str(), kFtdiNames[i]) == 0) n = i;
    } else {
      n = Number(pin, maxPin);
    }
    if (n < 0) return "\"" + word + "\": no such pin";
    map.pin[r] = static_cast<int>(n);
    map.inverted[r] = inv;
  }
  if (!map.Has(PinMap::kClock) || !map.Has(PinMap::kDataOut) || !map.Has(PinMap::kDataIn))
    return "clock, data-out and data-in need a pin each";
  // An output may share no pin with another output; data-in may share the
  // data-out pin only as one open-drain wire (GPIO).
  for (int a = 0; a < PinMap::kRoles; ++a)
    for (int b = a + 1; b < PinMap::kRoles; ++b) {
      if (map.pin[a] < 0 || map.pin[a] != map.pin[b]) continue;
      if (a == PinMap::kDataOut && b == PinMap::kDataIn && !ftdiNames) continue;
      return std::string(kRoleWords[a]) + " and " + kRoleWords[b] + " on the same pin";
    }
  *out = map;
  return {};
}

std::string PinMapText(const PinMap& map, bool ftdiNames) {
  std::string t;
  for (int r = 0; r < PinMap::kRoles; ++r) {
    if (map.pin[r] < 0) continue;
    if (!t.empty()) t += ' ';
    t += kRoleWords[r];
    t += '=';
    if (map.inverted[r]) t += '!';
    t += ftdiNames ? "D" + std::to_string(map.pin[r]) : std::to_string(map.pin[r]);
  }
  return t;
}

PinMap DefaultFtdiPinMap() {
  PinMap m;
  m.pin[PinMap::kClock] = 0;    // TXD
  m.pin[PinMap::kDataOut] = 2;  // RTS
  m.pin[PinMap::kDataIn] = 3;   // CTS
  // DTR, low for the engines' held reset: an AVR's RESET and an SPI chip's
  // select are active low, an AT89S's RST is held high the same way.
  m.pin[PinMap::kReset] = 4;
  m.inverted[PinMap::kReset] = true;
  return m;
}

std::string ParseFtdiSelector(const std::string& text, FtdiSelector* out) {
  FtdiSelector s;
  if (text.empty()) {
    *out = s;
    return {};
  }
  if (text.rfind("serial:", 0) == 0) {
    s.serial = text.substr(7);
    if (s.serial.empty() || s.serial.size() > 64) return "serial: needs the serial number";
  } else if (text.rfind("index:", 0) == 0) {
    const long n = Number(text.substr(6), 127);
    if (n < 0) return "index: needs a number 0..127";
    s.index = static_cast<int>(n);
  } else {
    const size_t c1 = text.find(':');
    if (c1 == std::string::npos) return "expected vendor:product, serial:<number> or index:<n>";
    const size_t c2 = text.find(':', c1 + 1);
    const long v = Hex16(text.substr(0, c1));
    const long p = Hex16(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
    if (v <= 0 || p <= 0) return "vendor and product are hexadecimal numbers 0001..FFFF";
    s.vendor = static_cast<int>(v);
    s.product = static_cast<int>(p);
    if (c2 != std::string::npos) {
      s.serial = text.substr(c2 + 1);
      if (s.serial.empty() || s.serial.size() > 64) return "the serial number after the second ':' is missing or too long";
    }
  }
  *out = s;
  return {};
}
