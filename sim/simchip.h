// Chip models for the simulated programmer's socket.
//
// The simulated board turns its port signals into five wires and hands their
// levels to the chip in the socket; the chip answers with what it drives back.
// A model is written from the chip's datasheet, never from a bus engine.
//
//   #include "sim/simchip.h"
//
//   class E24xxChip : public SimChip {
//    public:
//     E24xxChip(const SimChipContext& c, size_t bytes) : SimChip(c), mem(AddMemory("data", bytes)) {}
//     bool SharesDataWire() const override { return true; }   // SDA: one open-drain wire
//     void PowerUp(SimTime now) override { state = kIdle; }     // volatile state only
//     void OnLines(const SimLines& in, const SimLines& before, SimTime now) override {
//       if (before.clock && in.clock && before.data && !in.data) Start();   // SDA falls, SCL high
//       if (!before.clock && in.clock) SampleBit(in.data);
//       if (before.clock && !in.clock) ShiftOutNextBit();
//     }
//     SimPin DataOut(SimTime now) const override { return ack ? SimPin::kLow : SimPin::kReleased; }
//     bool HoldsClockLow(SimTime now) const override { return false; }  // clock stretching
//     SimMemory& mem;   // persisted in SimChipFile; a fresh chip reads 0xFF
//     SimBusyTimer write;  // write.Start(now, kWriteCycleUs); write.Busy(now)
//   };
//
//   void RegisterE24xxChips(SimChipRegistry& r) {   // in the model's own file
//     r.Add({"24C02"}, [](const SimChipContext& c) { return std::make_unique<E24xxChip>(c, 256); });
//   }
//
// and one line naming RegisterE24xxChips in sim/simchipmodels.cpp (see
// simchipregistry.h). Models live in sim/chip<name>.cpp.
//
// Wires, as the chip sees them (SimLines):
//   power  the target supply (boards without power control keep it on while
//          the port is open; the Serix supply outlasts a short reset pulse)
//   reset  the reset / chip-select line: 1 is what SetResetLine(1) gives with
//          the default polarity, on every board (the boards' own inverters
//          are undone by their simulated wiring)
//   resetPin  the same wire at the chip's pin, as the cable presents it: on
//          the AVR ISP and DT-006 boards the data bit's own level (a held
//          reset is a low pin), on the serial board low while TXD breaks.
//          Models whose chip needs a definite reset level read this one.
//   clock  the clock wire: what the board drives, pulled low while the chip
//          holds it (HoldsClockLow); 1 = SetClockLine(1) with default polarity
//   data   data into the chip (1 = SetDataLine(1) with default polarity). For a chip whose SharesDataWire() is true, or on
//          a board whose data lines are one wire (EasyI2C), it is the wired-AND
//          of the board's drive and the chip's DataOut: the I2C SDA line.
// What the board reads as data in is the chip's DataOut (kReleased reads as 1
// through the pull-up), or that same wired-AND on a shared wire. An empty
// socket reads back what the board drives (the I2C socket's SDA ties both).
//
// The socket calls OnLines only while the chip is powered, after every change
// of a wire (several wires may change in one call), and again when the chip's
// own DataOut changes a shared wire. Memory is loaded at attach and saved when
// power goes off and when the board is detached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/simclock.h"

class SimChipFile;

struct SimLines {
  bool power = false;
  bool reset = false;
  bool resetPin = false;
  bool clock = false;
  bool data = false;
  bool operator==(const SimLines&) const = default;
};

// A chip output pin: released (high-impedance, read through the pull-up as 1),
// driven low or driven high.
enum class SimPin : uint8_t { kReleased, kLow, kHigh };

// One memory of the chip (program memory, data memory, fuse and lock bytes,
// ...), kept in the SimChipFile under the part name and the memory's name.
class SimMemory {
 public:
  SimMemory(std::string name, size_t size) : name(std::move(name)), bytes(size, 0xFF) {}

  const std::string& Name() const { return name; }
  size_t Size() const { return bytes.size(); }
  // Outside the memory a read gives 0xFF and a write does nothing.
  uint8_t Read(size_t address) const { return address < bytes.size() ? bytes[address] : 0xFF; }
  void Write(size_t address, uint8_t value) {
    if (address >= bytes.size()) return;
    if (bytes[address] != value) dirty = true;
    bytes[address] = value;
  }
  void Fill(uint8_t value);   // chip erase: Fill(0xFF)
  const std::vector<uint8_t>& Bytes() const { return bytes; }
  void Assign(const std::vector<uint8_t>& content);   // load; keeps the size
  bool Dirty() const { return dirty; }
  void ClearDirty() { dirty = false; }

 private:
  std::string name;
  std::vector<uint8_t> bytes;
  bool dirty = false;
};

// A period during which the chip is busy (internal write cycle), measured on
// the socket's monotonic time.
class SimBusyTimer {
 public:
  void Start(SimTime now, int64_t durationUs) { until = now + durationUs * 1000; }
  void Stop() { until = 0; }
  bool Busy(SimTime now) const { return now < until; }

 private:
  SimTime until = 0;
};

// Which of its datasheet's busy times (write cycles, erase) a chip model
// takes: the typical, or the maximum of the slowest part its name covers
// (every maker, every supply the part runs on). Process-wide; the maximum
// unless chosen otherwise, so that every wait of the engines meets it.
enum class SimBusyTimes : uint8_t { kTypical, kMaximum };
void SetSimBusyTimes(SimBusyTimes times);
SimBusyTimes GetSimBusyTimes();
// typicalUs or maximumUs, as chosen.
int SimBusyUs(int typicalUs, int maximumUs);

// What a factory hands to a new chip.
struct SimChipContext {
  std::string part;             // the part name as the SimChip setting spells it
  const SimClock* clock = nullptr;
  std::string chipFile;         // the SimChipFile its memories are kept in, when known
};

class SimChip {
 public:
  explicit SimChip(const SimChipContext& context);
  virtual ~SimChip();
  SimChip(const SimChip&) = delete;
  SimChip& operator=(const SimChip&) = delete;

  // Power rising: reset the volatile state (memories stay). Power falling:
  // the socket saves the memories afterwards.
  virtual void PowerUp(SimTime now) {}
  virtual void PowerDown(SimTime now) {}
  // The wires changed; `before` holds their previous levels.
  virtual void OnLines(const SimLines& in, const SimLines& before, SimTime now) = 0;
  // The chip's data output pin.
  virtual SimPin DataOut(SimTime now) const { return SimPin::kReleased; }
  // True while the chip pulls the clock wire low (clock stretching).
  virtual bool HoldsClockLow(SimTime now) const { return false; }
  // True when the chip's data pin is the board's data wire (I2C SDA):
  // its input is then the wired-AND of the board's drive and DataOut. A
  // fact of the package: the socket asks once, when the chip goes in.
  virtual bool SharesDataWire() const { return false; }
  // True when the chip sits in a board's PIC adapter (RB6 clock, RB7 data,
  // MCLR on the reset wire): a board whose PIC adapter inverts the data
  // wire (the Serix board) does so for this chip only.
  virtual bool OnPicAdapter() const { return false; }

  // Says that DataOut and HoldsClockLow move only in PowerUp, PowerDown and
  // OnLines, never with time alone, and whether HoldsClockLow can ever be
  // true: the socket then asks after each change instead of at every look.
  // Only the code that makes the chip and knows its exact class may say so
  // (a subclass may bring time in). Say it before the chip goes in a socket.
  void SetOutputsSteady(bool holdsClockAtAll) {
    outputsSteady = true;
    mayHoldClock = holdsClockAtAll;
  }
  bool OutputsSteady() const { return outputsSteady; }
  bool MayHoldClock() const { return mayHoldClock; }

  const std::string& Part() const { return part; }
  SimTime Now() const { return clock->Now(); }
  std::vector<SimMemory*> Memories();
  SimMemory* FindMemory(const std::string& name);

  // Memory contents from or to the chip file, under the part name.
  void LoadFrom(const SimChipFile& file);
  void StoreTo(SimChipFile& file) const;
  bool AnyDirty() const;
  void ClearDirty();

 protected:
  // Creates (or finds) a memory; fresh contents are erased (0xFF). Call it in
  // the constructor: the socket loads stored contents right after.
  SimMemory& AddMemory(const std::string& name, size_t size);

 private:
  std::string part;
  const SimClock* clock;
  std::vector<std::unique_ptr<SimMemory>> memories;
  bool outputsSteady = false;
  bool mayHoldClock = true;
};
