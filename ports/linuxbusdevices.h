// The kernel's own bus adapters: /dev/i2c-N (I2C_FUNCS, I2C_RDWR) and
// /dev/spidevB.C (SPI_IOC_MESSAGE, mode 0), with an AVR's RESET on one
// line of a GPIO chip. The system calls go through DeviceSyscalls.
#pragma once

#include <memory>
#include <string>

#include "ports/busadapter.h"
#include "ports/devicesyscalls.h"

// Null: the real system calls (not owned).
std::unique_ptr<I2CAdapter> MakeLinuxI2CAdapter(DeviceSyscalls* sys = nullptr);

// resetChip empty: no reset pin. The GPIO chip's line is requested through
// the same system calls.
std::unique_ptr<SpiDevice> MakeLinuxSpiDevice(const std::string& resetChip, int resetLine,
                                             DeviceSyscalls* sys = nullptr);

// The spidev buffer size the kernel module was loaded with, read from
// /sys/module/spidev/parameters/bufsiz; 4096 (its default) when unreadable
// or out of range.
int SpidevBufferSize(DeviceSyscalls& sys);
inline constexpr int kSpidevDefaultBufsiz = 4096;
