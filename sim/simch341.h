// The simulated CH341A on a simulated USB bus, behind the libusb calls:
// one device 1a86:5512 on bus 1, address 7, whose bulk endpoints run the
// I2C (0xAA), SPI (0xA8) and UIO (0xAB) streams bit by bit on the socket.
// Wires: the I2C stream's SCL and SDA are the clock and data wires; SPI
// SCK D3, MOSI D5, MISO D7 and D0 the chip's CS#/RESET (low: held). The
// SPI clock is the chip's fixed 1.5 MHz, I2C runs at the rate its SET
// command chose. Each bulk transfer costs SimCH341TransferUs (default
// 125 µs) on the modelled clock of the simulated bus devices.
#pragma once

#include <cstdint>

#include "ports/usbcalls.h"

inline constexpr int kSimCh341DefaultTransferUs = 125;
inline constexpr int kSimCh341SpiHz = 1500000;

// The simulated bus, one for the process.
UsbCalls& SimCh341Usb();

// Where the simulated CH341A's modelled time went, for the benchmarks'
// breakdown: bulk calls and their cost, packets of each stream, pin steps
// and samples of the UIO stream, the time its streams clocked or waited and
// the host's sleeps. Counted from the process start; subtract two readings.
struct SimCh341Counters {
  int64_t bulkOut = 0, bulkIn = 0;
  int64_t i2cPackets = 0, spiPackets = 0, uioPackets = 0;
  int64_t spiBytes = 0, uioSteps = 0, uioSamples = 0;
  int64_t transferNs = 0, spiNs = 0, i2cNs = 0, uioWaitNs = 0, hostSleepNs = 0;
};
SimCh341Counters SimCh341Count();
