#include "boards/ftdilines.h"

#include <cerrno>

#include "base/errors.h"
#include "base/systemreason.h"
#include "boards/transportsettings.h"
#include "ports/portfactory.h"

namespace {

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

FtdiLines::~FtdiLines() { Close(); }

int FtdiLines::Open(const BoardRow* fixed, BoardRow* row) {
  FtdiSettings set;
  if (std::string e = ReadFtdiSettings(fixed, &set); !e.empty()) return RefusePort(e);
  const std::string& deviceText = set.device;
  const PinMap& map = set.row.lines;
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
  *row = set.row;
  pins = map;
  periodNs = period;
  device = std::move(dev);
  FtdiDevice* d = device.get();
  // Lines start low, reset and supply off, as the serial boards start.
  uint8_t idle = 0;
  for (int r = 0; r < PinMap::kRoles; ++r)
    if (pins.Has(static_cast<PinMap::Role>(r)) && pins.inverted[r]) idle |= static_cast<uint8_t>(1u << pins.pin[r]);
  // The batch starts with the device: both count the bytes sent from here.
  if (d->LeadBytes() > 0) {
    batch.Reset(
        idle, periodNs, d->ChunkBytes(),
        [this, d](const uint8_t* out, uint8_t* in, int n) {
          const int r = d->Post(out, in, n);
          return r < 0 ? Lost(d->LastError()) : r;
        },
        [this, d](int64_t count) {
          const int r = d->AwaitSamples(count);
          return r < 0 ? Lost(d->LastError()) : r;
        });
  } else {
    batch.Reset(idle, periodNs, d->ChunkBytes(), [this, d](const uint8_t* out, uint8_t* in, int n) {
      const int r = d->Transfer(out, in, n);
      return r < 0 ? Lost(d->LastError()) : r;
    });
  }
  batch.Hold(1);
  return 0;
}

int FtdiLines::Lost(const std::string& detail) {
  if (!lost) {
    // The first failure is the one the notice shows; what fails after it follows from it.
    lost = E2ERR_PORTNOTAVAILABLE;
    SetSystemReasonText(label + ": the device was unplugged or stopped answering in the middle of the job" +
                        (detail.empty() ? std::string() : " (" + detail + ")"));
  }
  return lost;
}

void FtdiLines::Close() {
  if (!device) return;
  batch.Flush();
  device->Close();
  device.reset();
}

uint8_t FtdiLines::WithPin(uint8_t s, int role, bool high) const {
  if (pins.pin[role] < 0) return s;
  const uint8_t bit = static_cast<uint8_t>(1u << pins.pin[role]);
  return high ? (s | bit) : (s & ~bit);
}

void FtdiLines::Drive(int role, bool high) {
  if (device) batch.Set(WithPin(batch.State(), role, high));
}

void FtdiLines::DriveClockData(bool clockHigh, bool dataHigh) {
  if (device) batch.Set(WithPin(WithPin(batch.State(), PinMap::kClock, clockHigh), PinMap::kDataOut, dataHigh));
}

LineSample FtdiLines::Sample(int) {
  if (!device) return {E2ERR_BOARDNOTFOUND, -1};
  return {0, batch.Sample()};
}

int FtdiLines::Level(const LineSample& s, int role) {
  if (s.slot < 0) return s.value;
  if (!device) return E2ERR_BOARDNOTFOUND;
  const int byte = batch.Value(s.slot);
  if (byte < 0) return byte;
  return (byte >> pins.pin[role]) & 1;
}

bool FtdiLines::WantsLead(const LineSample& awaited) const {
  if (!device || awaited.slot < 0) return false;
  const int64_t behind = batch.Sent() + batch.InFlight() + batch.Queued() - awaited.slot;
  return behind < device->LeadBytes();
}

void FtdiLines::HoldMicroseconds(long us) {
  if (!device || us <= 0) return;
  if (us < kHostHoldUs) {
    batch.Hold(us);
    return;
  }
  // A device that failed is not waited on; its error stays with the batch.
  if (batch.Flush() == 0) device->Idle(us);
}

void FtdiLines::HoldMilliseconds(long ms) {
  if (!device || ms <= 0) return;
  if (batch.Flush() == 0) device->Idle(ms * 1000);
}
