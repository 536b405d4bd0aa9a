#include "ui/chipsearch.h"

#include <algorithm>
#include <initializer_list>

#include "boards/businterface.h"
#include "catalogue/catalogue.h"
#include "catalogue/marking.h"
#include "ui/bittable.h"
#include "ui/menutable.h"

namespace {

// The lines each board brings out decide what it can program: I2C needs
// one data line read and driven (Serix, EasyI2C); the SPI-like buses need
// separate data in, data out and a reset or select line (Serix, AVR ISP,
// DT-006); a PIC needs the programming voltage switched on MCLR (Serix,
// JDM); the EasyI2C adapter has no reset line at all.
struct Reach {
  std::initializer_list<int> families;
  std::initializer_list<int> interfaces;
};
const Reach kReach[] = {
    {{kFamilyE24xx, kFamilyE24xx1, kFamilyE2401, kFamilyE24xx5, kFamilyE24xx2, kFamilyAt17xxx},
     {kSerixApi, kSerixIO, kEasyI2CApi, kEasyI2CIO, kCh341a, kI2cDev}},
    {{kFamilyAt93cxx, kFamilyAt93cxx8, kFamilyX2444},
     {kSerixApi, kSerixIO, kAvrIspApi, kAvrIspIO, kDt006Api, kDt006IO, kCh341a93xx}},
    {{kFamilyAt250xx, kFamilyAt25xxx, kFamilyAt90sxx, kFamilyAt89sxx, kFamilySpiFlash},
     {kSerixApi, kSerixIO, kAvrIspApi, kAvrIspIO, kDt006Api, kDt006IO, kCh341a, kSpiDev}},
    {{kFamilyPic16xx, kFamilyPic168xx, kFamilyPic125xx}, {kSerixApi, kSerixIO, kJdmApi}},
    {{kFamilySde2506, kFamilyNvm3060}, {kSerixApi, kSerixIO}},
};

const char* BoardName(int interfaceType) {
  switch (interfaceType) {
    case kSerixApi: case kSerixIO: return "Serix";
    case kEasyI2CApi: case kEasyI2CIO: return "EasyI2C";
    case kAvrIspApi: case kAvrIspIO: return "AVR ISP";
    case kDt006Api: case kDt006IO: return "DT-006";
    case kJdmApi: return "JDM";
    case kCh341a: return "CH341A";
    case kCh341a93xx: return "CH341A with the 93xx adapter";
    case kI2cDev: return "Linux I2C";
    case kSpiDev: return "Linux SPI";
    default: return nullptr;
  }
}

bool Contains(std::initializer_list<int> list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}


}  // namespace

std::string ChipChoiceLabel(int32_t type) {
  const char* name = GetTypeNameById(type);
  const DeviceFamily* family = FindDeviceFamily(GetFamily(type));
  std::string label = name ? name : "";
  if (family) label += std::string("  (") + family->menuGroup + ")";
  return label;
}

std::vector<ChipChoice> SearchChips(const std::string& text, size_t limit) {
  std::vector<ChipChoice> choices;
  auto add = [&](int32_t type) {
    if (choices.size() >= limit || !FindDeviceRowByType(type)) return;
    for (const ChipChoice& c : choices)
      if (c.type == type) return;
    choices.push_back({type, ChipChoiceLabel(type)});
  };
  for (int32_t type : TypesForMarking(text)) add(type);
  if (!choices.empty()) return choices;
  const std::string wanted = NormalisedMarking(text);
  if (wanted.empty()) return choices;
  for (const DeviceMenuRow& row : DeviceMenuTable())
    if (NormalisedMarking(DeviceEntryLabel(row)).find(wanted) != std::string::npos) add(row.type);
  return choices;
}

std::string InterfaceHint(int interfaceType, int32_t type) {
  // The bare pins of an FTDI or a GPIO chip are wired for the chip at hand;
  // a serial board on an FTDI cable reaches what it reaches on a serial port.
  if (interfaceType == kFtdiTtl || interfaceType == kLinuxGpio) return "";
  if (interfaceType == kFtdiSerix) interfaceType = kSerixApi;
  if (interfaceType == kFtdiJdm) interfaceType = kJdmApi;
  const int family = GetFamily(type);
  for (const Reach& r : kReach) {
    if (!Contains(r.families, family)) continue;
    if (Contains(r.interfaces, interfaceType)) return "";
    std::vector<std::string> boards;
    for (int i : r.interfaces)
      if (const char* b = BoardName(i); b && std::find(boards.begin(), boards.end(), b) == boards.end())
        boards.push_back(b);
    std::string list;
    for (size_t i = 0; i < boards.size(); ++i)
      list += (i == 0 ? "" : i + 1 == boards.size() ? " or " : ", ") + boards[i];
    const DeviceFamily* f = FindDeviceFamily(family);
    return std::string(f ? f->menuGroup : "This chip") + " needs a " + list + " board";
  }
  return "";
}

bool TypeHasBits(int32_t type) { return TypeHasBitBlocks(type) || FindBitRecord(type) != nullptr; }

bool TypeHasCalibration(int32_t type) {
  if (GetFamily(type) != kFamilyAt90sxx) return false;
  const DeviceEntry* e = FindDeviceEntry(type);
  return e == nullptr || e->oscCalibration;
}
