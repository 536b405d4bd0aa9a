#include "sim/simftdi.h"

#include "ports/wait.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include <algorithm>
#include <vector>

#include "ports/libftdidevice.h"
#include "sim/simftdiwiring.h"
#include "sim/simports.h"

namespace {

class SimFtdiDevice : public FtdiDevice {
 public:
  explicit SimFtdiDevice(const PinMap& p) : wiring(p) {}
  ~SimFtdiDevice() override { Close(); }

  int Open(const FtdiSelector&) override {
    Close();
    if (int r = SimRequestNs("SimFTDITransferUs", kSimFtdiDefaultTransferUs, &transferNs, &error)) return r;
    if (int r = wiring.Attach(SimFtdiClock()); r != 0) return r;
    // The chips' busy times pass on the device's byte clock: so do the engines' polls.
    Wait::SetDeadlineClock([] { return SimFtdiClock().Now(); });
    return 0;
  }

  void Close() override {
    if (!wiring.Attached()) return;
    wiring.Detach(SimFtdiClock().Now());
    Wait::SetDeadlineClock(nullptr);
  }

  int SetSyncBitBang(uint8_t o) override {
    if (!wiring.Attached()) return -EBADF;
    wiring.SetMode(true, o, SimFtdiClock().Now());
    return 0;
  }

  // The FT232R's clock as the real device sets it: the nearest divisor not faster than asked.
  int64_t SetByteRate(int rate) override {
    if (!wiring.Attached() || rate <= 0) return 0;
    periodPs = Ft232rByteClockFor(rate).periodPs;
    return periodPs / 1000;
  }

  // Charged as the libftdi device moves the bytes: a read and a write
  // request per FIFO of samples, kLibFtdiRequestsInFlight of them in flight.
  // A request costs the transfer time as a round trip: its bytes reach the
  // chip half of it after the request, samples reach the host half of it
  // after the chip took them, and no request completes sooner than the
  // whole transfer time.
  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (!wiring.Attached()) return -EBADF;
    SimUsbClock& clock = SimFtdiClock();
    const SimTime start = clock.Now();
    const int64_t half = transferNs / 2;
    std::vector<SimTime> done;
    SimTime chip = start;   // when the chip is free for the next byte
    for (int c = 0, at = 0; at < n; ++c) {
      const int k = n - at < kLibFtdiReadRequest ? n - at : kLibFtdiReadRequest;
      const SimTime submit = c < kLibFtdiRequestsInFlight ? start : done[static_cast<size_t>(c - kLibFtdiRequestsInFlight)];
      if (chip < submit + half) chip = submit + half;
      for (int i = 0; i < k; ++i) {
        clock.Advance(chip - clock.Now());   // the chips read the time of their byte
        in[at + i] = wiring.Clock(out[at + i], chip);
        psCarry += periodPs;
        chip += psCarry / 1000;
        psCarry %= 1000;
      }
      done.push_back(std::max(submit + transferNs, chip + half));
      clock.transfers += 2;
      at += k;
    }
    clock.Advance(done.back() - clock.Now());
    ++clock.batches;
    clock.bytes += n;
    return 0;
  }

  int ChunkBytes() const override { return kSimFtdiWriteFifo; }
  void Idle(long us) override {
    if (us > 0) SimFtdiClock().Advance(int64_t{us} * 1000);
  }
  std::string LastError() const override { return error; }

 private:
  SimFtdiWiring wiring;
  int64_t periodPs = 1000000;
  int64_t psCarry = 0;
  int64_t transferNs = 125000;
  std::string error;
};

}  // namespace

SimUsbClock& SimFtdiClock() {
  static SimUsbClock* clock = new SimUsbClock;
  return *clock;
}

std::unique_ptr<FtdiDevice> MakeSimFtdiDevice(const PinMap& pins) { return std::make_unique<SimFtdiDevice>(pins); }
