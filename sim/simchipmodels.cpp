// The chip model table: one line per model file (sim/chip<name>.cpp).
#include "sim/simchipregistry.h"

void RegisterLoopbackChips(SimChipRegistry& registry);
void RegisterI2CChips(SimChipRegistry& registry);
// AT90S1200, AT90S2313, AT90S4433, AT90S8515, AT90S8535, ATmega8, ATmega16, ATmega32, ATmega128 (and each -SKEW)
void RegisterAvrChips(SimChipRegistry& registry);
void RegisterSde2506Chips(SimChipRegistry& registry);
void RegisterIMBusChips(SimChipRegistry& registry);
void RegisterSpiChips(SimChipRegistry& registry);   // 25010 ... 25256, 95640, 25LC010A ... 25LC256
void RegisterPicChips(SimChipRegistry& registry);   // PIC16C84/F83/F84/F84A/F627/F628/F876/F877, PIC12C508(A)/509(A)
// 93C06 ... 93C86 (ORG high), 93C06-X8 ... 93C86-X8 (ORG low), X2444, X2445, S2430
void RegisterMicrowireChips(SimChipRegistry& registry);
void RegisterAt89sChips(SimChipRegistry& registry);  // AT89S8252, AT89S53
void RegisterSpiFlashChips(SimChipRegistry& registry);  // W25Q32, W25Q128, W25Q256, XT25F32B

void RegisterAllSimChips(SimChipRegistry& registry) {
  RegisterLoopbackChips(registry);
  RegisterI2CChips(registry);
  RegisterAvrChips(registry);
  RegisterSpiChips(registry);
  RegisterPicChips(registry);
  RegisterSde2506Chips(registry);
  RegisterIMBusChips(registry);
  RegisterMicrowireChips(registry);
  RegisterAt89sChips(registry);
  RegisterSpiFlashChips(registry);
}
