#include "sim/simports.h"

#include <cerrno>
#include <cstdlib>

#include "ports/portfactory.h"
#include "sim/simbench.h"
#include "sim/simftdi.h"
#include "sim/simch341.h"
#include "sim/simgpio.h"
#include "sim/simnativebus.h"

namespace {

constexpr int kSerialKind = 0;
constexpr int kParallelKind = 1;

// Each seam object holds its board (shared with the other seam objects of
// the port) and a plain pointer to it for the line calls, read once per call.
class SimSerialLines : public SerialLines {
 public:
  explicit SimSerialLines(int n) : number(n) {}
  int Open(const std::string& path) override {
    int result = 0;
    auto b = SimBench::Instance().Attach(kSerialKind, number, path, &result);
    board = b && b->OnSerialPort() ? std::static_pointer_cast<SimSerialBoard>(b) : nullptr;
    at = board.get();
    return at ? 0 : (result < 0 ? result : -ENODEV);
  }
  void Close() override {
    at = nullptr;
    board.reset();
  }
  int SetLineParameters(int, int, char, int) override { return at ? 0 : -EBADF; }
  int SetModemBits(int bits) override {
    SimSerialBoard* b = at;
    if (!b) return -EBADF;
    b->SetModemBits(bits);
    return 0;
  }
  int ClearModemBits(int bits) override {
    SimSerialBoard* b = at;
    if (!b) return -EBADF;
    b->ClearModemBits(bits);
    return 0;
  }
  int GetModemBits() override {
    SimSerialBoard* b = at;
    return b ? b->ModemBits() : -EBADF;
  }
  int SetBreak(bool on) override {
    SimSerialBoard* b = at;
    if (!b) return -EBADF;
    b->SetBreak(on);
    return 0;
  }

 private:
  int number;
  std::shared_ptr<SimSerialBoard> board;
  SimSerialBoard* at = nullptr;
};

class SimParallelRegisters : public ParallelRegisters {
 public:
  explicit SimParallelRegisters(int n) : number(n) {}
  int Open(const std::string& path) override {
    int result = 0;
    auto b = SimBench::Instance().Attach(kParallelKind, number, path, &result);
    board = b && !b->OnSerialPort() ? std::static_pointer_cast<SimParallelBoard>(b) : nullptr;
    at = board.get();
    return at ? 0 : (result < 0 ? result : -ENODEV);
  }
  void Close() override {
    at = nullptr;
    board.reset();
  }
  int WriteData(uint8_t v) override {
    SimParallelBoard* b = at;
    if (!b) return -EBADF;
    b->WriteData(v);
    return 0;
  }
  int ReadStatus() override {
    SimParallelBoard* b = at;
    return b ? b->ReadStatus() : -EBADF;
  }
  int WriteControl(uint8_t v) override {
    SimParallelBoard* b = at;
    if (!b) return -EBADF;
    b->WriteControl(v);
    return 0;
  }

 private:
  int number;
  std::shared_ptr<SimParallelBoard> board;
  SimParallelBoard* at = nullptr;
};

// Register offsets: UART modem control and status; parallel data, status, control.
constexpr unsigned kModemControl = 4, kModemStatus = 6;
constexpr unsigned kData = 0, kStatus = 1, kControl = 2;

class SimRawIOPorts : public RawIOPorts {
 public:
  SimRawIOPorts(int k, int n, std::string p) : kind(k), number(n), path(std::move(p)) {}
  int Claim(unsigned b, unsigned length) override {
    int result = 0;
    board = SimBench::Instance().Attach(kind, number, path, &result);
    if (!board) return result < 0 ? result : -ENODEV;
    serial = board->OnSerialPort() ? static_cast<SimSerialBoard*>(board.get()) : nullptr;
    parallel = board->OnSerialPort() ? nullptr : static_cast<SimParallelBoard*>(board.get());
    base = b;
    (void)length;
    return 0;
  }
  void Release(unsigned, unsigned) override {
    serial = nullptr;
    parallel = nullptr;
    board.reset();
  }
  uint8_t In(unsigned address) override {
    const unsigned offset = address - base;
    if (SimSerialBoard* s = serial) {
      if (offset == kModemStatus) return s->ModemStatus();
      if (offset == kModemControl) return s->ModemControl();
      return 0xFF;
    }
    SimParallelBoard* p = parallel;
    if (!p) return 0xFF;
    if (offset == kData) return p->Data();
    if (offset == kStatus) return p->ReadStatus();
    if (offset == kControl) return p->Control();
    return 0xFF;
  }
  void Out(unsigned address, uint8_t value) override {
    const unsigned offset = address - base;
    if (SimSerialBoard* s = serial) {
      if (offset == kModemControl) s->WriteModemControl(value);
      return;
    }
    SimParallelBoard* p = parallel;
    if (!p) return;
    if (offset == kData) p->WriteData(value);
    if (offset == kControl) p->WriteControl(value);
  }

 private:
  int kind, number;
  std::string path;
  unsigned base = 0;
  std::shared_ptr<SimBoard> board;
  SimSerialBoard* serial = nullptr;     // the board seen as what it is
  SimParallelBoard* parallel = nullptr;
};

}  // namespace

namespace {
SimSettings* simSettings = nullptr;

class Simulator : public SimulatedPorts {
 public:
  std::unique_ptr<SerialLines> MakeSerialLines(int comNumber) override { return MakeSimSerialLines(comNumber); }
  std::unique_ptr<ParallelRegisters> MakeParallelRegisters(int lptNumber) override {
    return MakeSimParallelRegisters(lptNumber);
  }
  std::unique_ptr<RawIOPorts> MakeRawIOPorts(int portKind, int number, const std::string& devicePath) override {
    return MakeSimRawIOPorts(portKind, number, devicePath);
  }
  std::unique_ptr<FtdiDevice> MakeFtdiDevice(const PinMap& pins) override { return MakeSimFtdiDevice(pins); }
  std::unique_ptr<GpioChip> MakeGpioChip(const PinMap& pins, GpioBias bias) override {
    return MakeSimGpioChip(pins, bias);
  }
  std::unique_ptr<I2CAdapter> MakeI2CAdapter() override { return MakeSimI2CAdapter(); }
  std::unique_ptr<SpiDevice> MakeSpiDevice(bool hasResetPin) override { return MakeSimSpiDevice(hasResetPin); }
  UsbCalls& Ch341Usb() override { return SimCh341Usb(); }
};
}  // namespace

void RegisterSimulatedProgrammer(SimSettings* settings) {
  static Simulator simulator;
  simSettings = settings;
  SetSimulatedPorts(&simulator);
}

SimSettings* GetSimSettings() { return simSettings; }

int SimRequestNs(const char* key, int defaultUs, int64_t* ns, std::string* error) {
  *ns = int64_t{defaultUs} * 1000;
  const std::string value = simSettings ? simSettings->Value(key) : std::string();
  if (value.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (errno || *end != '\0' || v < 0 || v > kSimMaxRequestUs) {
    *error = std::string(key) + "=" + value + ": microseconds 0.." + std::to_string(kSimMaxRequestUs);
    return -EINVAL;
  }
  *ns = int64_t{v} * 1000;
  return 0;
}

std::unique_ptr<SerialLines> MakeSimSerialLines(int comNumber) {
  return std::make_unique<SimSerialLines>(comNumber);
}

std::unique_ptr<ParallelRegisters> MakeSimParallelRegisters(int lptNumber) {
  return std::make_unique<SimParallelRegisters>(lptNumber);
}

std::unique_ptr<RawIOPorts> MakeSimRawIOPorts(int portKind, int number, const std::string& devicePath) {
  return std::make_unique<SimRawIOPorts>(portKind, number, devicePath);
}
