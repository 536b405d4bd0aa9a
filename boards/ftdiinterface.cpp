#include "boards/ftdiinterface.h"

#include "boards/transportsettings.h"

#include <cerrno>

#include "ports/wait.h"
#include "base/errors.h"
#include "ports/portfactory.h"
#include "base/systemreason.h"

namespace {

constexpr long kLoopSettleUs = 1000;   // the cable's transceivers and the board's loop

// Why a device would not open, in the user's terms; empty for another reason.
std::string OpenFailure(int code) {
  switch (code) {
    case -ENODEV:
      return "no such FTDI device is plugged in";
    case -EBUSY:
      return "the device is busy: another program, or the kernel's ftdi_sio driver, holds it";
    case -EACCES:
      return "no permission to open the USB device: join the plugdev group (sudo usermod -aG plugdev $USER, "
             "then log in again) and install the udev rules 60-korvane.rules (sudo udevadm control --reload, "
             "then replug the device)";
    default:
      return {};
  }
}

}  // namespace

PinMap CablePinMap(const ModemBoardRow& board) {
  // FT232R: D0 TXD, D2 RTS#, D3 CTS#, D4 DTR#, D5 DSR#; the transceiver
  // turns each asserted line into a low pin.
  auto pinOf = [](int line) {
    switch (line) {
      case kLineRts: return 2;
      case kLineCts: return 3;
      case kLineDtr: return 4;
      case kLineDsr: return 5;
      default: return -1;
    }
  };
  PinMap m;
  auto put = [&](PinMap::Role role, const ModemPin& p) {
    m.pin[role] = pinOf(p.line);
    m.inverted[role] = !p.inverted;
  };
  put(PinMap::kClock, board.clock);
  put(PinMap::kDataOut, board.dataOut);
  put(PinMap::kDataIn, board.dataIn);
  put(PinMap::kTestOut, board.loopOut);
  put(PinMap::kTestIn, board.loopIn);
  for (PinMap::Role role : {PinMap::kReset, PinMap::kPower}) {
    m.pin[role] = 0;
    m.inverted[role] = true;
  }
  return m;
}

FtdiInterface::~FtdiInterface() { ClosePort(); }

int FtdiInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;

  FtdiSettings set;
  if (std::string e = ReadFtdiSettings(cable, &set); !e.empty()) return RefusePort(e);
  const std::string& deviceText = set.device;
  const PinMap& map = set.pins;
  auto dev = GetPortFactory().MakeFtdiDevice(deviceText, map);
  if (!dev) return E2ERR_PORTNOTAVAILABLE;
  label = "FTDIDevice=" + (deviceText.empty() ? std::string("(first FTDI device)") : deviceText);
  lost = 0;
  if (int r = dev->Open(set.which); r != 0) {
    if (std::string why = OpenFailure(r); !why.empty()) {
      SetSystemReasonText(label + ": " + why + (dev->LastError().empty() ? "" : " (" + dev->LastError() + ")"));
    } else {
      SetSystemReason(label, r);
      if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    }
    return E2ERR_PORTNOTAVAILABLE;
  }
  uint8_t outputs = 0;
  for (int r : {PinMap::kClock, PinMap::kDataOut, PinMap::kReset, PinMap::kPower, PinMap::kTestOut})
    if (map.Has(static_cast<PinMap::Role>(r))) outputs |= static_cast<uint8_t>(1u << map.pin[r]);
  if (int r = dev->SetSyncBitBang(outputs); r != 0) {
    SetSystemReasonText(dev->LastError().empty() ? "cannot enter synchronous bit-bang mode" : dev->LastError());
    dev->Close();
    return E2ERR_PORTNOTAVAILABLE;
  }
  const int64_t period = dev->SetByteRate(set.byteRate);
  if (period <= 0) {
    SetSystemReasonText("cannot set the bit-bang byte clock");
    dev->Close();
    return E2ERR_PORTNOTAVAILABLE;
  }
  pins = map;
  periodNs = period;
  device = std::move(dev);
  FtdiDevice* d = device.get();
  // Lines start low, reset and supply off, as the serial boards start.
  uint8_t idle = 0;
  for (int r = 0; r < PinMap::kRoles; ++r)
    if (pins.Has(static_cast<PinMap::Role>(r)) && pins.inverted[r]) idle |= static_cast<uint8_t>(1u << pins.pin[r]);
  batch.Reset(idle, periodNs, d->ChunkBytes(), [this, d](const uint8_t* out, uint8_t* in, int n) {
    const int r = d->Transfer(out, in, n);
    return r < 0 ? Lost(d->LastError()) : r;
  });
  batch.Hold(1);
  portNumber = port;
  if (FlushLines() != 0) {
    ClosePort();
    return E2ERR_PORTNOTAVAILABLE;
  }
  return 0;
}

int FtdiInterface::Lost(const std::string& detail) {
  if (!lost) {
    // The first failure is the one the notice shows; what fails after it follows from it.
    lost = E2ERR_PORTNOTAVAILABLE;
    SetSystemReasonText(label + ": the device was unplugged or stopped answering in the middle of the job" +
                        (detail.empty() ? std::string() : " (" + detail + ")"));
  }
  return lost;
}

void FtdiInterface::ClosePort() {
  if (!device) {
    portNumber = 0;
    return;
  }
  SetTargetPower(0);
  batch.Flush();
  device->Close();
  device.reset();
  portNumber = 0;
}

uint8_t FtdiInterface::WithPin(uint8_t s, int role, int level) const {
  if (pins.pin[role] < 0) return s;
  const uint8_t bit = static_cast<uint8_t>(1u << pins.pin[role]);
  const bool high = (level != 0) != pins.inverted[role];
  return high ? (s | bit) : (s & ~bit);
}

void FtdiInterface::SetPin(int role, int level) {
  if (device) batch.Set(WithPin(batch.State(), role, level));
}

int FtdiInterface::PinLevel(uint8_t byte, int role) const {
  const bool high = (byte >> pins.pin[role]) & 1;
  return high != pins.inverted[role] ? 1 : 0;
}

int FtdiInterface::SetTargetPower(int on) {
  if (!device) return 0;
  // The serial boards on the cable take their supply from the reset line, as on a serial port.
  if (cable) return SupplyFromResetLine(on);
  if (!on) DropLines();
  SetPin(PinMap::kPower, on);
  return 0;
}

// The bare pins drive the PIC data line as it is given; a board as its row says.
void FtdiInterface::SetPicDataLine(int v) { SetDataLine(cable && !cable->picDataAsGiven ? !v : v); }

void FtdiInterface::SetResetLine(int v) { SetPin(PinMap::kReset, Apply(v, kResetInverted)); }
void FtdiInterface::SetDataLine(int v) { SetPin(PinMap::kDataOut, Apply(v, kDataOutInverted)); }
void FtdiInterface::SetClockLine(int v) { SetPin(PinMap::kClock, Apply(v, kClockInverted)); }

void FtdiInterface::SetClockDataLines(int clock, int data) {
  if (!device) return;
  const uint8_t s = WithPin(batch.State(), PinMap::kClock, Apply(clock, kClockInverted));
  batch.Set(WithPin(s, PinMap::kDataOut, Apply(data, kDataOutInverted)));
}

LineSample FtdiInterface::SampleDataLine() {
  if (!device) return {E2ERR_BOARDNOTFOUND, -1};
  return {0, batch.Sample()};
}

int FtdiInterface::SampleValue(const LineSample& s) {
  if (s.slot < 0) return s.value;
  if (!device) return E2ERR_BOARDNOTFOUND;
  const int byte = batch.Value(s.slot);
  if (byte < 0) return byte;
  return Apply(PinLevel(static_cast<uint8_t>(byte), PinMap::kDataIn), kDataInInverted);
}

int FtdiInterface::ReadDataLine() { return SampleValue(SampleDataLine()); }

int FtdiInterface::FlushLines() {
  if (!device) return 0;
  return batch.Flush();
}

void FtdiInterface::HoldMicroseconds(long us) {
  if (!device) {
    Wait::DelayMicroseconds(us);
    return;
  }
  if (us <= 0) return;
  if (us < kHostHoldUs) {
    batch.Hold(us);
    return;
  }
  // A device that failed is not waited on; its error stays with the batch.
  if (batch.Flush() == 0) device->Idle(us);
}

void FtdiInterface::HoldMilliseconds(long ms) {
  if (!device) {
    Wait::DelayMilliseconds(ms);
    return;
  }
  if (ms <= 0) return;
  if (batch.Flush() == 0) device->Idle(ms * 1000);
}

int FtdiInterface::ReleaseClockData() {
  DriveClockDataTogether(1);
  return 0;
}
void FtdiInterface::LowerClockData() { DriveClockDataTogether(0); }

int FtdiInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    if (!pins.Has(PinMap::kTestOut) || !pins.Has(PinMap::kTestIn)) {
      // Nothing on this wiring can be read back without a chip.
      SetSystemReasonText("cannot test this wiring: FTDIPins has no test-out / test-in loop "
                          "(wire a spare output pin to a spare input pin and name them test-out and test-in)");
      result = E2ERR_NOTSUPPORTED;
    } else {
      // The loop is driven directly, whatever the polarity.
      result = LoopFollows([this](int level) {
        SetPin(PinMap::kTestOut, level);
        batch.Hold(cable ? kLoopSettleUs : 10);
        const int byte = batch.Value(batch.Sample());
        return byte < 0 ? byte : PinLevel(static_cast<uint8_t>(byte), PinMap::kTestIn);
      });
      SetPin(PinMap::kTestOut, 0);
    }
    SetTargetPower(0);
  }
  EndPortTest();
  return result;
}
