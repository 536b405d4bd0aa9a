#include "boards/ch341interface.h"

#include "base/systemreason.h"
#include "ports/portfactory.h"
#include "ports/wait.h"

namespace {

constexpr int kPacket = Ch341Device::kPacketBytes;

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

// ---------------------------------------------------------------------------
// Packets: each starts with its stream's command byte and holds 32 bytes.

void Ch341Interface::Packets::Begin(uint8_t stream) {
  if (!used.empty()) used.back() = static_cast<int>(bytes.size() % kPacket ? bytes.size() % kPacket : kPacket);
  if (bytes.size() % kPacket) bytes.resize((bytes.size() / kPacket + 1) * kPacket, 0x00);
  bytes.push_back(stream);
  answers.push_back(0);
  used.push_back(0);
  streams.push_back(stream);
}

bool Ch341Interface::Packets::Fits(int n, int endBytes) const {
  const int used = static_cast<int>(bytes.size() % kPacket);
  return used != 0 && used + n + endBytes <= kPacket;
}

void Ch341Interface::Packets::Add(std::initializer_list<uint8_t> b, int answerBytes) {
  bytes.insert(bytes.end(), b);
  answers.back() += answerBytes;
}

int Ch341Interface::Send(const Packets& p, std::vector<uint8_t>* in) {
  const int count = static_cast<int>(p.answers.size());
  auto used = [&](int i) {
    return i + 1 == count ? static_cast<int>(p.bytes.size()) - i * kPacket : p.used[static_cast<size_t>(i)];
  };
  for (int first = 0, last = 0; first < count; first = last) {
    // Up to kPacketsPerTransfer packets; a short SPI packet is the last of its transfer.
    last = first + 1;
    while (last < count && last - first < kPacketsPerTransfer &&
           !(p.streams[static_cast<size_t>(last - 1)] == kSpiStream && used(last - 1) < kPacket))
      ++last;
    const size_t from = static_cast<size_t>(first) * kPacket;
    const size_t to = static_cast<size_t>(last - 1) * kPacket + static_cast<size_t>(used(last - 1));
    int expect = 0;
    for (int i = first; i < last; ++i) expect += p.answers[static_cast<size_t>(i)];
    std::vector<uint8_t> got(static_cast<size_t>(expect));
    ++transfers;
    if (int r = device->Transfer(p.bytes.data() + from, static_cast<int>(to - from), got.data(), expect)) {
      Fail(r);
      return r;
    }
    if (in) in->insert(in->end(), got.begin(), got.end());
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
  queued.clear();
  queuedAnswers = 0;
  answers.Clear();
  failed = 0;
  // Nothing selected: the select pin at its inactive level.
  pins = static_cast<uint8_t>(wiring.selectActiveLow ? kIdlePins | wiring.select : kIdlePins & ~wiring.select);
  Packets p;
  p.Begin(kUioStream);
  p.Add({static_cast<uint8_t>(kUioOut | pins), static_cast<uint8_t>(kUioDir | kOutputs), kUioEnd});
  p.Begin(kI2CStream);
  p.Add({static_cast<uint8_t>(kI2CSet | 1), kI2CEnd});   // 100 kHz until the engine asks
  if (Send(p, nullptr) != 0) {
    const std::string why = device->LastError();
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
    FlushLines();
    Packets p;
    p.Begin(kUioStream);
    p.Add({static_cast<uint8_t>(kUioOut | kIdlePins), kUioDir, kUioEnd});
    if (!failed) Send(p, nullptr);
    device->Close();
  }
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
  FlushLines();
  Packets p;
  struct Expect {
    int message;
    int index;   // -1 the address's acknowledge; >= 0 a data byte (its acknowledge when written)
  };
  std::vector<Expect> expect;
  auto add = [&](std::initializer_list<uint8_t> b, int answerBytes) {
    if (!p.Fits(static_cast<int>(b.size()), 1)) {
      if (!p.answers.empty()) p.Add({kI2CEnd});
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
      if (p.answers.size() && p.bytes.size() % kPacket) p.Add({kI2CEnd});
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
  if (p.answers.empty()) return 0;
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
  FlushLines();
  Packets p;
  p.Begin(kI2CStream);
  p.Add({static_cast<uint8_t>(kI2CSet | code), kI2CEnd});
  Send(p, nullptr);
}

// ---------------------------------------------------------------------------
// Bytes, pin changes, samples and waits queued in order.

void Ch341Interface::SetClockHz(uint32_t) {}

void Ch341Interface::SetPin(uint8_t mask, bool high) {
  if (!device) return;
  const uint8_t next = static_cast<uint8_t>(high ? pins | mask : pins & ~mask);
  if (next == pins) return;
  pins = next;
  queued.push_back({StepKind::kPins, pins});
}

void Ch341Interface::SetResetLine(int v) {
  SetPin(wiring.select, (Apply(v, kResetInverted) != 0) != wiring.selectActiveLow);
}
void Ch341Interface::SetClockLine(int v) { SetPin(wiring.clock, Apply(v, kClockInverted) != 0); }
void Ch341Interface::SetDataLine(int v) { SetPin(wiring.dataOut, Apply(v, kDataOutInverted) != 0); }

LineSample Ch341Interface::SampleDataLine() {
  if (!device) return {E2ERR_BOARDNOTFOUND, -1};
  queued.push_back({StepKind::kSample, 0});
  ++queuedAnswers;
  return {0, NextSlot() - 1};
}

int Ch341Interface::SampleValue(const LineSample& s) {
  if (s.slot < 0) return s.value;
  const int pinsRead = Answer(s.slot);
  if (pinsRead < 0) return pinsRead;
  return Apply((pinsRead & wiring.dataIn) != 0, kDataInInverted);
}

int64_t Ch341Interface::QueueByte(uint8_t out) {
  queued.push_back({StepKind::kSpiByte, out});
  ++queuedAnswers;
  return NextSlot() - 1;
}

int Ch341Interface::FlushLines() {
  if (!device) return failed ? failed : E2ERR_BOARDNOTFOUND;
  if (queued.empty() || failed) {
    queued.clear();
    queuedAnswers = 0;
    return failed;
  }
  Packets p;
  bool inSpi = false;
  std::vector<bool> spiAnswer;   // per answer: an SPI byte (bits reversed) or the pins
  for (const Step& s : queued) {
    if (s.kind == StepKind::kSpiByte) {
      if (!inSpi || !p.Fits(1, 0)) {
        if (!inSpi && !p.answers.empty()) p.Add({kUioEnd});
        p.Begin(kSpiStream);
      }
      inSpi = true;
      p.Add({Reversed(s.value)}, 1);
      spiAnswer.push_back(true);
      continue;
    }
    if (inSpi || !p.Fits(1, 1)) {
      if (!inSpi && !p.answers.empty()) p.Add({kUioEnd});
      p.Begin(kUioStream);
    }
    inSpi = false;
    if (s.kind == StepKind::kPins) p.Add({static_cast<uint8_t>(kUioOut | s.value)});
    if (s.kind == StepKind::kWaitUs) p.Add({static_cast<uint8_t>(kUioWaitUs | s.value)});
    if (s.kind == StepKind::kSample) {
      p.Add({kUioIn}, 1);
      spiAnswer.push_back(false);
    }
  }
  if (!inSpi) p.Add({kUioEnd});
  std::vector<uint8_t> in;
  const int r = Send(p, &in);
  in.resize(static_cast<size_t>(queuedAnswers), 0xFF);
  for (size_t i = 0; i < in.size(); ++i)
    if (spiAnswer[i]) in[i] = Reversed(in[i]);
  answers.Append(in);
  queued.clear();
  queuedAnswers = 0;
  return r ? r : failed;
}

int Ch341Interface::Answer(int64_t slot) {
  if (slot >= answers.End()) FlushLines();
  return failed ? failed : answers.At(slot);
}

void Ch341Interface::HoldMicroseconds(long us) {
  if (!device) {
    Wait::DelayMicroseconds(us);
    return;
  }
  if (us <= 0 || failed) return;   // after a failure nothing is waited for
  if (us <= kQueuedWaitUs) {
    // A short wait is the chip's own, inside the UIO stream.
    for (long left = us; left > 0; left -= kUioMaxWaitUs)
      queued.push_back({StepKind::kWaitUs, static_cast<uint8_t>(std::min<long>(left, kUioMaxWaitUs))});
    return;
  }
  FlushLines();
  usb->Sleep(us);
}

void Ch341Interface::HoldMilliseconds(long ms) { HoldMicroseconds(ms * 1000); }
