#include "boards/businterface.h"

#include <cstring>
#include <strings.h>

#include "base/errors.h"
#include "ports/wait.h"

namespace {

constexpr InterfaceEntry kInterfaces[] = {
    {kSerialPort, 0, "SerixAPI", kSerixApi, "Serix API"},
    {kSerialPort, 1, "SerixI/O", kSerixIO, "Serix I/O"},
    {kSerialPort, 2, "JDM-API", kJdmApi, "JDM API"},
    {kParallelPort, 0, "AvrISP-API", kAvrIspApi, "Avr ISP API"},
    {kParallelPort, 1, "AvrISP-I/O", kAvrIspIO, "Avr ISP I/O"},
    {kParallelPort, 2, "DT-006-API", kDt006Api, "DT-006 API"},
    {kParallelPort, 3, "DT-006-I/O", kDt006IO, "DT-006 I/O"},
    {kParallelPort, 4, "EasyI2C-API", kEasyI2CApi, "EasyI2C API"},
    {kParallelPort, 5, "EasyI2C-I/O", kEasyI2CIO, "EasyI2C I/O"},
    {kUsbPort, 0, "FTDI-TTL", kFtdiTtl, "FTDI TTL"},
    {kUsbPort, 1, "FTDI-Serix", kFtdiSerix, "FTDI Serix"},
    {kUsbPort, 2, "FTDI-JDM", kFtdiJdm, "FTDI JDM"},
    {kUsbPort, 3, "CH341A", kCh341a, "CH341A"},
    {kUsbPort, 4, "CH341A-93xx", kCh341a93xx, "CH341A 93xx"},
    {kGpioPort, 0, "LinuxGPIO", kLinuxGpio, "Linux GPIO"},
    {kGpioPort, 1, "I2C-dev", kI2cDev, "Linux I2C"},
    {kGpioPort, 2, "SPI-dev", kSpiDev, "Linux SPI"},
    {-1, -1, nullptr, kInterfaceTerminator, nullptr},
};

const InterfaceEntry* FindById(int typeId) {
  const InterfaceEntry* e = kInterfaces;
  for (; e->word != nullptr; ++e)
    if (e->typeId == typeId) return e;
  return e;  // terminator
}

}  // namespace

const InterfaceEntry* InterfaceTable() { return kInterfaces; }

int NameToInterfaceType(const char* word) {
  if (word == nullptr) return kInterfaces[0].typeId;
  for (const InterfaceEntry* e = kInterfaces; e->word != nullptr; ++e)
    if (strcasecmp(e->word, word) == 0) return e->typeId;
  return kInterfaceTerminator;
}

const char* InterfaceTypeToName(int typeId) { return FindById(typeId)->word; }
const char* InterfaceTypeToDialogText(int typeId) { return FindById(typeId)->dialogText; }
int InterfaceTypeToPortKind(int typeId) { return FindById(typeId)->portKind; }
int InterfaceTypeToPosition(int typeId) { return FindById(typeId)->position; }

int PortKindPositionToInterfaceType(int portKind, int position) {
  const InterfaceEntry* e = kInterfaces;
  for (; e->word != nullptr; ++e)
    if (e->portKind == portKind && e->position == position) return e->typeId;
  return e->typeId;
}

const char* CentredDialogText(const char* text, char out[14]) {
  constexpr int kWidth = 13;
  int len = text ? static_cast<int>(strnlen(text, kWidth)) : 0;
  int left = (kWidth - len) / 2;
  memset(out, ' ', kWidth);
  if (len) memcpy(out + left, text, len);
  out[kWidth] = '\0';
  return out;
}

int BusInterface::TryPort(int port) {
  int result = BeginPortTest(port);
  EndPortTest();
  return result;
}

int BusInterface::TestHardware(int port) { return TryPort(port); }

int BusInterface::LoopFollows(const std::function<int(int level)>& drive) {
  for (int level : {1, 0, 1})
    if (drive(level) != level) return E2ERR_PORTNOTAVAILABLE;
  return 0;
}

int BusInterface::BeginPortTest(int port) {
  savedPort = portNumber;
  ClosePort();
  return OpenPort(port);
}

void BusInterface::EndPortTest() {
  if (portNumber != 0) ClosePort();
  if (savedPort != 0) OpenPort(savedPort);
  savedPort = 0;
}

int BusInterface::SetTargetPower(int) { return 0; }
int BusInterface::SupplyFromResetLine(int on) {
  if (on)
    SetResetLine(1);
  else
    DropLines();
  return 0;
}
void BusInterface::DropLines() {
  LowerClockData();
  SetResetLine(0);
}
void BusInterface::SetResetLine(int) {}
void BusInterface::SetPicDataLine(int v) { SetDataLine(!v); }
void BusInterface::SetClockDataLines(int clock, int data) {
  SetClockLine(clock);
  SetDataLine(data);
}
void BusInterface::LowerClockData() {}
void BusInterface::DriveClockDataTogether(int level) {
  if (Apply(level, kClockInverted) == Apply(level, kDataOutInverted)) {
    SetClockDataLines(level, level);
    return;
  }
  SetClockLine(level);
  SetDataLine(level);
}
void BusInterface::HoldMicroseconds(long us) { Wait::DelayMicroseconds(us); }
void BusInterface::HoldMilliseconds(long ms) { Wait::DelayMilliseconds(ms); }
