#include "boards/gpiointerface.h"

#include "boards/transportsettings.h"

#include "base/systemreason.h"
#include "ports/portfactory.h"
#include "ports/wait.h"

namespace {

constexpr long kTestSettleUs = 10;

}  // namespace

GpioInterface::~GpioInterface() { ClosePort(); }

int GpioInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;

  GpioSettings set;
  if (std::string e = ReadGpioSettings(&set); !e.empty()) return RefusePort(e);
  const std::string& device = set.device;
  const std::string& pinText = set.pinText;
  const PinMap& map = set.pins;
  const GpioBias bias = set.bias;
  const bool shared = map.pin[PinMap::kDataOut] == map.pin[PinMap::kDataIn];
  auto dev = GetPortFactory().MakeGpioChip(device, map, bias);
  if (!dev) return E2ERR_PORTNOTAVAILABLE;
  this->device = device;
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
      return RefusePort("GPIOPins=" + pinText + ": " + PinRoleWord(r) + "=" + std::to_string(map.pin[r]) + ": " + device +
                    " has lines 0.." + std::to_string(dev->LineCount() - 1));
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
  if (int r = dev->Request(offsets, out, level, bias); r != 0) {
    SetSystemReason("GPIODevice=" + device, r);
    if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    dev->Close();
    return E2ERR_PORTNOTAVAILABLE;
  }
  chip = std::move(dev);
  pins = map;
  for (int r = 0; r < PinMap::kRoles; ++r) index[r] = idx[r];
  outputs = out;
  values = level;
  openDrain = shared;
  failed = 0;
  portNumber = port;
  return 0;
}

void GpioInterface::ClosePort() {
  if (!chip) {
    portNumber = 0;
    return;
  }
  SetTargetPower(0);
  chip->Close();
  chip.reset();
  portNumber = 0;
}

void GpioInterface::Note(int r) {
  if (r >= 0 || failed) return;
  failed = E2ERR_PORTNOTAVAILABLE;
  const std::string detail = chip ? chip->LastError() : std::string();
  SetSystemReasonText("GPIODevice=" + device + ": the GPIO chip went away or stopped answering in the middle of the job" +
                      (detail.empty() ? std::string() : " (" + detail + ")"));
}

uint64_t GpioInterface::WithPin(uint64_t v, int role, int level) const {
  const uint64_t bit = uint64_t{1} << index[role];
  return (level != 0) != pins.inverted[role] ? v | bit : v & ~bit;
}

void GpioInterface::SetPin(int role, int level) {
  if (!chip || index[role] < 0) return;
  const uint64_t bit = uint64_t{1} << index[role];
  const bool high = (level != 0) != pins.inverted[role];
  if (role == PinMap::kDataOut && openDrain) {
    // Open drain: high is the line let go, low is driven.
    const uint64_t newOutputs = high ? outputs & ~bit : outputs | bit;
    if (newOutputs == outputs) return;
    outputs = newOutputs;
    values &= ~bit;
    Note(chip->SetDirections(outputs, values));
    return;
  }
  const uint64_t newValues = WithPin(values, role, level);
  if (newValues == values) return;
  values = newValues;
  Note(chip->SetValues(values, bit));
}

void GpioInterface::SetClockDataLines(int clock, int data) {
  if (!chip || openDrain || index[PinMap::kClock] < 0 || index[PinMap::kDataOut] < 0) {
    BusInterface::SetClockDataLines(clock, data);
    return;
  }
  const uint64_t next = WithPin(WithPin(values, PinMap::kClock, Apply(clock, kClockInverted)), PinMap::kDataOut,
                                Apply(data, kDataOutInverted));
  if (next == values) return;
  const uint64_t mask = (uint64_t{1} << index[PinMap::kClock]) | (uint64_t{1} << index[PinMap::kDataOut]);
  values = next;
  Note(chip->SetValues(values, mask));
}

int GpioInterface::SetTargetPower(int on) {
  if (!chip) return 0;
  if (!on) DropLines();
  SetPin(PinMap::kPower, on);
  return failed;
}

void GpioInterface::SetResetLine(int v) { SetPin(PinMap::kReset, Apply(v, kResetInverted)); }
void GpioInterface::SetDataLine(int v) { SetPin(PinMap::kDataOut, Apply(v, kDataOutInverted)); }
void GpioInterface::SetClockLine(int v) { SetPin(PinMap::kClock, Apply(v, kClockInverted)); }

int GpioInterface::ReadDataLine() {
  if (!chip) return E2ERR_BOARDNOTFOUND;
  const uint64_t bit = uint64_t{1} << index[PinMap::kDataIn];
  uint64_t bits = 0;
  if (failed) return failed;
  if (int r = chip->GetValues(bit, &bits); r != 0) {
    Note(r);
    return failed;
  }
  const int level = ((bits & bit) != 0) != pins.inverted[PinMap::kDataIn] ? 1 : 0;
  return Apply(level, kDataInInverted);
}

void GpioInterface::HoldMicroseconds(long us) {
  if (!chip) {
    Wait::DelayMicroseconds(us);
    return;
  }
  if (us > 0) chip->Idle(us);
}

void GpioInterface::HoldMilliseconds(long ms) {
  if (!chip) {
    Wait::DelayMilliseconds(ms);
    return;
  }
  if (ms > 0) chip->Idle(ms * 1000);
}

int GpioInterface::ReleaseClockData() {
  if (!chip) return 0;
  DriveClockDataTogether(1);
  return failed;
}

void GpioInterface::LowerClockData() {
  if (chip) DriveClockDataTogether(0);
}

int GpioInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    if (index[PinMap::kTestOut] < 0 || index[PinMap::kTestIn] < 0) {
      // Nothing on this wiring can be read back without a chip.
      SetSystemReasonText("cannot test this wiring: GPIOPins has no test-out / test-in loop");
      result = E2ERR_NOTSUPPORTED;
    } else {
      const uint64_t in = uint64_t{1} << index[PinMap::kTestIn];
      result = LoopFollows([this, in](int level) {
        SetPin(PinMap::kTestOut, level);
        chip->Idle(kTestSettleUs);
        uint64_t bits = 0;
        if (chip->GetValues(in, &bits) != 0 || failed) return E2ERR_PORTNOTAVAILABLE;
        return ((bits & in) != 0) != pins.inverted[PinMap::kTestIn] ? 1 : 0;
      });
      SetPin(PinMap::kTestOut, 0);
    }
    SetTargetPower(0);
  }
  EndPortTest();
  return result;
}
