// The socket of a simulated board: the wires between the board and the chip
// (power, reset, clock, data in both directions), the open-drain rules, power
// sequencing, the trace of every wire change and the chip's persistence.
#pragma once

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

  void Drive(const SimBoardDrive& drive);
  const SimBoardDrive& Driven() const { return drive; }
  // Wire levels the board reads back, evaluated now.
  bool DataToBoard();
  bool ClockWire();

  SimChip* Chip() const { return chip.get(); }
  const SimLines& Lines() const { return lines; }
  // Writes changed memories to the chip file: 0 or the file's error.
  int SaveChip();

 private:
  bool Shared() const;
  SimPin ChipPin(SimTime now) const;
  SimLines Resolve(SimTime now) const;
  bool ResolveDataToBoard(SimTime now) const;
  void Settle(SimTime now);
  void Trace(SimTime now);

  std::unique_ptr<SimChip> chip;
  const SimClock& clock;
  SimChipFile* file;
  SimTraceFile* trace;
  bool sharedWire;
  SimBoardDrive drive;
  SimLines lines;   // as the chip last saw them
};
