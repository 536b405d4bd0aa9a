#include "boards/spidevinterface.h"

#include <cerrno>
#include <cstdlib>

#include "base/systemreason.h"
#include "ports/portfactory.h"
#include "ports/wait.h"

SpiDevInterface::~SpiDevInterface() { ClosePort(); }

int SpiDevInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;
  std::string path = PortSetting("SPIDevice");
  if (path.empty()) path = kDefaultDevice;
  if (std::string e = CheckDevice("SPIDevice", path, "/dev/spidev0.0"); !e.empty()) return RefusePort(e);
  const std::string chip = PortSetting("SPIResetChip");
  const std::string lineText = PortSetting("SPIResetLine");
  int line = -1;
  if (!chip.empty()) {
    if (std::string e = CheckDevice("SPIResetChip", chip, "/dev/gpiochip0"); !e.empty()) return RefusePort(e);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(lineText.c_str(), &end, 10);
    if (lineText.empty() || errno || *end != '\0' || v < 0 || v > kMaxResetLine)
      return RefusePort("SPIResetLine=" + lineText + ": the GPIO line of the reset, 0.." +
                        std::to_string(kMaxResetLine));
    line = static_cast<int>(v);
  } else if (!lineText.empty()) {
    return RefusePort("SPIResetLine=" + lineText + ": needs SPIResetChip, the GPIO chip of that line");
  }
  auto dev = GetPortFactory().MakeSpiDevice(path, chip, line);
  if (!dev) return E2ERR_PORTNOTAVAILABLE;
  if (int r = dev->Open(path); r != 0) {
    SetSystemReason(path, r);
    if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    return E2ERR_PORTNOTAVAILABLE;
  }
  device = std::move(dev);
  queued.clear();
  releaseAfter.clear();
  answers.Clear();
  resetLevel = -1;
  wireSelected = false;
  failed = 0;
  portNumber = port;
  return 0;
}

void SpiDevInterface::ClosePort() {
  if (device) {
    // The target is let go: chip deselected, RESET high.
    SetResetLine(0);
    FlushLines();
    device->Close();
  }
  device.reset();
  portNumber = 0;
}

int64_t SpiDevInterface::QueueByte(uint8_t out) {
  queued.push_back(out);
  return answers.End() + static_cast<int64_t>(queued.size()) - 1;
}

int SpiDevInterface::FlushLines() {
  if (!device) return failed ? failed : E2ERR_BOARDNOTFOUND;
  if ((queued.empty() && releaseAfter.empty()) || failed) {
    queued.clear();
    releaseAfter.clear();
    return failed;
  }
  const int n = static_cast<int>(queued.size());
  std::vector<uint8_t> in(queued.size(), 0xFF);
  const int r = device->Exchange(queued.data(), in.data(), n, releaseAfter);
  wireSelected = n > 0 && (releaseAfter.empty() || releaseAfter.back() != n);
  if (r != 0) {
    failed = r;
    SetSystemReasonText(device->LastError());
  }
  answers.Append(in);
  queued.clear();
  releaseAfter.clear();
  return failed;
}

int SpiDevInterface::Answer(int64_t slot) {
  if (slot >= answers.End()) FlushLines();
  return failed ? failed : answers.At(slot);
}

void SpiDevInterface::SetClockHz(uint32_t hz) {
  if (!device) return;
  FlushLines();
  if (device->SetClockHz(hz) != 0 && !failed) failed = E2ERR_BADPARAM;
}

void SpiDevInterface::SetResetLine(int v) {
  if (!device) return;
  const int level = Apply(v, kResetInverted);
  if (level == resetLevel) return;
  resetLevel = level;
  // Released: the bytes queued so far are one group; with none queued, a
  // chip still selected by the last exchange is let go by an empty one.
  const int n = static_cast<int>(queued.size());
  if (!level && (n > 0 || wireSelected) && (releaseAfter.empty() || releaseAfter.back() != n))
    releaseAfter.push_back(n);
  if (device->HasResetPin()) {
    FlushLines();
    // A held reset is a low pin, as on the ISP cables.
    if (int r = device->SetResetPin(level ? 0 : 1); r != 0 && !failed) {
      failed = r;
      SetSystemReasonText(device->LastError());
    }
  }
}

void SpiDevInterface::HoldMicroseconds(long us) {
  if (!device) {
    Wait::DelayMicroseconds(us);
    return;
  }
  FlushLines();
  if (us > 0 && !failed) device->Idle(us);   // after a failure nothing is waited for
}

void SpiDevInterface::HoldMilliseconds(long ms) { HoldMicroseconds(ms * 1000); }
