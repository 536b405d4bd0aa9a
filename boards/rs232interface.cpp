#include "boards/rs232interface.h"

#include "base/errors.h"
#include "ports/portfactory.h"
#include "base/systemreason.h"

namespace {
constexpr int kOutputLines = kLineRts | kLineDtr;
}  // namespace

RS232Interface::RS232Interface(int port) {
  if (port != 0) OpenSerial(port);
}

RS232Interface::~RS232Interface() { CloseSerial(); }

int RS232Interface::OpenSerial(int port) {
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;
  CloseSerial();
  devicePath = SerialDevicePath(port);
  auto h = GetPortFactory().MakeSerialLines(port, devicePath);
  if (h->Open(devicePath) != 0) return E2ERR_PORTNOTAVAILABLE;
  // A device without modem lines (a pseudo-terminal, a pipe) is no port for a board.
  int bits = h->GetModemBits();
  if (bits < 0) {
    h->Close();
    return E2ERR_PORTNOTAVAILABLE;
  }
  handle = std::move(h);
  lines = handle.get();
  shadow = bits & kOutputLines;
  shadowKnown = kOutputLines;
  breakKnown = false;
  SetTimeouts();
  SetLineParameters();
  SetTXD(0);
  return 0;
}

void RS232Interface::CloseSerial() {
  if (!handle) return;
  handle->Close();
  lines = nullptr;
  handle.reset();
  shadowKnown = 0;
  breakKnown = false;
}

int RS232Interface::SetLineParameters(int baud, int bits, int par, int stop, int flow) {
  if (!handle) return E2ERR_PORTNOTAVAILABLE;
  if (baud >= 300 && baud <= 115200) baudRate = baud;
  if (bits >= 1 && bits <= 16) dataBits = bits;
  if (par == 'N' || par == 'E' || par == 'O') parity = static_cast<char>(par);
  if (stop >= 1 && stop <= 2) stopBits = stop;
  if (flow >= 0 && flow <= 2) flowControl = flow;
  int r = handle->SetLineParameters(baudRate, dataBits, parity, stopBits);
  if (r < 0) return -r;   // the system error number
  // Flow control 0: the program drives DTR and RTS itself, starting released.
  if (flowControl == 0) return SetModemLines(0, kOutputLines) == 0 ? 0 : E2ERR_PORTNOTAVAILABLE;
  return 0;
}

int RS232Interface::SetTimeouts(int total, int interval) {
  if (total >= 0) readTotalTimeout = total;
  if (interval >= 0) readIntervalTimeout = interval;
  // The boards never read serial data: the timeouts are kept, not applied.
  return handle ? 0 : E2ERR_PORTNOTAVAILABLE;
}

int RS232Interface::SetTXD(int on) {
  if (!lines) return E2ERR_PORTNOTAVAILABLE;
  bool want = on != 0;
  if (breakKnown && breakOn == want) return 0;
  if (lines->SetBreak(want) != 0) {
    breakKnown = false;
    return E2ERR_PORTNOTAVAILABLE;
  }
  breakOn = want;
  breakKnown = true;
  return 0;
}

// The members are read once and written back once: this runs for every
// line change.
int RS232Interface::SetModemLines(int assertBits, int releaseBits) {
  SerialLines* const h = lines;
  if (!h) return E2ERR_PORTNOTAVAILABLE;
  int lineState = shadow;
  int known = shadowKnown;
  assertBits &= kOutputLines;
  releaseBits &= kOutputLines & ~assertBits;
  const int toSet = assertBits & ~(lineState & known);
  const int toClear = releaseBits & ~(~lineState & known);
  if (!toSet && !toClear) return 0;
  int result = 0;
  if (toSet) {
    if (h->SetModemBits(toSet) == 0) {
      lineState |= toSet;
      known |= toSet;
    } else {
      known &= ~toSet;
      result = E2ERR_PORTNOTAVAILABLE;
    }
  }
  if (toClear) {
    if (h->ClearModemBits(toClear) == 0) {
      lineState &= ~toClear;
      known |= toClear;
    } else {
      known &= ~toClear;
      result = E2ERR_PORTNOTAVAILABLE;
    }
  }
  shadow = lineState;
  shadowKnown = known;
  return result;
}

int RS232Interface::SetRTS(int on) { return on ? SetModemLines(kLineRts, 0) : SetModemLines(0, kLineRts); }
int RS232Interface::SetDTR(int on) { return on ? SetModemLines(kLineDtr, 0) : SetModemLines(0, kLineDtr); }

// Both lines change in one call: they move together on the wire.
int RS232Interface::SetRTSDTR(int on) {
  return on ? SetModemLines(kOutputLines, 0) : SetModemLines(0, kOutputLines);
}

int RS232Interface::GetCTS() {
  SerialLines* const h = lines;
  if (!h) return E2ERR_PORTNOTAVAILABLE;
  int bits = h->GetModemBits();
  if (bits < 0) return E2ERR_PORTNOTAVAILABLE;
  return (bits & kLineCts) ? 0x10 : 0;
}

int RS232Interface::GetDSR() {
  if (!lines) return E2ERR_PORTNOTAVAILABLE;
  int bits = lines->GetModemBits();
  if (bits < 0) return E2ERR_PORTNOTAVAILABLE;
  return (bits & kLineDsr) ? 0x20 : 0;
}
