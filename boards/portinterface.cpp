#include "boards/portinterface.h"

#include <cstdio>

#include "base/errors.h"
#include "ports/portdiscovery.h"
#include "ports/portfactory.h"
#include "base/systemreason.h"

namespace {
constexpr int kSerial = 0, kParallel = 1;
constexpr int kLowestPort = 0x100;
constexpr int kPortSpace = 0x10000;
constexpr int kModemControlOffset = 4, kModemStatusOffset = 6;
}  // namespace

PortInterface::PortInterface() = default;

PortInterface::~PortInterface() {
  ReleasePortRange();
  CloseHandle();
}

// The register calls read each member once: every line change of the I/O
// boards passes through them.
int PortInterface::InPort(int offset) {
  RawIOPorts* const ports = ioAt;
  const int length = rangeLength;
  if (length == 0 || !ports) return E2ERR_BOARDNOTFOUND;
  int address = (offset >= 0 && offset < length) ? firstPort + offset : readPort;
  return ports->In(static_cast<unsigned>(address));
}

int PortInterface::OutPort(int value, int offset) {
  RawIOPorts* const ports = ioAt;
  const int length = rangeLength;
  if (length == 0 || !ports) return E2ERR_BOARDNOTFOUND;
  const int write = writePort;
  int address = (offset >= 0 && offset < length) ? firstPort + offset : write;
  if (address == write) lastOutput = value & 0xFF;
  ports->Out(static_cast<unsigned>(address), static_cast<uint8_t>(value));
  return 0;
}

int PortInterface::OutPortMask(int mask, int operation) {
  const int write = writePort;
  if (write == 0) return E2ERR_BOARDNOTFOUND;
  int out = lastOutput;
  if (operation == 0)
    out &= ~mask;
  else if (operation == 1)
    out |= mask;
  else
    out ^= mask;
  out &= 0xFF;
  lastOutput = out;
  if (RawIOPorts* const ports = ioAt) ports->Out(static_cast<unsigned>(write), static_cast<uint8_t>(out));
  return 0;
}

int PortInterface::ClaimPortRange(int base, int length) {
  // x86 port numbers are 16 bits; a range past them is no port.
  if (base < kLowestPort || length <= 0 || length > kPortSpace || base > kPortSpace - length || !io)
    return E2ERR_PORTNOTAVAILABLE;
  if (io->Claim(static_cast<unsigned>(base), static_cast<unsigned>(length)) != 0) {
    firstPort = lastPort = rangeLength = 0;
    return E2ERR_IOACCESSDENIED;
  }
  if (rangeLength && firstPort != base)
    io->Release(static_cast<unsigned>(firstPort), static_cast<unsigned>(rangeLength));
  firstPort = base;
  lastPort = base + length - 1;
  rangeLength = length;
  return 0;
}

void PortInterface::ReleasePortRange() {
  if (rangeLength && io) io->Release(static_cast<unsigned>(firstPort), static_cast<unsigned>(rangeLength));
  firstPort = lastPort = rangeLength = 0;
}

int PortInterface::OpenHandle(int kind, int n) {
  PortFactory& factory = GetPortFactory();
  std::string path = kind == kSerial ? SerialDevicePath(n) : ParallelDevicePath(n);
  int r;
  if (kind == kSerial) {
    serialHandle = factory.MakeSerialLines(n, path);
    r = serialHandle->Open(path);
    if (r < 0) serialHandle.reset();
  } else {
    parallelHandle = factory.MakeParallelRegisters(n, path);
    r = parallelHandle->Open(path);
    if (r < 0) parallelHandle.reset();
  }
  if (r < 0) return E2ERR_PORTNOTAVAILABLE;
  io = factory.MakeRawIOPorts(kind, n, path);
  ioAt = io.get();
  return 0;
}

void PortInterface::CloseHandle() {
  if (serialHandle) serialHandle->Close();
  if (parallelHandle) parallelHandle->Close();
  serialHandle.reset();
  parallelHandle.reset();
}

int PortInterface::OpenSerialPort(int n) {
  ClearSystemReason();
  if (n < 1 || n > 4) return E2ERR_PORTNOTAVAILABLE;
  if (serialBase[n - 1] == 0) DetectPorts();
  int base = serialBase[n - 1];
  if (base <= 0) {
    SetSystemReasonText("COM" + std::to_string(n) + ": no I/O base address (setting COMPorts)");
    return E2ERR_PORTNOTAVAILABLE;
  }
  ReleasePortRange();
  CloseHandle();
  if (OpenHandle(kSerial, n) != 0) return E2ERR_PORTNOTAVAILABLE;
  int r = ClaimPortRange(base, serialLength[n - 1]);
  if (r != 0) {
    CloseHandle();
    io.reset();
    ioAt = nullptr;
    return r;
  }
  writePort = base + kModemControlOffset;
  readPort = base + kModemStatusOffset;
  lastOutput = 0;
  return 0;
}

void PortInterface::CloseSerialPort() {
  CloseHandle();
  writePort = readPort = 0;
  ReleasePortRange();
  io.reset();
  ioAt = nullptr;
}

int PortInterface::OpenParallelPort(int n) {
  ClearSystemReason();
  if (n < 1 || n > 4) return E2ERR_PORTNOTAVAILABLE;
  if (parallelBase[n - 1] == 0) DetectPorts();
  int base = parallelBase[n - 1];
  if (base <= 0) {
    SetSystemReasonText("LPT" + std::to_string(n) + ": no I/O base address (setting LPTPorts)");
    return E2ERR_PORTNOTAVAILABLE;
  }
  ReleasePortRange();
  CloseHandle();
  if (OpenHandle(kParallel, n) != 0) return E2ERR_PORTNOTAVAILABLE;
  int r = ClaimPortRange(base, parallelLength[n - 1]);
  if (r != 0) {
    CloseHandle();
    io.reset();
    ioAt = nullptr;
    return r;
  }
  writePort = base;
  readPort = base + kParallelStatusOffset;
  lastOutput = 0;
  return 0;
}

void PortInterface::CloseParallelPort() {
  CloseHandle();
  writePort = readPort = 0;
  ReleasePortRange();
  io.reset();
  ioAt = nullptr;
}

void PortInterface::DetectPorts() {
  PortSettings* settings = GetPortSettings();
  std::array<int, 4> com = settings ? settings->SerialAddresses() : std::array<int, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::array<int, 3> lpt = settings ? settings->ParallelAddresses() : std::array<int, 3>{0x378, 0x278, 0x3BC};
  serialBase = com;
  serialLength = {8, 8, 8, 8};
  parallelBase = {lpt[0], lpt[1], lpt[2], 0};
  parallelLength = {8, 8, 8, 8};

  if (settings == nullptr || settings->AutoDetectPorts()) {
    std::array<std::string, 4> comDevices, lptDevices;
    for (int n = 1; n <= 4; ++n) {
      comDevices[n - 1] = SerialDevicePath(n);
      lptDevices[n - 1] = ParallelDevicePath(n);
    }
    DetectedPorts found = DetectSystemPorts(PortDiscoveryRoot(), comDevices, lptDevices);
    // Ports the system does not report keep the addresses of the settings.
    for (int i = 0; i < 4; ++i) {
      if (found.serialBase[i] > 0) serialBase[i] = found.serialBase[i], serialLength[i] = found.serialLength[i];
      if (found.parallelBase[i] > 0)
        parallelBase[i] = found.parallelBase[i], parallelLength[i] = found.parallelLength[i];
    }
  }
  if (settings) settings->StoreAddresses(serialBase, {parallelBase[0], parallelBase[1], parallelBase[2]});
}

int PortInterface::SetSerialBreak(bool on) {
  if (!serialHandle) return E2ERR_PORTNOTAVAILABLE;
  return serialHandle->SetBreak(on) == 0 ? 0 : E2ERR_PORTNOTAVAILABLE;
}
