// Loads and saves a full 128 KiB image (ATmega128 program memory) in each
// text format, and a full 16 MiB image (W25Q128 SPI flash) in Intel HEX and
// S-record, and prints the median time of each, next to srec_cat doing the
// same conversion in the same run (binary to text for a save, text to binary
// for a load) and the ratio of the two. srec_cat's times include starting
// the process, as a user running it would see them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/e2appwininfo.h"
#include "files/filebuf.h"

namespace {

int kRuns = 15;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Median time of kRuns calls; negative when a call failed.
double MedianMs(const std::function<bool()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    double start = NowMs();
    if (!run()) return -1;
    times.push_back(NowMs() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

bool Shell(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

void PrintRow(const char* format, const char* operation, double ours, double theirs, long bytes) {
  std::printf("%-10s %-5s %9.2f ms", format, operation, ours);
  if (theirs > 0)
    std::printf("   srec_cat %9.2f ms   ratio %6.2f", theirs, ours / theirs);
  else
    std::printf("   srec_cat       n/a");
  std::printf("   file %ld bytes\n", bytes);
}

// One image of bytes random bytes in the chip's document, through each format.
int RunImage(const std::filesystem::path& dir, const char* title, int family, int subtype, int memType, long bytes,
             int runs, bool withCsm, bool haveSrecCat) {
  kRuns = runs;
  const std::string bin = (dir / "image.bin").string();
  e2AppWinInfo doc(nullptr, nullptr);
  doc.SetDeviceType(family, subtype);
  std::mt19937 rng(1);
  for (long i = 0; i < bytes; ++i) doc.GetBufPtr()[i] = static_cast<uint8_t>(rng());
  {
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(doc.GetBufPtr()), bytes);
  }
  std::printf("%s, median of %d runs%s\n", title, kRuns, haveSrecCat ? "" : " (srec_cat not installed)");
  const struct {
    int id;
    const char* name;
    const char* ext;
    const char* srecFormat;  // null: srec_cat has no such format
  } formats[] = {{kFileIntel, "Intel HEX", "hex", "-intel"},
                 {kFileMotorola, "S-record", "mot", "-motorola"},
                 {kFileCsm, "CSM", "csm", nullptr}};
  int failures = 0;
  for (const auto& f : formats) {
    if (f.id == kFileCsm && !withCsm) continue;
    const std::string ours = (dir / (std::string("ours.") + f.ext)).string();
    const std::string theirs = (dir / (std::string("theirs.") + f.ext)).string();
    std::unique_ptr<FileBuf> format = CreateFileFormat(f.id, &doc);
    doc.SetImageFileName(ours.c_str());

    double save = MedianMs([&] { return format->Save(memType, 0).count > 0; });
    double load = MedianMs([&] { return format->Load(memType, 0).count > 0; });
    double srecSave = -1, srecLoad = -1;
    if (haveSrecCat && f.srecFormat) {
      std::string fmt = f.srecFormat;
      srecSave = MedianMs([&] {
        return Shell("srec_cat '" + bin + "' -binary -o '" + theirs + "' " + fmt + " -output-block-size 16");
      });
      srecLoad = MedianMs([&] {
        return Shell("srec_cat '" + ours + "' " + fmt + " -o '" + (dir / "back.bin").string() + "' -binary");
      });
    }
    if (save < 0 || load < 0) ++failures;
    long size = static_cast<long>(std::filesystem::file_size(ours));
    PrintRow(f.name, "save", save, srecSave, size);
    PrintRow(f.name, "load", load, srecLoad, size);
  }
  return failures;
}

}  // namespace

int main() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const bool haveSrecCat = Shell("command -v srec_cat >/dev/null");
  if (haveSrecCat) {
    double idle = MedianMs([&] { return Shell("srec_cat -generate 0 1 -constant 0 -o /dev/null -binary"); });
    std::printf("srec_cat starting and converting one byte: %.2f ms\n", idle);
  }
  int failures = RunImage(dir, "128 KiB image", 0x03, 0x30, kProgMem, 128 * 1024, 15, true, haveSrecCat);
  failures += RunImage(dir, "16 MiB image", 0x14, 0x04, kAllMem, 16L << 20, 3, false, haveSrecCat);
  std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
