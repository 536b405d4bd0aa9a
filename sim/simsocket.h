// The socket of a simulated board: the wires between the board and the chip
// (power, reset, clock, data in both directions), the open-drain rules, power
// sequencing, the trace of every wire change and the chip's persistence.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/simchip.h"

class SimChipFile;
class SimTraceFile;

// What the board drives into the socket, at wire level.
struct SimBoardDrive {
  bool power = false;
  bool reset = false;
  bool clock = true;
  bool data = true;
  bool resetPin = true;
};

class SimSocket {
 public:
  // chip may be null (an empty socket); file and trace may be null.
  // boardSharesDataWire: the board's data out and data in are one wire (EasyI2C).
  SimSocket(std::unique_ptr<SimChip> chip, const SimClock& clock, SimChipFile* file,
            SimTraceFile* trace, bool boardSharesDataWire);
  ~SimSocket();   // saves the chip's memories
  SimSocket(const SimSocket&) = delete;
  SimSocket& operator=(const SimSocket&) = delete;

  // The wires as bits, as the boards drive them.
  enum : unsigned { kClockBit = 1, kDataBit = 2, kResetBit = 8, kPowerBit = 16, kResetPinBit = 32 };

  void Drive(const SimBoardDrive& drive);   // at the socket's clock
  // The boards' form: `now` is the board's one clock reading for the port
  // access.
  void DriveBits(unsigned bits, SimTime now);
  SimBoardDrive Driven() const;
  // Wire levels the board reads back, evaluated now.
  bool DataToBoard();
  bool ClockWire();
  // Evaluates the wires at `now` (the chip's outputs may have moved with
  // time), after which DataIn() and ClockIn() hold what the board reads.
  void Look(SimTime now);
  void Look();
  // What the board read at the last Drive or Look.
  bool DataIn() const { return dataIn; }
  bool ClockIn() const { return lines.clock; }

  SimTime Now() const { return clock.Now(); }   // one reading of the socket's clock
  SimChip* Chip() const { return chipAt; }
  const SimLines& Lines() const { return lines; }
  // Writes changed memories to the chip file: 0 or the file's error.
  int SaveChip();

 private:
  // The levels in the trace, as bits: the wires' own and the board's data in.
  static constexpr unsigned kDataInBit = 4;

  static unsigned BitsOf(const SimBoardDrive& d);
  void Settle(SimTime now);
  void Trace(SimTime now);
  void SetLines(unsigned bits);

  std::unique_ptr<SimChip> chip;
  SimChip* chipAt;   // chip.get(), at hand for the line path
  SimClockReader clock;
  SimChipFile* file;
  SimTraceFile* trace;
  // The data wire is one open-drain wire for board and chip. An empty socket
  // reads back the board's own data line: the board's I2C socket ties data
  // out and data in to the one SDA pin whether or not a chip sits in it.
  bool shared;
  bool steady;            // the chip's outputs move only when it is called
  bool mayHoldClock;      // a steady chip that may stretch the clock
  unsigned driveBits;     // what the board drives
  SimLines lines;         // as the chip last saw them
  unsigned lineBits;      // the same as bits
  bool dataIn = true;     // the board's data-in level at the last settle
  // The chip's outputs as last asked for, as the wire bits they pull low
  // and its data pin alone; a steady chip's still hold while outputsKnown.
  unsigned chipPulls = 0;
  bool chipLow = false;
  bool outputsKnown = false;
  // Nothing can move before the next Drive (no power, or a steady chip
  // whose last answer left the wires as they were).
  bool settled = false;
  // The levels this socket last put in the trace and the trace's version
  // right after: while both still hold, tracing again would write nothing.
  unsigned traced = ~0u;
  uint64_t tracedVersion = 0;
};
