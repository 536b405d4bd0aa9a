#include "bus/busengines.h"

#include "bus/at93cbus.h"
#include "bus/x2444bus.h"
#include "bus/at250bigbus.h"
#include "bus/i2cbus.h"
#include "bus/at90sbus.h"
#include "bus/atmegabus.h"
#include "bus/avr1200bus.h"
#include "bus/imbus.h"
#include "bus/sde2506bus.h"
#include "bus/sxbus.h"
#include "bus/at89sbus.h"
#include "bus/pic12bus.h"
#include "bus/picbusnew.h"

void CreateBusEngines(std::array<std::unique_ptr<BusIO>, 20>& slots) {
  for (auto& s : slots) s.reset();
  slots[kBusI2C] = std::make_unique<I2CBus>();
  slots[kBusAt90s] = std::make_unique<At90sBus>();
  slots[kBusAtMega256Delay] = std::make_unique<AtMegaBus>(256, 0);
  slots[kBusAtMega128] = std::make_unique<AtMegaBus>(128, 1);
  slots[kBusAtMega64] = std::make_unique<AtMegaBus>(64, 1);
  slots[kBusAtMega32] = std::make_unique<AtMegaBus>(32, 1);
  slots[kBusAtMega256] = std::make_unique<AtMegaBus>(256, 1);
  slots[kBusAvr1200] = std::make_unique<Avr1200Bus>();
  slots[kBusAt250] = std::make_unique<At250Bus>(), slots[kBusAt250Big] = std::make_unique<At250BigBus>();
  slots[kBusPic] = std::make_unique<PicBus>(), slots[kBusPicNew] = std::make_unique<PicBusNew>(), slots[kBusPic12] = std::make_unique<Pic12Bus>();
  slots[kBusSx] = std::make_unique<SxBus>();
  slots[kBusSde2506] = std::make_unique<Sde2506Bus>();
  slots[kBusIM] = std::make_unique<IMBus>();
  slots[kBusAt93c] = std::make_unique<At93cBus>();
  slots[kBusX2444] = std::make_unique<X2444Bus>(16);
  slots[kBusX2444Org8] = std::make_unique<X2444Bus>(8);
  slots[kBusAt89s] = std::make_unique<At89sBus>();
}
