// The program run as a command-line job: the peak RSS of a 24C512 read into
// an Intel HEX file on the simulated programmer, with the Qt libraries its
// memory map holds at exit (target: at most 6 MiB, none), and the start-up
// time of --version and of a job that touches nothing next to avrdude's
// (target: at most 1.5 times `avrdude -?`).
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  long maxRssKiB = 0;
  int qtMappings = -1;   // lines of the map naming a Qt library, -1 when not seen
  double seconds = 0;
};

int CountQt(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) n += line.find("libQt") != std::string::npos;
  return n;
}

// Runs argv in folder with stdout and stderr to /dev/null; with traceExit the
// child is stopped as it exits so its map can be read.
Outcome Run(const std::vector<std::string>& args, const std::string& folder, bool traceExit) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    if (traceExit) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  rusage usage{};
  bool optionsSet = false;
  while (wait4(pid, &status, 0, &usage) == pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal = 0;
    if (!optionsSet) {
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
      optionsSet = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      o.qtMappings = CountQt(pid);
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.maxRssKiB = usage.ru_maxrss;
  return o;
}

double MedianSeconds(const std::vector<std::string>& args, const std::string& folder, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Run(args, folder, false).seconds);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string korvane = argc > 1 ? argv[1] : KORVANE_BINARY;
  const std::string avrdude = argc > 2 ? argv[2] : "/usr/bin/avrdude";
  char pattern[] = "/tmp/korvane-bench-cli-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  setenv("KORVANE_SETTINGS", (folder + "/korvane.ini").c_str(), 1);
  std::ofstream(folder + "/korvane.ini") << "BogoMipsX1000=400000\nPowerUpDelay=1\nI2CBusSpeed=TURBO\n";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  const std::vector<std::string> job = {korvane, "-c", "sim", "-p", "24C512", "-x", "SimChip=24C512",
                                        "-x", "SimChipFile=" + folder + "/chip.txt", "-U", "all:r:out.hex:i"};
  const Outcome read = Run(job, folder, true);
  std::printf("korvane -c sim -p 24C512 -U all:r:out.hex:i: exit %d, peak RSS %.1f MiB (target <= 6), "
              "%d Qt mappings at exit (target 0), %.2f s\n",
              read.status, read.maxRssKiB / 1024.0, read.qtMappings, read.seconds);

  const int runs = 41;
  const double reference = MedianSeconds({avrdude, "-?"}, folder, runs);
  const double version = MedianSeconds({korvane, "--version"}, folder, runs);
  const double noop = MedianSeconds({korvane, "-c", "sim", "-p", "24C02", "-n", "-U", "all:r:x.hex"}, folder, runs);
  std::printf("median of %d runs: avrdude -? %.2f ms; korvane --version %.2f ms (%.2fx); "
              "a job that touches nothing (-n) %.2f ms (%.2fx); target <= 1.5x\n",
              runs, reference * 1e3, version * 1e3, version / reference, noop * 1e3, noop / reference);
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
