#include "boards/lptinterface.h"

#include "base/errors.h"
#include "ports/portfactory.h"

int ChangeBits(int value, int mask, int operation) {
  if (operation == 0) return value & ~mask;
  if (operation == 1) return value | mask;
  return value ^ mask;
}

LPTInterface& SharedLpt() {
  static LPTInterface lpt;
  return lpt;
}

int LPTInterface::Device(int port) {
  if (port != 0) {
    // A port outside 1..4 must not fall back on the previous one.
    if (port < 1 || port > 4) return E2ERR_BOARDNOTFOUND;
    requestPort = port;
  }
  if (regs && devicePort == requestPort) return 0;
  Close();
  std::string path = ParallelDevicePath(requestPort);
  auto d = GetPortFactory().MakeParallelRegisters(requestPort, path);
  if (d->Open(path) != 0) return E2ERR_BOARDNOTFOUND;
  device = std::move(d);
  regs = device.get();
  devicePort = requestPort;
  return 0;
}

void LPTInterface::Close() {
  if (device) device->Close();
  regs = nullptr;
  device.reset();
  devicePort = 0;
}

int LPTInterface::ReadStatus(int port) {
  if (int r = Device(port)) return r;
  int status = regs->ReadStatus();
  return status < 0 ? E2ERR_PORTNOTAVAILABLE : status;
}

int LPTInterface::WriteData(int value, int port) {
  if (int r = Device(port)) return r;
  const int v = value & 0xFF;
  lastData = v;
  return regs->WriteData(static_cast<uint8_t>(v)) == 0 ? 0 : E2ERR_BOARDNOTFOUND;
}

int LPTInterface::WriteControl(int value, int port) {
  if (int r = Device(port)) return r;
  lastControl = value & 0x0F;
  return regs->WriteControl(static_cast<uint8_t>(lastControl)) == 0 ? 0 : E2ERR_BOARDNOTFOUND;
}

int LPTInterface::WriteDataMask(int mask, int operation) {
  return WriteData(ChangeBits(lastData, mask, operation) & 0xFF, 0);
}

int LPTInterface::WriteControlMask(int mask, int operation) {
  return WriteControl(ChangeBits(lastControl, mask, operation) & 0x0F, 0);
}
