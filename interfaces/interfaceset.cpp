#include "interfaces/interfaceset.h"

#include "document/errors.h"

namespace {

// Stands in for a board class that is not built yet: it never opens.
class UnavailableInterface : public BusInterface {
 public:
  int OpenPort(int) override { return E2ERR_PORTNOTAVAILABLE; }
  void ClosePort() override { portNumber = 0; }
  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return E2ERR_BOARDNOTFOUND; }
  int ReadClockLine() override { return E2ERR_BOARDNOTFOUND; }
  int ReleaseClockData() override { return E2ERR_BOARDNOTFOUND; }
  int ClockDataHigh() override { return 0; }
  int ClockDataLow() override { return 0; }
};

}  // namespace

void CreateInterfaces(std::array<std::unique_ptr<BusInterface>, 9>& slots) {
  for (auto& s : slots) s = std::make_unique<UnavailableInterface>();
}

void PrepareSelectedInterface(BusInterface* iface, int type, int jdmCommandDelay) {
  if (iface == nullptr) return;
  if (type >= kEasyI2CApi && type <= kDt006IO) iface->ClosePort();
  if (type == kJdmApi && jdmCommandDelay >= 0) iface->SetCommandDelay(jdmCommandDelay);
}
