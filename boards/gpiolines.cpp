#include "boards/gpiolines.h"

#include <vector>

#include "base/errors.h"
#include "base/systemreason.h"
#include "boards/transportsettings.h"
#include "ports/portfactory.h"

GpioLines::~GpioLines() { Close(); }

int GpioLines::Open(const BoardRow* fixed, BoardRow* row) {
  GpioSettings set;
  if (std::string e = ReadGpioSettings(fixed, &set); !e.empty()) return RefusePort(e);
  const PinMap& map = set.row.lines;
  const bool shared = map.pin[PinMap::kDataOut] == map.pin[PinMap::kDataIn];
  auto dev = GetPortFactory().MakeGpioChip(set.device, map, set.bias);
  if (!dev) return E2ERR_PORTNOTAVAILABLE;
  device = set.device;
  if (int r = dev->Open(device); r != 0) {
    SetSystemReason("GPIODevice=" + device, r);
    if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    return E2ERR_PORTNOTAVAILABLE;
  }
  // One request for every wired line; a line shared by data-out and
  // data-in is requested once.
  std::vector<int> offsets;
  int idx[PinMap::kRoles] = {-1, -1, -1, -1, -1, -1, -1};
  for (int r = 0; r < PinMap::kRoles; ++r) {
    if (map.pin[r] < 0) continue;
    if (map.pin[r] >= dev->LineCount()) {
      dev->Close();
      return RefusePort((fixed ? std::string("the board's ") : "GPIOPins=" + set.pinText + ": ") + PinRoleWord(r) + "=" +
                        std::to_string(map.pin[r]) + ": " + device + " has lines 0.." +
                        std::to_string(dev->LineCount() - 1));
    }
    for (size_t i = 0; i < offsets.size(); ++i)
      if (offsets[i] == map.pin[r]) idx[r] = static_cast<int>(i);
    if (idx[r] < 0) {
      idx[r] = static_cast<int>(offsets.size());
      offsets.push_back(map.pin[r]);
    }
  }
  // Lines start low, reset and supply off, as the serial boards start.
  uint64_t out = 0, level = 0;
  for (int r : {PinMap::kClock, PinMap::kDataOut, PinMap::kReset, PinMap::kPower, PinMap::kTestOut}) {
    if (idx[r] < 0) continue;
    // A shared data line is open drain: a high level there is the line let go, never driven.
    if (shared && r == PinMap::kDataOut && map.inverted[r]) continue;
    out |= uint64_t{1} << idx[r];
    if (map.inverted[r]) level |= uint64_t{1} << idx[r];
  }
  if (int r = dev->Request(offsets, out, level, set.bias); r != 0) {
    SetSystemReason("GPIODevice=" + device, r);
    if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    dev->Close();
    return E2ERR_PORTNOTAVAILABLE;
  }
  chip = std::move(dev);
  *row = set.row;
  for (int r = 0; r < PinMap::kRoles; ++r) index[r] = idx[r];
  outputs = out;
  values = level;
  openDrain = shared;
  failed = 0;
  return 0;
}

void GpioLines::Close() {
  if (!chip) return;
  chip->Close();
  chip.reset();
}

void GpioLines::Note(int r) {
  if (r >= 0 || failed) return;
  failed = E2ERR_PORTNOTAVAILABLE;
  const std::string detail = chip ? chip->LastError() : std::string();
  SetSystemReasonText("GPIODevice=" + device + ": the GPIO chip went away or stopped answering in the middle of the job" +
                      (detail.empty() ? std::string() : " (" + detail + ")"));
}

uint64_t GpioLines::WithPin(uint64_t v, int role, bool high) const {
  const uint64_t bit = uint64_t{1} << index[role];
  return high ? v | bit : v & ~bit;
}

void GpioLines::Drive(int role, bool high) {
  if (!chip || index[role] < 0) return;
  const uint64_t bit = uint64_t{1} << index[role];
  if (role == PinMap::kDataOut && openDrain) {
    // Open drain: high is the line let go, low is driven.
    const uint64_t newOutputs = high ? outputs & ~bit : outputs | bit;
    if (newOutputs == outputs) return;
    outputs = newOutputs;
    values &= ~bit;
    Note(chip->SetDirections(outputs, values));
    return;
  }
  const uint64_t newValues = WithPin(values, role, high);
  if (newValues == values) return;
  values = newValues;
  Note(chip->SetValues(values, bit));
}

void GpioLines::DriveClockData(bool clockHigh, bool dataHigh) {
  if (!chip || openDrain || index[PinMap::kClock] < 0 || index[PinMap::kDataOut] < 0) {
    Drive(PinMap::kClock, clockHigh);
    Drive(PinMap::kDataOut, dataHigh);
    return;
  }
  const uint64_t next = WithPin(WithPin(values, PinMap::kClock, clockHigh), PinMap::kDataOut, dataHigh);
  if (next == values) return;
  const uint64_t mask = (uint64_t{1} << index[PinMap::kClock]) | (uint64_t{1} << index[PinMap::kDataOut]);
  values = next;
  Note(chip->SetValues(values, mask));
}

LineSample GpioLines::Sample(int role) {
  if (!chip) return {E2ERR_BOARDNOTFOUND, -1};
  if (failed) return {failed, -1};
  const uint64_t bit = uint64_t{1} << index[role];
  uint64_t bits = 0;
  if (int r = chip->GetValues(bit, &bits); r != 0) {
    Note(r);
    return {failed, -1};
  }
  return {(bits & bit) != 0 ? 1 : 0, -1};
}

void GpioLines::HoldMicroseconds(long us) {
  if (chip && us > 0) chip->Idle(us);
}

void GpioLines::HoldMilliseconds(long ms) {
  if (chip && ms > 0) chip->Idle(ms * 1000);
}
