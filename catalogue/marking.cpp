#include "catalogue/marking.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "catalogue/catalogue.h"

namespace {

using Types = std::vector<int32_t>;

// Every offered type whose catalogue name is this text, ignoring case.
Types NamedTypes(const std::string& name) {
  Types found;
  for (const DeviceEntry& e : DeviceCatalogue())
    if (e.listing != Listing::kUnlisted && strcasecmp(e.name, name.c_str()) == 0) found.push_back(e.type);
  return found;
}

Types NamedTypes(std::initializer_list<const char*> names) {
  Types found;
  for (const char* n : names)
    for (int32_t t : NamedTypes(n)) found.push_back(t);
  return found;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// A part number read from the left: letters, then digits, then the rest.
struct Pieces {
  std::string letters, digits, rest;
};

Pieces Split(const std::string& s) {
  Pieces p;
  size_t i = 0;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) p.letters += s[i++];
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) p.digits += s[i++];
  p.rest = s.substr(i);
  return p;
}

// AVR and AT89S: the speed grade, package and temperature follow a dash;
// only the low-voltage and revision letters the programming does not see
// may follow the number. A P (picoPower) part has another signature.
Types Microcontroller(const std::string& core) {
  struct Series {
    const char* marked;
    const char* named;
    std::initializer_list<const char*> suffixes;
  };
  static const Series kSeries[] = {
      {"ATMEGA", "ATMEGA", {"", "L", "V", "A"}},
      {"ATTINY", "ATTINY", {"", "L", "V", "A"}},
      {"AT90LS", "AT90S", {""}},
      {"AT90S", "AT90S", {""}},
      {"AT90C", "AT90C", {""}},
      {"AT89LS", "AT89S", {""}},
      {"AT89S", "AT89S", {""}},
  };
  for (const Series& s : kSeries) {
    if (!StartsWith(core, s.marked)) continue;
    const Pieces p = Split(core.substr(std::string(s.marked).size()));
    if (!p.letters.empty() || p.digits.empty() || !OneOf(p.rest, s.suffixes)) return {};
    return NamedTypes(s.named + p.digits);
  }
  return {};
}

// PIC16 and PIC12: an L after the series is the low-voltage part; the
// 16C83/16F83 and 16C84/16F84 are catalogued together as 16X8x; the
// catalogue writes the PIC12CE518/519 as 12E518/519.
Types Pic(const std::string& core) {
  if (core.size() < 6) return {};
  std::string series = core.substr(3, 2);
  if (series != "16" && series != "12") return {};
  std::string rest = core.substr(5);
  if (StartsWith(rest, "L")) rest = rest.substr(1);
  const Pieces p = Split(rest);
  if (p.digits.empty() || !OneOf(p.letters, {"F", "C", "CE", "CR", "E"}) || !OneOf(p.rest, {"", "A"}))
    return {};
  if (series == "16" && (p.digits == "83" || p.digits == "84") && p.rest.empty() && p.letters != "CE")
    return NamedTypes("PIC16X" + p.digits);
  if (series == "12" && p.letters == "CE" && (p.digits == "518" || p.digits == "519"))
    return NamedTypes("PIC12E" + p.digits + p.rest);
  return NamedTypes("PIC" + series + p.letters + p.digits + p.rest);
}

// A 93x46A is organised in bytes, a 93x46B in words; without a letter
// (or with an ORG pin) the chip serves both.
Types Microwire(const std::string& number, const std::string& after, bool plainMarking) {
  Types both = NamedTypes("93" + number);
  if (!plainMarking || both.size() < 2 || after.empty()) return both;
  auto keep = [&](int family) {
    Types one;
    for (int32_t t : both)
      if (GetFamily(t) == family) one.push_back(t);
    return one;
  };
  if (after[0] == 'A') return keep(kFamilyAt93cxx8);
  if (after[0] == 'B') return keep(kFamilyAt93cxx);
  return both;
}

// Serial EEPROMs: a maker's prefix, the series (24 I2C, 93 Microwire, 25
// and 95 SPI), the technology letters, the size number, and letters for
// revision and package. Other letters after the series mark other kinds of
// chip (25Q flash, 24M one-megabit parts) and match nothing.
Types SerialEeprom(const std::string& core) {
  if (StartsWith(core, "AT17")) {
    const Pieces p = Split(core.substr(4));
    if (!OneOf(p.letters, {"", "C", "LV"}) || p.digits.empty()) return {};
    if (!p.rest.empty() && !std::isalpha(static_cast<unsigned char>(p.rest[0]))) return {};
    return NamedTypes("AT17" + p.digits);
  }
  for (const char* maker : {"CAT", "AT", "ST", "BR", "FM", "HT", "NM", "IS", "M", ""}) {
    if (!StartsWith(core, maker)) continue;
    const std::string body = core.substr(std::string(maker).size());
    const std::string series = body.substr(0, 2);
    const Pieces p = Split(body.size() > 2 ? body.substr(2) : std::string());
    if (p.digits.empty()) continue;
    if (series == "24" && OneOf(p.letters, {"", "C", "LC", "AA", "FC", "WC", "CS", "L", "W"})) {
      if (p.digits == "01") return NamedTypes({"2401-A", "2401-B"});
      if (p.digits == "64" || p.digits == "65") return NamedTypes("2464/2465");
      return NamedTypes("24" + p.digits);
    }
    if (series == "93" && OneOf(p.letters, {"", "C", "LC", "AA", "CS", "LCS"}))
      return Microwire(p.digits, p.rest, *maker == '\0');
    if ((series == "25" || series == "95") && OneOf(p.letters, {"", "C", "LC", "AA", "HP", "W"})) {
      if (p.digits == "640" || p.digits == "64") return NamedTypes("2564X/95640");
      return NamedTypes("25" + p.digits);
    }
  }
  return {};
}

// Parts that carry their catalogue name with a package or revision letter.
Types NamedWithLetters(const std::string& core) {
  for (const char* prefix : {"SDE", "MDA", "NVM", "X24", "S24"}) {
    if (!StartsWith(core, prefix)) continue;
    std::string name = core;
    while (!name.empty() && std::isalpha(static_cast<unsigned char>(name.back()))) name.pop_back();
    return NamedTypes(name);
  }
  return {};
}

// SPI flash: the catalogue name followed by the maker's letters for
// revision, package and temperature (W25Q64FVSIG, MX25L12835FM2I, GD25Q64CSIG);
// Winbond prints its parts without the W.
Types SpiFlash(const std::string& core) {
  const std::string marked = StartsWith(core, "25Q") ? "W" + core : core;
  const DeviceEntry* best = nullptr;
  size_t bestLength = 0;
  for (const DeviceEntry& e : DeviceCatalogue()) {
    if (GetFamily(e.type) != kFamilySpiFlash || e.listing == Listing::kUnlisted) continue;
    const size_t n = std::string(e.name).size();
    if (n <= bestLength || !StartsWith(marked, e.name)) continue;
    // Digits that go on name a larger part.
    if (n < marked.size() && std::isdigit(static_cast<unsigned char>(marked[n]))) continue;
    best = &e;
    bestLength = n;
  }
  return best ? Types{best->type} : Types{};
}

}  // namespace

std::string NormalisedMarking(const std::string& marking) {
  std::string text;
  for (char c : marking)
    if (!std::isspace(static_cast<unsigned char>(c))) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<int32_t> TypesForMarking(const std::string& marking) {
  const std::string text = NormalisedMarking(marking);
  if (text.empty()) return {};
  if (Types exact = NamedTypes(text); !exact.empty()) return exact;

  // Speed, package and temperature follow a dash or a slash.
  const std::string core = text.substr(0, text.find_first_of("-/"));
  if (core.empty()) return {};
  if (Types exact = NamedTypes(core); !exact.empty()) return exact;
  if (StartsWith(core, "PIC")) return Pic(core);
  if (StartsWith(core, "ATMEGA") || StartsWith(core, "ATTINY") || StartsWith(core, "AT90") ||
      StartsWith(core, "AT89"))
    return Microcontroller(core);
  if (Types named = NamedWithLetters(core); !named.empty()) return named;
  if (Types flash = SpiFlash(core); !flash.empty()) return flash;
  return SerialEeprom(core);
}
