#include "boards/interfaceset.h"

#include "boards/ch341interface.h"
#include "boards/ftdilines.h"
#include "boards/gpiolines.h"
#include "boards/i2cdevinterface.h"
#include "boards/lptextinterface.h"
#include "boards/modemlineboard.h"
#include "boards/pinboard.h"
#include "boards/spidevinterface.h"

namespace {
constexpr BoardRow kFtdiSerixCable = CableRow(kSerixBoard);
constexpr BoardRow kFtdiJdmCable = CableRow(kJdmBoard);
}  // namespace

void CreateInterfaces(std::array<std::unique_ptr<BusInterface>, kInterfaceSlots>& slots) {
  slots[kSerixApi - 1] = std::make_unique<ModemLineBoard>(kSerixBoard, MakeTtyModemLines());
  slots[kSerixIO - 1] = std::make_unique<ModemLineBoard>(kSerixBoard, MakeUartModemLines());
  slots[kEasyI2CApi - 1] = std::make_unique<LptExtInterface>(kEasyI2CBoard, kLptApi);
  slots[kEasyI2CIO - 1] = std::make_unique<LptExtInterface>(kEasyI2CBoard, kLptDirectIO);
  slots[kAvrIspApi - 1] = std::make_unique<LptExtInterface>(kAvrIspBoard, kLptApi);
  slots[kAvrIspIO - 1] = std::make_unique<LptExtInterface>(kAvrIspBoard, kLptDirectIO);
  slots[kDt006Api - 1] = std::make_unique<LptExtInterface>(kDt006Board, kLptApi);
  slots[kDt006IO - 1] = std::make_unique<LptExtInterface>(kDt006Board, kLptDirectIO);
  slots[kJdmApi - 1] = std::make_unique<ModemLineBoard>(kJdmBoard, MakeTtyModemLines());
  slots[kFtdiTtl - 1] = std::make_unique<PinBoard>(std::make_unique<FtdiLines>());
  slots[kFtdiSerix - 1] = std::make_unique<PinBoard>(std::make_unique<FtdiLines>(), &kFtdiSerixCable);
  slots[kFtdiJdm - 1] = std::make_unique<PinBoard>(std::make_unique<FtdiLines>(), &kFtdiJdmCable);
  slots[kLinuxGpio - 1] = std::make_unique<PinBoard>(std::make_unique<GpioLines>());
  slots[kI2cDev - 1] = std::make_unique<I2cDevInterface>();
  slots[kSpiDev - 1] = std::make_unique<SpiDevInterface>();
  slots[kCh341a - 1] = std::make_unique<Ch341Interface>(kCh341Sockets);
  slots[kCh341a93xx - 1] = std::make_unique<Ch341Interface>(kCh341Adapter93xx);
}

void PrepareSelectedInterface(BusInterface* iface, int type, int jdmCommandDelay) {
  if (iface == nullptr) return;
  if (type >= kEasyI2CApi && type <= kDt006IO) {
    if (auto* lpt = dynamic_cast<LptExtInterface*>(iface))
      lpt->SetAccessMode(type % 2 == 0 ? kLptDirectIO : kLptApi);
    iface->ClosePort();
  }
  if ((type == kJdmApi || type == kFtdiJdm) && jdmCommandDelay >= 0) iface->SetCommandDelay(jdmCommandDelay);
}
