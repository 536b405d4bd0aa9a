#include "sim/simtracefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {
constexpr const char* kChannelNames[kTraceChannels] = {"clk", "dout", "din", "rst", "pwr"};
constexpr char kIds[kTraceChannels] = {'!', '"', '#', '$', '%'};
}  // namespace

SimTraceFile::~SimTraceFile() { Close(); }

const char* SimTraceFile::ChannelName(int channel) {
  return channel >= 0 && channel < kTraceChannels ? kChannelNames[channel] : "";
}

int SimTraceFile::Open(const std::string& filePath) {
  Close();
  // Only a regular file is ever truncated: a FIFO would block the run, a
  // device would take the trace. Never opened to find out what it is.
  struct stat st{};
  if (stat(filePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? -EISDIR : -EINVAL;
  int fd = open(filePath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -(errno ? errno : EIO);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int e = S_ISREG(st.st_mode) && errno ? errno : EINVAL;
    close(fd);
    return -e;
  }
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    const int e = errno ? errno : EIO;
    close(fd);
    return -e;
  }
  setvbuf(f, nullptr, _IOFBF, 1 << 16);
  file = f;
  path = filePath;
  origin = -1;
  lastStampUs = -1;
  lastNow = -1;
  for (signed char& l : level) l = -1;
  changes = 0;
  ++version;

  char date[64] = "";
  time_t t = time(nullptr);
  struct tm tmv{};
  if (localtime_r(&t, &tmv)) strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tmv);
  fprintf(file, "$date %s $end\n", date);
  fprintf(file, "$version Korvane simulated programmer $end\n");
  fprintf(file, "$comment din is the data the board reads; for I2C it is SDA: "
                "-P i2c:scl=clk:sda=din $end\n");
  fprintf(file, "$timescale 1 us $end\n");
  fprintf(file, "$scope module board $end\n");
  for (int c = 0; c < kTraceChannels; ++c)
    fprintf(file, "$var wire 1 %c %s $end\n", kIds[c], kChannelNames[c]);
  fprintf(file, "$upscope $end\n$enddefinitions $end\n");
  if (fflush(file) != 0) {
    int e = errno ? errno : EIO;
    Close();
    return -e;
  }
  return 0;
}

void SimTraceFile::Close() {
  if (file == nullptr) return;
  fclose(file);
  file = nullptr;
}

void SimTraceFile::Stamp(SimTime now) {
  if (now == lastNow && lastStampUs >= 0) return;
  if (origin < 0) origin = now;
  int64_t us = (now - origin) / 1000;
  if (us <= lastStampUs) us = lastStampUs + 1;
  lastStampUs = us;
  lastNow = now;
  // "#<us>\n", formatted by hand: a trace takes millions of these.
  char line[24];
  char* p = line + sizeof line;
  *--p = '\n';
  uint64_t v = static_cast<uint64_t>(us);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  *--p = '#';
  fwrite(p, 1, static_cast<size_t>(line + sizeof line - p), file);
}

void SimTraceFile::Change(int channel, bool on, SimTime now) {
  if (file == nullptr || channel < 0 || channel >= kTraceChannels) return;
  signed char v = on ? 1 : 0;
  if (level[channel] == v) return;
  level[channel] = v;
  Stamp(now);
  const char line[3] = {on ? '1' : '0', kIds[channel], '\n'};
  fwrite(line, 1, sizeof line, file);
  ++changes;
  ++version;
}

void SimTraceFile::Flush() {
  if (file) fflush(file);
}
