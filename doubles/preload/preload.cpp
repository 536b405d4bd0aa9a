// The FT232R double as a shared object for another program's libftdi
// (LD_PRELOAD). Set up from the environment:
//   KORVANE_DOUBLE_CHIP       the part in the socket (a SimChip name)
//   KORVANE_DOUBLE_CHIPFILE   its memory file (SimChipFile)
//   KORVANE_DOUBLE_PINS       the wiring, in FTDIPins form
//   KORVANE_DOUBLE_TRANSFER_US  the cost of a USB request
//   KORVANE_DOUBLE_REPORT     a file that receives, at exit, the modelled
//                             nanoseconds since it was loaded and the counts
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doubles/ftdidouble.h"
#include "doubles/preload/envsettings.h"
#include "boards/transportsettings.h"
#include "sim/simports.h"

namespace {

int64_t startNs = 0;

void Report() {
  const std::string path = Env("KORVANE_DOUBLE_REPORT");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    const ftdidouble::Counts& c = ftdidouble::Stats();
    std::fprintf(f, "%lld %lld %lld %lld %lld\n", static_cast<long long>(ftdidouble::Now() - startNs),
                 static_cast<long long>(c.writes), static_cast<long long>(c.reads),
                 static_cast<long long>(c.controls), static_cast<long long>(c.bytes));
    std::fclose(f);
  }
  ftdidouble::Reset();   // the chip's memory saved
}

__attribute__((constructor)) void SetUp() {
  static EnvSettings settings;
  RegisterSimulatedProgrammer(&settings);
  ftdidouble::Config& c = ftdidouble::Settings();
  if (std::string pins = Env("KORVANE_DOUBLE_PINS"); !pins.empty()) {
    BoardRow row;
    if (std::string e = ParseFtdiRow(pins, &row); !e.empty())
      std::fprintf(stderr, "KORVANE_DOUBLE_PINS=%s: %s\n", pins.c_str(), e.c_str());
    else
      c.wiring = row.lines;
  }
  if (std::string us = Env("KORVANE_DOUBLE_TRANSFER_US"); !us.empty()) c.transferNs = std::atoll(us.c_str()) * 1000;
  startNs = ftdidouble::Now();
  std::atexit(Report);
}

}  // namespace
