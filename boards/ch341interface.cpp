#include "boards/ch341interface.h"

#include "base/systemreason.h"
#include "ports/portfactory.h"
#include "ports/wait.h"

namespace {

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// SET's speed codes and the clocks they give.
struct I2CSpeed {
  uint32_t hz;
  uint8_t code;
};
constexpr I2CSpeed kI2CSpeeds[] = {{750000, 3}, {400000, 2}, {100000, 1}, {20000, 0}};

}  // namespace

int Ch341Interface::Send(const Ch341Packets& p, std::vector<uint8_t>* in) {
  if (int r = FlushLines()) return r;
  if (int r = device->Send(p, in)) {
    Fail(r);
    return r;
  }
  return 0;
}

void Ch341Interface::Fail(int code) {
  if (failed) return;
  // The first failure is the one the notice shows; what fails after it follows from it.
  failed = code;
  lostReason = "CH341Device=" + (which.empty() ? std::string("(first CH341A)") : which) + ": the board was unplugged or stopped answering in the middle of the job (" +
               device->LastError() + ")";
  SetSystemReasonText(lostReason);
}

std::string Ch341Interface::LastError() const {
  if (failed) return lostReason;
  return device ? device->LastError() : std::string();
}

// ---------------------------------------------------------------------------

Ch341Interface::~Ch341Interface() { ClosePort(); }

int Ch341Interface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;
  which = PortSetting("CH341Device");
  usb = &GetPortFactory().Ch341Usb(which);
  auto dev = std::make_unique<Ch341Device>(*usb);
  if (dev->Open(IsSimDevice(which) ? std::string() : which) != 0) {
    // The simulated board's own reason (a SimChip without a model) says more than libusb's code.
    if (IsSimDevice(which) && !LastSystemReason().empty()) return RefusePort(LastSystemReason());
    return RefusePort(dev->LastError());
  }
  device = std::move(dev);
  queue.Attach(device.get());
  answers.Clear();
  failed = 0;
  // Nothing selected: the select pin at its inactive level.
  const uint8_t select = Mask(PinMap::kReset);
  uio.Drive(static_cast<uint8_t>(wiring.lines.inverted[PinMap::kReset] ? kIdlePins | select : kIdlePins & ~select));
  queue.Put(kI2CStream, {static_cast<uint8_t>(kI2CSet | 1)});   // 100 kHz until the engine asks
  if (FlushLines() != 0) {
    const std::string why = device->LastError();
    queue.Attach(nullptr);
    device.reset();
    return RefusePort(why);
  }
  portNumber = port;
  return 0;
}

void Ch341Interface::ClosePort() {
  if (device) {
    // The target is let go: D0 high, and the pins inputs again.
    SetResetLine(0);
    uio.Release(kIdlePins);
    FlushLines();
    device->Close();
  }
  queue.Attach(nullptr);
  device.reset();
  portNumber = 0;
}

// ---------------------------------------------------------------------------
// I2C: every address and written byte goes out alone, so that its
// acknowledge comes back; reads take up to 32 bytes a command, the last
// byte read alone without acknowledge.

int Ch341Interface::RunI2C(std::vector<I2CMessage>& messages, bool stop) {
  if (!device) return E2ERR_BOARDNOTFOUND;
  if (failed) return failed;
  Ch341Packets p;
  struct Expect {
    int message;
    int index;   // -1 the address's acknowledge; >= 0 a data byte (its acknowledge when written)
  };
  std::vector<Expect> expect;
  auto add = [&](std::initializer_list<uint8_t> b, int answerBytes) {
    if (!p.Fits(static_cast<int>(b.size()), 1)) {
      if (!p.Empty()) p.Add({kI2CEnd});
      p.Begin(kI2CStream);
    }
    p.Add(b, answerBytes);
  };
  for (size_t m = 0; m < messages.size(); ++m) {
    const I2CMessage& msg = messages[m];
    if (!msg.continued) {
      add({kI2CStart}, 0);
      add({kI2COut, msg.address}, 1);
      expect.push_back({static_cast<int>(m), -1});
    }
    const int n = static_cast<int>(msg.data.size());
    if (!msg.Read()) {
      for (int i = 0; i < n; ++i) {
        add({kI2COut, msg.data[static_cast<size_t>(i)]}, 1);
        expect.push_back({static_cast<int>(m), i});
      }
      continue;
    }
    for (int i = 0; i < n;) {
      // Each read command starts a packet of its own. The last byte goes
      // alone, unacknowledged, unless more follow in a later transfer.
      const int k = std::min(kMaxIn, msg.ackLast ? n - i : n - 1 - i);
      if (!p.Empty() && p.Fits(0, 0)) p.Add({kI2CEnd});
      p.Begin(kI2CStream);
      if (k > 0) {
        p.Add({static_cast<uint8_t>(kI2CIn | k)}, k);
      } else {
        p.Add({kI2CIn}, 1);
      }
      for (int j = 0; j < std::max(k, 1); ++j) expect.push_back({static_cast<int>(m), i + j});
      i += std::max(k, 1);
    }
  }
  if (stop) add({kI2CStop}, 0);
  if (p.Empty()) return 0;
  p.Add({kI2CEnd});
  std::vector<uint8_t> in;
  if (int r = Send(p, &in)) return r;
  int result = 0;
  for (size_t i = 0; i < expect.size() && i < in.size(); ++i) {
    const Expect& e = expect[i];
    I2CMessage& msg = messages[static_cast<size_t>(e.message)];
    const bool ack = (in[i] & 0x80) == 0;
    if (e.index < 0) {
      if (!ack && !result) result = E2ERR_DEVICEMISSING;
    } else if (msg.Read()) {
      msg.data[static_cast<size_t>(e.index)] = in[i];
    } else if (!ack && !result) {
      result = E2ERR_NOACK;
    }
  }
  return result;
}

void Ch341Interface::SetI2CClockHz(uint32_t hz) {
  if (!device) return;
  uint8_t code = 0;
  for (const I2CSpeed& s : kI2CSpeeds)
    if (hz >= s.hz) {
      code = s.code;
      break;
    }
  queue.Put(kI2CStream, {static_cast<uint8_t>(kI2CSet | code)});
  FlushLines();
}

// ---------------------------------------------------------------------------
// SPI bytes, and the pins, waits and samples of the UIO transport, queued in order.

void Ch341Interface::SetClockHz(uint32_t) {}

void Ch341Interface::SetRole(int role, int v) {
  if (!device) return;
  const bool high = (v != 0) != wiring.lines.inverted[role];
  const uint8_t mask = Mask(role);
  uio.Set(static_cast<uint8_t>(high ? uio.Pins() | mask : uio.Pins() & ~mask));
}

void Ch341Interface::SetResetLine(int v) { SetRole(PinMap::kReset, Apply(v, kResetInverted)); }
void Ch341Interface::SetClockLine(int v) { SetRole(PinMap::kClock, Apply(v, kClockInverted)); }
void Ch341Interface::SetDataLine(int v) { SetRole(PinMap::kDataOut, Apply(v, kDataOutInverted)); }

LineSample Ch341Interface::SampleDataLine() {
  if (!device) return {E2ERR_BOARDNOTFOUND, -1};
  if (!wiring.lines.Has(PinMap::kDataIn)) return {NoLines(), -1};
  const int64_t slot = NextSlot();
  uio.Sample();
  return {0, slot};
}

int Ch341Interface::SampleValue(const LineSample& s) {
  if (s.slot < 0) return s.value;
  const int pinsRead = Raw(s.slot);
  if (pinsRead < 0) return pinsRead;
  const bool level = (pinsRead & Mask(PinMap::kDataIn)) != 0;
  return Apply(level != wiring.lines.inverted[PinMap::kDataIn], kDataInInverted);
}

// Bits go LSB first on the wire: each byte is reversed both ways.
int64_t Ch341Interface::QueueByte(uint8_t out) {
  const int64_t slot = NextSlot();
  queue.Put(kSpiStream, {Reversed(out)}, 1);
  return slot;
}

int Ch341Interface::Answer(int64_t slot) {
  const int b = Raw(slot);
  return b < 0 ? b : Reversed(static_cast<uint8_t>(b));
}

int Ch341Interface::Raw(int64_t slot) {
  if (slot >= answers.End()) FlushLines();
  return failed ? failed : answers.At(slot);
}

int Ch341Interface::FlushLines() {
  if (!device) return failed ? failed : E2ERR_BOARDNOTFOUND;
  if (failed) {
    queue.Drop();
    return failed;
  }
  std::vector<uint8_t> in;
  const int r = queue.Flush(&in);
  answers.Append(in);
  if (r) Fail(r);
  return failed;
}

void Ch341Interface::HoldMicroseconds(long us) {
  if (!device) {
    Wait::DelayMicroseconds(us);
    return;
  }
  if (us <= 0 || failed) return;   // after a failure nothing is waited for
  if (us <= kQueuedWaitUs) {
    // A short wait is the chip's own, inside the UIO stream.
    uio.Wait(us);
    return;
  }
  FlushLines();
  usb->Sleep(us);
}

void Ch341Interface::HoldMilliseconds(long ms) { HoldMicroseconds(ms * 1000); }
