// A board whose wiring is a row of data over a transport that moves single
// lines: an FTDI chip's bit-bang pins, a GPIO chip's lines (the simulator
// stands in behind both). The row is a fixed board's, or the one the user's
// pin setting gives. The transport moves and reads lines at their levels on
// the wire; the board applies the row's inversion and the polarity byte.
#pragma once

#include <memory>
#include <string>

#include "boards/boardrow.h"
#include "boards/businterface.h"

class PinTransport {
 public:
  virtual ~PinTransport() = default;
  // Reads the transport's settings and opens its device with the row's
  // outputs at their idle levels (lines low, reset and supply off). The row
  // is *fixed, or null for the one the pin setting gives; *row gets it.
  // 0, or a code with the reason in LastSystemReason.
  virtual int Open(const BoardRow* fixed, BoardRow* row) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The line of a role to a level; nothing when the role has no line.
  virtual void Drive(int role, bool high) = 0;
  // Clock and data out as one change where the device can make it one.
  virtual void DriveClockData(bool clockHigh, bool dataHigh) = 0;
  // The level of a role's line now (slot < 0) or at a slot still queued.
  virtual LineSample Sample(int role) = 0;
  // The level of a sample taken at a slot: 0, 1 or a negative code.
  virtual int Level(const LineSample& s, int role) = 0;
  virtual void HoldMicroseconds(long us) = 0;
  virtual void HoldMilliseconds(long ms) = 0;
  virtual bool Batches() const = 0;
  // Sends what is queued: 0 or the code of the failure.
  virtual int Flush() = 0;
  // Sends what is queued without waiting for its samples, where the device
  // overlaps its transfers: 0 or the code of the failure.
  virtual int Post() { return Flush(); }
  // Whether more is worth having on the way behind an awaited sample.
  virtual bool WantsLead(const LineSample&) const { return false; }
  // The failure seen so far, 0 when none; a batching transport shows its
  // failure where its batch is sent instead.
  virtual int Failure() const = 0;
  // The setting a user's row comes from (FTDIPins, GPIOPins).
  virtual const char* PinSetting() const = 0;
};

class PinBoard : public BusInterface {
 public:
  // fixed null: the wiring of the transport's pin setting.
  explicit PinBoard(std::unique_ptr<PinTransport> transport, const BoardRow* fixed = nullptr);
  ~PinBoard() override;

  int OpenPort(int port) override;
  void ClosePort() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetPicDataLine(int v) override { SetDataLine(row.picDataAsGiven ? v : !v); }
  void SetResetLine(int v) override { Set(PinMap::kReset, Apply(v, kResetInverted)); }
  void SetDataLine(int v) override { Set(PinMap::kDataOut, Apply(v, kDataOutInverted)); }
  void SetClockLine(int v) override { Set(PinMap::kClock, Apply(v, kClockInverted)); }
  void SetClockDataLines(int clock, int data) override;
  bool SetsClockDataAtOnce() const override { return lines->IsOpen(); }
  int ReadDataLine() override { return SampleValue(SampleDataLine()); }
  int ReadClockLine() override { return 1; }   // no clock sense: no stretching
  int ReleaseClockData() override;
  void LowerClockData() override;
  int ClockDataHigh() override { return ReadDataLine(); }
  int ClockDataLow() override {
    const int v = ReadDataLine();
    return v < 0 ? v : !v;
  }

  bool Batches() const override { return lines->Batches(); }
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  LineSample SampleDataLine() override;
  LineSample SampleClockDataHigh() override { return SampleDataLine(); }
  int SampleValue(const LineSample& s) override;
  int FlushLines() override { return lines->Flush(); }
  int PostLines() override { return lines->Post(); }
  bool WantsLead(const LineSample& awaited) const override { return lines->WantsLead(awaited); }

  // The row in use (while open).
  const PinMap& Pins() const { return row.lines; }
  const PinTransport& Transport() const { return *lines; }

 private:
  // A role's line to logical level v (the row's inversion applied).
  void Set(int role, int v) { lines->Drive(role, (v != 0) != row.lines.inverted[role]); }
  // A role's logical level from the level of its line, or the negative code.
  int Logical(int level, int role) const { return level < 0 ? level : (level != 0) != row.lines.inverted[role]; }

  std::unique_ptr<PinTransport> lines;
  const BoardRow* fixed;
  BoardRow row;
};
