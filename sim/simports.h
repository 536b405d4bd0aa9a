// The OS port seam on the simulated programmer: what the port factory hands
// out for a device named "sim".
#pragma once

#include <memory>
#include <string>

#include "interfaces/parallelregisters.h"
#include "interfaces/rawioports.h"
#include "interfaces/seriallines.h"

std::unique_ptr<SerialLines> MakeSimSerialLines(int comNumber);
std::unique_ptr<ParallelRegisters> MakeSimParallelRegisters(int lptNumber);
// portKind 0: the UART of COM<number>; 1: the registers of LPT<number>.
std::unique_ptr<RawIOPorts> MakeSimRawIOPorts(int portKind, int number, const std::string& devicePath);
