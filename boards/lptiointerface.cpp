#include "boards/lptiointerface.h"

#include "base/errors.h"
#include "boards/lptinterface.h"

LPTIOInterface& SharedLptIO() {
  static LPTIOInterface lpt;
  return lpt;
}

// A port that failed to open is tried again on the next access, so that a
// port freed by another program meanwhile is taken.
int LPTIOInterface::Select(int port) {
  if (port < 1 || port > 4) return 0;
  if (port == currentPort && GetRangeLength() != 0) return 0;
  currentPort = port;
  CloseParallelPort();
  return OpenParallelPort(port);
}

int LPTIOInterface::ReadStatus(int port) {
  if (int r = Select(port)) return r;
  return InPort(kParallelStatusOffset);
}

int LPTIOInterface::WriteData(int value, int port) {
  if (int r = Select(port)) return r;
  lastData = value & 0xFF;
  return OutPort(lastData, kParallelDataOffset);
}

int LPTIOInterface::WriteControl(int value, int port) {
  if (int r = Select(port)) return r;
  lastControl = value & 0xFF;
  return OutPort(lastControl, kParallelControlOffset);
}

int LPTIOInterface::WriteDataMask(int mask, int operation) {
  return WriteData(ChangeBits(lastData, mask, operation) & 0xFF, 0);
}

int LPTIOInterface::OutControlMask(int mask, int operation) {
  return WriteControl(ChangeBits(lastControl, mask, operation) & 0xFF, 0);
}

void LPTIOInterface::Close() {
  currentPort = 0;
  CloseParallelPort();
}
