// The simulated kernel bus devices: an I2C adapter and an SPI device with
// the socket on their bus, bit by bit on the chip's wires. They run on a
// modelled clock: each transfer costs SimKernelRequestUs (default 20 µs), every bit its
// clock period (I2C at the kernel's default 100 kHz, SPI at the clock
// asked for), and holds, the chip's busy times and the trace pass on it.
#pragma once

#include <memory>
#include <string>

#include "ports/busadapter.h"
#include "sim/simclock.h"

class SimChipFile;
class SimSocket;
class SimTraceFile;

class SimNativeClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  void Advance(int64_t ns) { now += ns; }
  int64_t transfers = 0;

 private:
  SimTime now = 1;
};
SimNativeClock& SimNativeBusClock();

inline constexpr int kSimKernelDefaultRequestUs = 20;

// The socket of a simulated bus device on the modelled clock.
class SimBusSocket {
 public:
  SimBusSocket();
  ~SimBusSocket();
  // 0, or a negative code with the reason in *error. Each transfer costs
  // the microseconds of the setting costKey (absent: defaultCostUs).
  int Open(bool sharedData, const char* costKey, int defaultCostUs, std::string* error);
  void Close();
  bool IsOpen() const { return socket != nullptr; }
  static SimTime Now() { return SimNativeBusClock().Now(); }
  static void Pass(int64_t ns) { SimNativeBusClock().Advance(ns); }
  // One transfer's cost, counted.
  void Transfer();
  void Drive(unsigned bits);   // SimSocket's wire bits
  bool DataIn();
  bool ClockIn();

 private:
  std::unique_ptr<SimChipFile> file;
  std::unique_ptr<SimSocket> socket;
  SimTraceFile* trace = nullptr;
  int64_t transferNs = 0;
};

// An I2C master bit by bit on a socket's clock and data wires, the other
// wires held at `others` (power and the like).
class SimI2CMaster {
 public:
  SimI2CMaster(SimBusSocket& bus, unsigned others) : bus(bus), others(others) {}
  void SetHz(int hz) { quarterNs = 1'000'000'000LL / hz / 4; }
  // Each 0, or E2ERR_BUSBUSY while a chip holds SCL too long.
  int Start();   // a repeated START when the bus is taken
  int Stop();
  // A byte out; *ack whether the chip pulled SDA low after it.
  int Write(uint8_t byte, bool* ack);
  // A byte in, acknowledged or not.
  int Read(bool ack, uint8_t* byte);
  void Idle() { Lines(true, true); }

 private:
  void Lines(bool scl, bool sda);
  int ClockHigh();
  int Bit(bool out, bool* in);
  SimBusSocket& bus;
  unsigned others;
  int64_t quarterNs = 2500;
  bool scl = true, sda = true;
};
inline constexpr int kSimI2CBusHz = 100000;

std::unique_ptr<I2CAdapter> MakeSimI2CAdapter();
// hasResetPin: the chip's reset wire follows the reset pin, else the chip select.
std::unique_ptr<SpiDevice> MakeSimSpiDevice(bool hasResetPin);
