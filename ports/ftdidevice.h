// OS port seam, USB kind: one FTDI chip in synchronous bit-bang mode. The
// real one goes through libftdi1; the simulated programmer and the tests
// stand in for it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

// Which device: by vendor:product (with an optional serial number), by
// serial number alone, or the n-th FTDI device found.
struct FtdiSelector {
  int vendor = 0x0403;
  int product = 0;        // 0: any of the FTDI bit-bang parts
  std::string serial;     // empty: any
  int index = 0;
};

// Parses the FTDIDevice setting: "", "0403:6001", "0403:6001:A1B2C3",
// "serial:A1B2C3", "index:2". Empty text on success, else what is wrong.
std::string ParseFtdiSelector(const std::string& text, FtdiSelector* out);

struct FtdiDeviceInfo {
  int vendor = 0, product = 0;
  std::string manufacturer, description, serial;
};

// The FT232R's bit-bang byte clock. libftdi multiplies the baud rate it is
// given by 4 in bit-bang mode and picks the baud generator's divisor of
// 3 MHz to the nearest eighth; in bit-bang the chip then clocks 16 bytes per
// baud (FTDI AN232R-01).
struct Ft232rByteClock {
  int libftdiBaud = 0;     // what to hand ftdi_set_baudrate
  int64_t periodPs = 0;    // the byte period the chip then runs
};
// The clock for a byte rate: never faster than asked.
Ft232rByteClock Ft232rByteClockFor(int bytesPerSecond);

class FtdiDevice {
 public:
  virtual ~FtdiDevice() = default;
  // Opens the device, detaching the kernel's serial driver: 0 or -errno
  // (-ENODEV not plugged in, -EBUSY held by another program or driver,
  // -EACCES no permission; the reason in LastError).
  virtual int Open(const FtdiSelector& which) = 0;
  // Bit-bang off and the serial driver given back; nothing when closed.
  virtual void Close() = 0;
  // Synchronous bit-bang with these pins as outputs: 0 or -errno.
  virtual int SetSyncBitBang(uint8_t outputs) = 0;
  // Byte clock in bytes per second; the period the device really runs, in ns.
  virtual int64_t SetByteRate(int bytesPerSecond) = 0;
  // Writes n pin states and reads the n samples back (each the pins just
  // before its byte was applied): 0 or -errno (the reason in LastError).
  virtual int Transfer(const uint8_t* out, uint8_t* in, int n) = 0;
  // Transfer's work without waiting for it: the bytes go on the way behind
  // what was posted before, and both buffers stay the caller's until
  // AwaitSamples has covered them. 0 or -errno. A device that does not
  // overlap requests sends at once.
  virtual int Post(const uint8_t* out, uint8_t* in, int n) { return Transfer(out, in, n); }
  // Waits until the samples of the first `count` bytes posted since Open
  // are in: 0 or -errno.
  virtual int AwaitSamples(int64_t count) { return count < 0 ? -EINVAL : 0; }
  // Bytes worth having on the way while the host waits for a sample: 0 when
  // Post waits for its samples.
  virtual int LeadBytes() const { return 0; }
  // Largest batch worth one transfer (the device's FIFO).
  virtual int ChunkBytes() const = 0;
  // The host waits with the pins as they are.
  virtual void Idle(long us) = 0;
  virtual std::string LastError() const = 0;
};

// The FTDI devices plugged in, for Probe; the reason in *error when the
// USB library could not be asked.
std::vector<FtdiDeviceInfo> ListFtdiDevices(std::string* error);
