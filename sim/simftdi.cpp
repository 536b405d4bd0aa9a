#include "sim/simftdi.h"

#include "ports/wait.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include <algorithm>
#include <deque>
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
    inFlight.clear();
    posted = 0;
    chip = 0;
    Leave(SimFtdiClock().Now());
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
  // request per FIFO of samples, kLibFtdiRequestsInFlight of them in flight
  // across calls. A request costs the transfer time as a round trip: its
  // bytes reach the chip half of it after the request, samples reach the
  // host half of it after the chip took them, and no request completes
  // sooner than the whole transfer time. The chips read the clock at their
  // bytes' times, which run ahead of the host's while bytes are on the way.
  int Post(const uint8_t* out, uint8_t* in, int n) override {
    if (!wiring.Attached()) return -EBADF;
    SimUsbClock& clock = SimFtdiClock();
    SimTime host = HostNow();
    const int64_t half = transferNs / 2;
    for (int at = 0; at < n;) {
      const int k = n - at < kLibFtdiReadRequest ? n - at : kLibFtdiReadRequest;
      if (inFlight.size() == static_cast<size_t>(kLibFtdiRequestsInFlight)) {
        host = std::max(host, inFlight.front().done);
        inFlight.pop_front();
      }
      if (chip < host + half) chip = host + half;
      for (int i = 0; i < k; ++i) {
        if (chip > clock.Now()) clock.Advance(chip - clock.Now());
        in[at + i] = wiring.Clock(out[at + i], chip);
        psCarry += periodPs;
        chip += psCarry / 1000;
        psCarry %= 1000;
      }
      inFlight.push_back({posted, std::max(host + transferNs, chip + half)});
      posted += k;
      clock.transfers += 2;
      at += k;
    }
    ++clock.batches;
    clock.bytes += n;
    Leave(host);
    return 0;
  }

  int AwaitSamples(int64_t count) override {
    if (!wiring.Attached()) return -EBADF;
    SimTime host = HostNow();
    // Every request that holds a sample before `count`, in order.
    while (!inFlight.empty() && inFlight.front().begin < count) {
      host = std::max(host, inFlight.front().done);
      inFlight.pop_front();
    }
    if (host > SimFtdiClock().Now()) SimFtdiClock().Advance(host - SimFtdiClock().Now());
    Leave(host);
    return count <= posted ? 0 : -EINVAL;
  }

  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (int r = Post(out, in, n)) return r;
    return AwaitSamples(posted);
  }

  int LeadBytes() const override { return kLibFtdiLeadBytes; }

  int ChunkBytes() const override { return kSimFtdiWriteFifo; }
  void Idle(long us) override {
    if (us <= 0) return;
    const SimTime host = HostNow() + int64_t{us} * 1000;
    if (host > SimFtdiClock().Now()) SimFtdiClock().Advance(host - SimFtdiClock().Now());
    Leave(host);
  }
  std::string LastError() const override { return error; }

 private:
  struct Request {
    int64_t begin;  // bytes posted before its first
    SimTime done;   // when the host has its samples
  };
  // The host's time: where it left the device, plus what the clock moved
  // since (its own waits); the chips' times never count for it.
  SimTime HostNow() const { return hostAt + (SimFtdiClock().Now() - leftAt); }
  void Leave(SimTime host) {
    hostAt = host;
    leftAt = SimFtdiClock().Now();
  }

  SimFtdiWiring wiring;
  std::deque<Request> inFlight;
  SimTime chip = 0, hostAt = 0, leftAt = 0;
  int64_t posted = 0;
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
