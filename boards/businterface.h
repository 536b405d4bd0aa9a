// The line contract every programmer board implements, and the table that
// names the interface types in the settings and the setup dialog.
#pragma once

#include <functional>

#include "ports/busadapter.h"
#include "ports/linetransport.h"

// Interface type ids as stored by name in the settings.
enum InterfaceType {
  kSerixApi = 1,
  kSerixIO = 2,
  kEasyI2CApi = 3,
  kEasyI2CIO = 4,
  kAvrIspApi = 5,
  kAvrIspIO = 6,
  kDt006Api = 7,
  kDt006IO = 8,
  kJdmApi = 9,
  kFtdiTtl = 10,     // chips on an FTDI chip's TTL pins, after FTDIPins
  kFtdiSerix = 11,   // the Serix board on an FTDI USB-RS232 cable
  kFtdiJdm = 12,     // the JDM board on an FTDI USB-RS232 cable
  kLinuxGpio = 13,   // chips on a GPIO chip's lines, after GPIOPins
  kI2cDev = 14,      // the kernel's I2C adapter /dev/i2c-N (I2CDevice)
  kSpiDev = 15,      // the kernel's SPI device /dev/spidevB.C (SPIDevice)
  kCh341a = 16,      // the CH341A board over libusb (CH341Device)
  kCh341a93xx = 17,  // the same with its 93xx adapter: Microwire on the UIO pins
  kInterfaceTerminator = 18,
};

// kUsbPort: the FTDI device of the FTDIDevice setting; kGpioPort: the
// kernel's devices (the lines of a GPIO chip, an I2C adapter, an SPI
// device). Both are port 1.
enum PortKind { kSerialPort = 0, kParallelPort = 1, kUsbPort = 2, kGpioPort = 3 };

// Polarity byte: a set bit inverts that logical line inside every interface operation.
enum Polarity {
  kClockInverted = 0x01,
  kResetInverted = 0x02,
  kDataInInverted = 0x04,
  kDataOutInverted = 0x08,
};

// The byte queue of a board that speaks SPI itself: bytes go out full
// duplex with the chip selected; a fall of the reset line (chip select)
// ends a group. A byte's answer is read at its slot, which sends what is
// queued first.
class SpiQueue {
 public:
  virtual ~SpiQueue() = default;
  virtual int64_t QueueByte(uint8_t out) = 0;
  // 0..255, or a negative code.
  virtual int Answer(int64_t slot) = 0;
  // The clock for what follows.
  virtual void SetClockHz(uint32_t hz) = 0;
  // How many bytes one round trip of the board carries at most, for the
  // engines' read runs; 0 when it does not say.
  virtual int RoundTripBytes() const { return 0; }
};

struct InterfaceEntry {
  int portKind;
  int position;
  const char* word;  // null in the terminator
  int typeId;
  const char* dialogText;
};

// The interface table, ending with the terminator entry (word null, type id kInterfaceTerminator).
const InterfaceEntry* InterfaceTable();

int NameToInterfaceType(const char* word);           // null -> 1, unknown -> terminator
const char* InterfaceTypeToName(int typeId);         // null when none
const char* InterfaceTypeToDialogText(int typeId);   // null when none
int InterfaceTypeToPortKind(int typeId);             // terminator's kind when none
int InterfaceTypeToPosition(int typeId);             // terminator's position when none
int PortKindPositionToInterfaceType(int portKind, int position);  // terminator when none
// A dialog text centred in a field of 13 characters, an odd blank going to the right.
const char* CentredDialogText(const char* text, char out[14]);

class BusInterface {
 public:
  BusInterface() = default;
  BusInterface(const BusInterface&) = delete;
  BusInterface& operator=(const BusInterface&) = delete;
  virtual ~BusInterface() = default;

  virtual int OpenPort(int port) = 0;
  virtual void ClosePort() = 0;
  virtual int TryPort(int port);
  virtual int TestHardware(int port);
  virtual int BeginPortTest(int port);
  virtual void EndPortTest();
  virtual int SetTargetPower(int on);
  virtual void SetResetLine(int v);
  virtual void SetDataLine(int v) = 0;
  virtual void SetPicDataLine(int v);
  virtual void SetClockLine(int v) = 0;
  // Clock and data out as one change where the board can (a batching
  // board: one state of its pins); otherwise the clock, then the data.
  virtual void SetClockDataLines(int clock, int data);
  // Whether engines may move data out together with the clock's edge: the
  // serial and parallel boards keep their one change a call, line by line.
  virtual bool SetsClockDataAtOnce() const { return Batches(); }
  virtual int ReadDataLine() = 0;
  virtual int ReadClockLine() = 0;
  virtual int ReleaseClockData() = 0;
  virtual void LowerClockData();
  virtual int ClockDataHigh() = 0;
  virtual int ClockDataLow() = 0;

  // Line sequences. The immediate boards keep these defaults: a hold waits
  // on the host, a sample is a read at once. A batching board queues holds
  // and samples on its device's clock; SampleValue then sends what is queued.
  virtual bool Batches() const { return false; }
  virtual void HoldMicroseconds(long us);
  virtual void HoldMilliseconds(long ms);
  virtual LineSample SampleDataLine() { return {ReadDataLine(), -1}; }
  virtual LineSample SampleClockDataHigh() { return {ClockDataHigh(), -1}; }
  virtual int SampleValue(const LineSample& s) { return s.value; }
  // Sends whatever is queued: 0 or an error code.
  virtual int FlushLines() { return 0; }
  // Sends what is queued without waiting for its samples, where the board
  // overlaps its transfers: 0 or an error code.
  virtual int PostLines() { return FlushLines(); }
  // Whether more line activity is worth having on the way behind a sample
  // that is awaited: only on a board that overlaps its transfers, while
  // less than its lead follows the sample.
  virtual bool WantsLead(const LineSample&) const { return false; }

  // A board that speaks a bus itself: the engines of that bus use it
  // instead of the lines. Null on the pin-level boards, and while closed.
  virtual I2CAdapter* NativeI2C() { return nullptr; }
  virtual SpiQueue* NativeSpi() { return nullptr; }

  int GetPortNumber() const { return portNumber; }
  int GetCommandDelay() const { return commandDelay; }
  void SetCommandDelay(int us) { commandDelay = us; }
  bool IsOpen() const { return portNumber != 0; }
  // The polarity byte (see Polarity), set when the interface is selected
  // and whenever the user changes it.
  void SetPolarity(int flags) { polarity = flags & 0x0F; }
  int GetPolarity() const { return polarity; }

 protected:
  // The loop test of a pin-mapped board: test-in must follow test-out
  // through 1, 0, 1. drive(level) sets test-out, lets the loop settle and
  // answers test-in's level, or a negative code. 0, or -16 (port not
  // available) at the first level that did not come back.
  static int LoopFollows(const std::function<int(int level)>& drive);

  // What the serial boards do for SetTargetPower: their supply is the reset
  // line; switched off, clock and data go low first.
  int SupplyFromResetLine(int on);
  // The lines a board leaves as its supply goes: clock and data low, reset 0.
  void DropLines();
  // Clock and data out to one logical level: together (SetClockDataLines)
  // when both pins move the same way, else the clock first.
  void DriveClockDataTogether(int level);

  int Polarity() const { return polarity; }
  // v' = v, or NOT v when the line's polarity bit is set.
  int Apply(int v, int polarityBit) const {
    int level = v ? 1 : 0;
    return (polarity & polarityBit) ? !level : level;
  }

  int polarity = 0;
  int savedPort = 0;
  int portNumber = 0;
  int commandDelay = 0;
};
