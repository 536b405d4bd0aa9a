#include "bus/busengines.h"

#include "bus/at250bigbus.h"
#include "bus/at89sbus.h"
#include "bus/at90sbus.h"
#include "bus/at93cbus.h"
#include "bus/atmegabus.h"
#include "bus/avr1200bus.h"
#include "bus/i2cbus.h"
#include "bus/imbus.h"
#include "bus/pic12bus.h"
#include "bus/picbusnew.h"
#include "bus/sde2506bus.h"
#include "bus/spiflashbus.h"
#include "bus/sxbus.h"
#include "bus/x2444bus.h"

void CreateBusEngines(std::array<std::unique_ptr<BusIO>, 20>& slots) {
  slots[kBusI2C] = std::make_unique<I2CBus>();
  slots[kBusAt90s] = std::make_unique<At90sBus>();
  slots[kBusAtMega] = std::make_unique<AtMegaBus>();
  slots[kBusSpiFlash] = std::make_unique<SpiFlashBus>();
  slots[kBusAvr1200] = std::make_unique<Avr1200Bus>();
  slots[kBusAt89s] = std::make_unique<At89sBus>();
  slots[kBusAt93c] = std::make_unique<At93cBus>();
  slots[kBusAt250] = std::make_unique<At250Bus>();
  slots[kBusAt250Big] = std::make_unique<At250BigBus>();
  slots[kBusPic] = std::make_unique<PicBus>();
  slots[kBusSx] = std::make_unique<SxBus>();
  slots[kBusSde2506] = std::make_unique<Sde2506Bus>();
  slots[kBusPicNew] = std::make_unique<PicBusNew>();
  slots[kBusIM] = std::make_unique<IMBus>();
  slots[kBusPic12] = std::make_unique<Pic12Bus>();
  slots[kBusX2444] = std::make_unique<X2444Bus>(16);
  slots[kBusX2444Org8] = std::make_unique<X2444Bus>(8);
}
