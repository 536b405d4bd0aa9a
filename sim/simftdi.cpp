#include "sim/simftdi.h"

#include "ports/wait.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include "sim/simports.h"
#include "sim/simbench.h"
#include "sim/simboard.h"
#include "sim/simchipfile.h"
#include "sim/simsocket.h"
#include "sim/simtracefile.h"

namespace {

constexpr long kMaxTransferUs = 100000;

class SimFtdiDevice : public FtdiDevice {
 public:
  explicit SimFtdiDevice(const PinMap& p) : pins(p) {}
  ~SimFtdiDevice() override { Close(); }

  int Open(const FtdiSelector&) override {
    Close();
    transferNs = int64_t{kSimFtdiDefaultTransferUs} * 1000;
    SimSettings* settings = GetSimSettings();
    const std::string value = settings ? settings->Value("SimFTDITransferUs") : std::string();
    if (const char* t = value.c_str(); *t) {
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(t, &end, 10);
      if (errno || *end != '\0' || v < 0 || v > kMaxTransferUs) {
        error = std::string("SimFTDITransferUs=") + t + ": microseconds 0.." + std::to_string(kMaxTransferUs);
        return -EINVAL;
      }
      transferNs = int64_t{v} * 1000;
    }
    int result = 0;
    SimTraceFile* t = nullptr;
    socket = SimBench::Instance().MakeSocket(SimFtdiClock(), false, &file, &t, &result);
    if (!socket) return result < 0 ? result : -ENODEV;
    trace = t;
    state = 0;
    Drive();
    // The chips' busy times pass on the device's byte clock: so do the engines' polls.
    Wait::SetDeadlineClock([] { return SimFtdiClock().Now(); });
    return 0;
  }

  void Close() override {
    if (!socket) return;
    state = 0;
    bitBang = false;
    Drive();
    socket.reset();   // the chip is saved before its file goes
    file.reset();
    if (trace) trace->Flush();
    trace = nullptr;
    Wait::SetDeadlineClock(nullptr);
  }

  int SetSyncBitBang(uint8_t o) override {
    if (!socket) return -EBADF;
    outputs = o;
    bitBang = true;
    Drive();
    return 0;
  }

  int64_t SetByteRate(int rate) override {
    if (!socket || rate <= 0) return 0;
    periodNs = (1000000000LL + rate - 1) / rate;
    return periodNs;
  }

  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (!socket) return -EBADF;
    SimUsbClock& clock = SimFtdiClock();
    clock.Advance(transferNs);   // the write reaches the chip
    ++clock.transfers;
    ++clock.batches;
    for (int done = 0; done < n;) {
      const int k = n - done < kSimFtdiReadFifo ? n - done : kSimFtdiReadFifo;
      const SimTime start = clock.Now();
      for (int i = 0; i < k; ++i) {
        in[done + i] = Pins(clock.Now());
        state = out[done + i];
        Drive();
        clock.Advance(periodNs);
      }
      done += k;
      // Each FIFO of samples goes back in a transfer of its own; the chip
      // waits when the host is slower than its byte clock.
      const int64_t spent = clock.Now() - start;
      if (spent < transferNs) clock.Advance(transferNs - spent);
      ++clock.transfers;
    }
    clock.bytes += n;
    return 0;
  }

  int ChunkBytes() const override { return kSimFtdiWriteFifo; }
  void Idle(long us) override {
    if (us > 0) SimFtdiClock().Advance(int64_t{us} * 1000);
  }
  std::string LastError() const override { return error; }

 private:
  bool PinHigh(int role) const {
    const int p = pins.pin[role];
    return p >= 0 && ((state >> p) & 1) && ((outputs >> p) & 1);
  }
  // The wire after the pin's inverter, if it has one; an input pin floats high.
  bool Wire(int role, bool unwired) const {
    if (pins.pin[role] < 0) return unwired;
    const bool pin = bitBang && ((outputs >> pins.pin[role]) & 1) ? PinHigh(role) : true;
    return pin != pins.inverted[role];
  }

  // The reset pin's own level, which reaches the chip's pin as it is (a
  // board on the cable holds its reset pin low while TXD breaks, TXD low):
  // an input floats high.
  bool ResetPin() const {
    if (!pins.Has(PinMap::kReset)) return true;
    const int p = pins.pin[PinMap::kReset];
    return !(bitBang && ((outputs >> p) & 1)) || ((state >> p) & 1);
  }

  // A serial board on the cable takes its supply from the reset line (TXD),
  // its capacitor holding it up for a while after the line drops.
  bool SuppliedByReset() const { return pins.Has(PinMap::kPower) && pins.pin[PinMap::kPower] == pins.pin[PinMap::kReset]; }

  void Drive() {
    const SimTime now = SimFtdiClock().Now();
    bool power = bitBang && (pins.Has(PinMap::kPower) ? Wire(PinMap::kPower, false) : true);
    if (SuppliedByReset()) {
      if (!power && !bitBang) supply.Drop();   // the pins no longer driven
      power = supply.Line(power, now);
    }
    const unsigned bits = (power ? SimSocket::kPowerBit : 0u) |
                          (Wire(PinMap::kReset, false) ? SimSocket::kResetBit : 0u) |
                          (ResetPin() ? SimSocket::kResetPinBit : 0u) |
                          (Wire(PinMap::kClock, true) ? SimSocket::kClockBit : 0u) |
                          (Wire(PinMap::kDataOut, true) ? SimSocket::kDataBit : 0u);
    socket->DriveBits(bits, now);
  }

  // What the chip reads on its eight pins: outputs read back their level,
  // data-in the socket's data wire, test-in the test-out wire, the rest float high.
  uint8_t Pins(SimTime now) {
    if (supply.RunsOut(now))
      Drive();   // the supply ran out
    else
      socket->Look(now);
    unsigned v = 0xFF;
    for (int p = 0; p < 8; ++p)
      if ((outputs >> p) & 1) v = ((state >> p) & 1) ? v | (1u << p) : v & ~(1u << p);
    if (pins.Has(PinMap::kDataIn)) {
      const bool level = socket->DataIn() != pins.inverted[PinMap::kDataIn];
      const unsigned bit = 1u << pins.pin[PinMap::kDataIn];
      v = level ? v | bit : v & ~bit;
    }
    if (pins.Has(PinMap::kTestIn) && pins.Has(PinMap::kTestOut)) {
      const bool level = Wire(PinMap::kTestOut, true) != pins.inverted[PinMap::kTestIn];
      const unsigned bit = 1u << pins.pin[PinMap::kTestIn];
      v = level ? v | bit : v & ~bit;
    }
    return static_cast<uint8_t>(v);
  }

  PinMap pins;
  std::unique_ptr<SimChipFile> file;
  std::unique_ptr<SimSocket> socket;
  SimTraceFile* trace = nullptr;
  uint8_t outputs = 0;
  uint8_t state = 0;
  bool bitBang = false;
  HeldUpSupply supply;      // a serial board's, taken from the reset line
  int64_t periodNs = 1000;
  int64_t transferNs = 125000;
  std::string error;
};

}  // namespace

SimUsbClock& SimFtdiClock() {
  static SimUsbClock* clock = new SimUsbClock;
  return *clock;
}

std::unique_ptr<FtdiDevice> MakeSimFtdiDevice(const PinMap& pins) { return std::make_unique<SimFtdiDevice>(pins); }
