// The GPIO chip seam on the kernel's character device, v2 line interface.
// The system calls go through DeviceSyscalls so that a test can stand in for
// the kernel and see the exact requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/devicesyscalls.h"
#include "ports/gpiochip.h"

using GpioSyscalls = DeviceSyscalls;

// Null: the real system calls. The syscalls object is not owned.
std::unique_ptr<GpioChip> MakeLinuxGpioChip(GpioSyscalls* sys = nullptr);

// The chips under /dev (gpiochip*) with their line names, for Probe; the
// reason in *error when none could be read.
std::vector<GpioChipInfo> ListGpioChips(std::string* error, GpioSyscalls* sys = nullptr);
