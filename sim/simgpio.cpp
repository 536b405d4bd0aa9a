#include "sim/simgpio.h"

#include <cerrno>
#include <cstdlib>

#include "ports/wait.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "sim/simports.h"
#include "sim/simsocket.h"
#include "sim/simtracefile.h"

namespace {

class SimGpioChip : public GpioChip {
 public:
  SimGpioChip(const PinMap& p, GpioBias b) : pins(p), bias(b) {}
  ~SimGpioChip() override { Close(); }

  int Open(const std::string&) override {
    Close();
    if (int r = SimRequestNs("SimGPIORequestUs", kSimGpioDefaultRequestUs, &requestNs, &error)) return r;
    const bool shared = pins.Has(PinMap::kDataOut) && pins.pin[PinMap::kDataOut] == pins.pin[PinMap::kDataIn];
    int result = 0;
    SimTraceFile* t = nullptr;
    socket = SimBench::Instance().MakeSocket(SimGpioChipClock(), shared, &file, &t, &result);
    if (!socket) return result < 0 ? result : -ENODEV;
    trace = t;
    requested = 0;
    Drive();
    // The chips' busy times pass on the chip's modelled clock: so do the engines' polls.
    Wait::SetDeadlineClock([] { return SimGpioChipClock().Now(); });
    return 0;
  }

  void Close() override {
    if (!socket) return;
    requested = 0;
    Drive();
    socket.reset();   // the chip is saved before its file goes
    file.reset();
    if (trace) trace->Flush();
    trace = nullptr;
    Wait::SetDeadlineClock(nullptr);
  }

  int LineCount() const override { return socket ? kSimGpioLines : 0; }

  int Request(const std::vector<int>& o, uint64_t outputs, uint64_t values, GpioBias) override {
    if (!socket) return -EBADF;
    if (o.empty() || o.size() > 64) return -EINVAL;
    for (int line : o)
      if (line < 0 || line >= kSimGpioLines) return -EINVAL;
    offsets = o;
    requested = o.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << o.size()) - 1;
    return SetDirections(outputs, values);
  }

  int SetDirections(uint64_t outputs, uint64_t values) override {
    if (!requested) return -EBADF;
    Cost();
    out = outputs & requested;
    level = values & out;
    Drive();
    return 0;
  }

  int SetValues(uint64_t bits, uint64_t mask) override {
    if (!requested) return -EBADF;
    Cost();
    mask &= out;
    level = (level & ~mask) | (bits & mask);
    Drive();
    return 0;
  }

  int GetValues(uint64_t mask, uint64_t* bits) override {
    if (!requested) return -EBADF;
    Cost();
    socket->Look(SimGpioChipClock().Now());
    uint64_t v = 0;
    for (size_t i = 0; i < offsets.size(); ++i)
      if (((mask >> i) & 1) && LineLevel(offsets[i])) v |= uint64_t{1} << i;
    *bits = v;
    return 0;
  }

  void Idle(long us) override {
    if (us > 0) SimGpioChipClock().Advance(int64_t{us} * 1000);
  }
  std::string LastError() const override { return error; }

 private:
  void Cost() {
    SimGpioClock& clock = SimGpioChipClock();
    clock.Advance(requestNs);
    ++clock.requests;
  }

  int Index(int line) const {
    for (size_t i = 0; i < offsets.size(); ++i)
      if (requested && offsets[i] == line) return static_cast<int>(i);
    return -1;
  }

  // A line nothing drives: pulled down by a pull-down bias, else up (the
  // bias or the board's own resistor).
  bool Floating() const { return bias != GpioBias::kPullDown; }

  // The level on a line as the chip's pins, the other lines' drivers and
  // the bias make it.
  bool LineLevel(int line) const {
    const int i = Index(line);
    if (i >= 0 && ((out >> i) & 1)) return (level >> i) & 1;
    if (pins.Has(PinMap::kDataIn) && line == pins.pin[PinMap::kDataIn]) {
      const bool wire = socket->DataIn();
      const bool shared = pins.pin[PinMap::kDataOut] == line;
      // Released on a shared wire under a pull-down: nothing lifts it.
      if (shared && !Floating()) return false;
      return wire != pins.inverted[PinMap::kDataIn];
    }
    if (pins.Has(PinMap::kTestIn) && pins.Has(PinMap::kTestOut) && line == pins.pin[PinMap::kTestIn])
      return LineLevel(pins.pin[PinMap::kTestOut]);
    return Floating();
  }

  // A line driven as an output: its level; else what the bias leaves on it.
  bool DrivenOrFloating(int line) const {
    const int i = Index(line);
    return i >= 0 && ((out >> i) & 1) ? ((level >> i) & 1) != 0 : Floating();
  }

  // The wire at the chip, after the role's inverter; `unwired` without one.
  bool Wire(int role, bool unwired) const {
    if (!pins.Has(static_cast<PinMap::Role>(role))) return unwired;
    return DrivenOrFloating(pins.pin[role]) != pins.inverted[role];
  }

  bool ResetPin() const { return !pins.Has(PinMap::kReset) || DrivenOrFloating(pins.pin[PinMap::kReset]); }

  void Drive() {
    const bool on = requested != 0;
    const bool power = on && (pins.Has(PinMap::kPower) ? Wire(PinMap::kPower, false) : true);
    const unsigned bits = (power ? SimSocket::kPowerBit : 0u) |
                          (on && Wire(PinMap::kReset, false) ? SimSocket::kResetBit : 0u) |
                          (!on || ResetPin() ? SimSocket::kResetPinBit : 0u) |
                          (!on || Wire(PinMap::kClock, true) ? SimSocket::kClockBit : 0u) |
                          (!on || Wire(PinMap::kDataOut, true) ? SimSocket::kDataBit : 0u);
    socket->DriveBits(bits, SimGpioChipClock().Now());
  }

  PinMap pins;
  GpioBias bias;
  std::unique_ptr<SimChipFile> file;
  std::unique_ptr<SimSocket> socket;
  SimTraceFile* trace = nullptr;
  std::vector<int> offsets;
  uint64_t requested = 0;
  uint64_t out = 0;
  uint64_t level = 0;
  int64_t requestNs = 3000;
  std::string error;
};

}  // namespace

SimGpioClock& SimGpioChipClock() {
  static SimGpioClock* clock = new SimGpioClock;
  return *clock;
}

std::unique_ptr<GpioChip> MakeSimGpioChip(const PinMap& pins, GpioBias bias) {
  return std::make_unique<SimGpioChip>(pins, bias);
}
