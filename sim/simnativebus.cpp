#include "sim/simnativebus.h"

#include <cerrno>

#include "base/errors.h"
#include "base/systemreason.h"
#include "ports/wait.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "sim/simports.h"
#include "sim/simsocket.h"
#include "sim/simtracefile.h"

namespace {

// The longest a chip may stretch the I2C clock.
constexpr int64_t kStretchLimitNs = 25'000'000;

class SimI2C : public I2CAdapter {
 public:
  ~SimI2C() override { Close(); }
  int Open(const std::string&) override {
    if (int r = bus.Open(true, "SimKernelRequestUs", kSimKernelDefaultRequestUs, &error)) return r;
    master.SetHz(kSimI2CBusHz);
    master.Idle();
    return 0;
  }
  void Close() override { bus.Close(); }

  int Transfer(std::vector<I2CMessage>& messages) override {
    if (!bus.IsOpen()) return E2ERR_BOARDNOTFOUND;
    bus.Transfer();
    int result = 0;
    for (I2CMessage& m : messages) {
      result = Message(m);
      if (result) break;
    }
    if (result != E2ERR_BUSBUSY) master.Stop();
    if (result == E2ERR_BUSBUSY) error = "sim: the chip held SCL low";
    return result;
  }

  // As the kernel's adapters: every request ends with a STOP.
  int TransferWithoutStop(std::vector<I2CMessage>&) override {
    error = "sim: the kernel's I2C messages cannot read on within a write without a new START";
    return E2ERR_NOTSUPPORTED;
  }

  void Idle(long us) override { SimBusSocket::Pass(int64_t{us} * 1000); }
  std::string LastError() const override { return error; }

 private:
  int Message(I2CMessage& m) {
    if (int r = master.Start()) return r;
    bool ack = false;
    if (int r = master.Write(m.address, &ack)) return r;
    if (!ack) return E2ERR_DEVICEMISSING;
    for (size_t i = 0; i < m.data.size(); ++i) {
      if (m.Read()) {
        if (int r = master.Read(i + 1 < m.data.size(), &m.data[i])) return r;
      } else {
        if (int r = master.Write(m.data[i], &ack)) return r;
        if (!ack) return E2ERR_NOACK;
      }
    }
    return 0;
  }

  SimBusSocket bus;
  SimI2CMaster master{bus, SimSocket::kPowerBit | SimSocket::kResetPinBit};
  std::string error;
};

class SimSpi : public SpiDevice {
 public:
  explicit SimSpi(bool resetPin) : hasResetPin(resetPin) {}
  ~SimSpi() override { Close(); }
  int Open(const std::string&) override {
    if (int r = bus.Open(false, "SimKernelRequestUs", kSimKernelDefaultRequestUs, &error)) return r;
    selected = false;
    pin = true;
    Drive(false, true);
    return 0;
  }
  void Close() override { bus.Close(); }
  int SetClockHz(uint32_t hz) override {
    if (hz == 0) return -EINVAL;
    halfNs = 500'000'000 / hz;
    if (halfNs < 1) halfNs = 1;
    return 0;
  }
  int Exchange(const uint8_t* out, uint8_t* in, int n, const std::vector<int>& releaseAfter) override {
    if (!bus.IsOpen()) return E2ERR_BOARDNOTFOUND;
    bus.Transfer();
    // A release before the first byte lets go of what the last exchange kept selected.
    if (!releaseAfter.empty() && releaseAfter[0] == 0 && selected) {
      selected = false;
      Drive(false, true);
      SimBusSocket::Pass(halfNs);
    }
    size_t next = 0;
    for (int i = 0; i < n; ++i) {
      if (!selected) {
        selected = true;
        Drive(false, true);
        SimBusSocket::Pass(halfNs);
      }
      uint8_t v = 0;
      for (int b = 7; b >= 0; --b) {
        const bool mosi = (out[i] >> b) & 1;
        Drive(false, mosi);
        SimBusSocket::Pass(halfNs);
        Drive(true, mosi);
        v = static_cast<uint8_t>(v << 1 | (bus.DataIn() ? 1 : 0));
        SimBusSocket::Pass(halfNs);
      }
      Drive(false, true);
      in[i] = v;
      while (next < releaseAfter.size() && releaseAfter[next] < i + 1) ++next;
      if (next < releaseAfter.size() && releaseAfter[next] == i + 1) {
        selected = false;
        Drive(false, true);
        SimBusSocket::Pass(halfNs);
      }
    }
    return 0;
  }
  int SetResetPin(int level) override {
    if (!hasResetPin) return E2ERR_NOTSUPPORTED;
    if (!bus.IsOpen()) return E2ERR_BOARDNOTFOUND;
    pin = level != 0;
    Drive(false, true);
    return 0;
  }
  bool HasResetPin() const override { return hasResetPin; }
  void Idle(long us) override { SimBusSocket::Pass(int64_t{us} * 1000); }
  std::string LastError() const override { return error; }

 private:
  // The chip's reset wire is 1 while it is held (selected, or its RESET low).
  void Drive(bool sck, bool mosi) {
    const bool held = hasResetPin ? !pin : selected;
    bus.Drive(SimSocket::kPowerBit | (held ? SimSocket::kResetBit : 0u) | (held ? 0u : SimSocket::kResetPinBit) |
              (sck ? SimSocket::kClockBit : 0u) | (mosi ? SimSocket::kDataBit : 0u));
  }

  SimBusSocket bus;
  bool hasResetPin;
  bool selected = false;
  bool pin = true;
  int64_t halfNs = 5000;
  std::string error;
};

}  // namespace

SimBusSocket::SimBusSocket() = default;
SimBusSocket::~SimBusSocket() { Close(); }

int SimBusSocket::Open(bool sharedData, const char* costKey, int defaultCostUs, std::string* error) {
  Close();
  if (int r = SimRequestNs(costKey, defaultCostUs, &transferNs, error)) return r;
  int result = 0;
  SimTraceFile* t = nullptr;
  ClearSystemReason();
  socket = SimBench::Instance().MakeSocket(SimNativeBusClock(), sharedData, &file, &t, &result);
  if (!socket) {
    *error = LastSystemReason();
    return result < 0 ? result : -ENODEV;
  }
  trace = t;
  Wait::SetDeadlineClock([] { return SimNativeBusClock().Now(); });
  return 0;
}

void SimBusSocket::Close() {
  if (!socket) return;
  socket->DriveBits(0, Now());
  socket.reset();   // the chip is saved before its file goes
  file.reset();
  if (trace) trace->Flush();
  trace = nullptr;
  Wait::SetDeadlineClock(nullptr);
}

void SimBusSocket::Transfer() {
  SimNativeBusClock().Advance(transferNs);
  ++SimNativeBusClock().transfers;
}

void SimBusSocket::Drive(unsigned bits) { socket->DriveBits(bits, Now()); }

bool SimBusSocket::DataIn() {
  socket->Look(Now());
  return socket->DataIn();
}

bool SimBusSocket::ClockIn() {
  socket->Look(Now());
  return socket->ClockIn();
}

void SimI2CMaster::Lines(bool c, bool d) {
  bus.Drive(others | (c ? SimSocket::kClockBit : 0u) | (d ? SimSocket::kDataBit : 0u));
  scl = c;
  sda = d;
  SimBusSocket::Pass(quarterNs);
}

int SimI2CMaster::ClockHigh() {
  Lines(true, sda);
  for (int64_t waited = 0; !bus.ClockIn(); waited += 1000) {
    if (waited > kStretchLimitNs) return E2ERR_BUSBUSY;
    SimBusSocket::Pass(1000);
  }
  return 0;
}

int SimI2CMaster::Bit(bool out, bool* in) {
  Lines(false, out);
  if (int r = ClockHigh()) return r;
  *in = bus.DataIn();
  SimBusSocket::Pass(quarterNs);
  Lines(false, out);
  return 0;
}

int SimI2CMaster::Start() {
  // (Repeated) START: SDA falls while SCL is high.
  Lines(scl, true);
  if (int r = ClockHigh()) return r;
  Lines(true, false);
  Lines(false, false);
  return 0;
}

int SimI2CMaster::Stop() {
  Lines(false, false);
  if (int r = ClockHigh()) return r;
  Lines(true, true);
  return 0;
}

int SimI2CMaster::Write(uint8_t byte, bool* ack) {
  bool b = false;
  for (int i = 7; i >= 0; --i)
    if (int r = Bit((byte >> i) & 1, &b)) return r;
  if (int r = Bit(true, &b)) return r;
  *ack = !b;
  return 0;
}

int SimI2CMaster::Read(bool ack, uint8_t* byte) {
  uint8_t v = 0;
  bool b = false;
  for (int i = 0; i < 8; ++i) {
    if (int r = Bit(true, &b)) return r;
    v = static_cast<uint8_t>(v << 1 | (b ? 1 : 0));
  }
  *byte = v;
  return Bit(!ack, &b);
}

SimNativeClock& SimNativeBusClock() {
  static SimNativeClock* clock = new SimNativeClock;
  return *clock;
}

std::unique_ptr<I2CAdapter> MakeSimI2CAdapter() { return std::make_unique<SimI2C>(); }
std::unique_ptr<SpiDevice> MakeSimSpiDevice(bool hasResetPin) { return std::make_unique<SimSpi>(hasResetPin); }
