// "Bus Speed": one speed word for the bus of the selected chip's family.
#include <initializer_list>
#include <string>
#include <vector>

#include "bus/busspeed.h"
#include "catalogue/catalogue.h"
#include "settings/e2profile.h"
#include "ui/dialogs.h"
#include "ui/dialogs_controls.h"
#include "gui/gui.h"

using namespace dlg;

namespace {

enum SpeedId { kSpeedLabel = 10, kSpeedCombo = 11 };

struct SpeedKey {
  std::initializer_list<int> families;
  const char* key;
  int (E2Profile::*get)();
  Result (E2Profile::*set)(int);
};

const SpeedKey kKeys[] = {
    {{kFamilyE24xx, kFamilyE24xx1, kFamilyE2401, kFamilyE24xx5, kFamilyE24xx2, kFamilyAt17xxx}, "I2CBusSpeed",
     &E2Profile::GetI2CBusSpeed, &E2Profile::SetI2CBusSpeed},
    {{kFamilyAt250xx, kFamilyAt25xxx, kFamilyAt90sxx, kFamilyAt89sxx, kFamilySpiFlash}, "SPIBusSpeed", &E2Profile::GetSPIBusSpeed,
     &E2Profile::SetSPIBusSpeed},
    {{kFamilyAt93cxx, kFamilyAt93cxx8, kFamilyX2444}, "MicroWireBusSpeed", &E2Profile::GetMicroWireBusSpeed,
     &E2Profile::SetMicroWireBusSpeed},
    {{kFamilyPic16xx, kFamilyPic168xx, kFamilyPic125xx}, "PICBusSpeed", &E2Profile::GetPICBusSpeed,
     &E2Profile::SetPICBusSpeed},
    {{kFamilySde2506}, "SDEBusSpeed", &E2Profile::GetSDEBusSpeed, &E2Profile::SetSDEBusSpeed},
    {{kFamilyNvm3060}, "IMBusSpeed", &E2Profile::GetIMBusSpeed, &E2Profile::SetIMBusSpeed},
};

const SpeedKey* KeyOf(int deviceType) {
  const int family = GetFamily(deviceType);
  for (const SpeedKey& k : kKeys)
    for (int f : k.families)
      if (f == family) return &k;
  return nullptr;
}

}  // namespace

bool AskBusSpeed(GuiBackend& gui, E2Profile& settings, int deviceType) {
  const SpeedKey* key = KeyOf(deviceType);
  const DeviceFamily* family = FindDeviceFamily(GetFamily(deviceType));
  if (!key || !family) return false;
  const int speed = static_cast<int>(BusSpeedFromNumber((settings.*key->get)()));
  std::vector<std::string> words;
  for (int i = 0; i < kBusSpeedCount; ++i) words.push_back(BusSpeedWord(i));

  DialogModel m;
  m.title = "Bus Speed";
  m.message = Printf(" Bus speed of the %s (%s) ", family->menuGroup, key->key);
  m.controls.push_back(Message(kSpeedLabel));
  m.controls.push_back(Combo(kSpeedCombo, " Speed ", words, speed, {0, 0, kSpeedLabel}));
  m.controls.push_back(Cancel());
  m.controls.push_back(Ok());
  if (gui.RunModalDialog(m) != kOkId) return false;
  const int chosen = m.Value(kSpeedCombo);
  if (chosen < 0 || chosen >= kBusSpeedCount) return false;
  return (settings.*key->set)(chosen).Ok();
}
