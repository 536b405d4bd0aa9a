#include "app/joboptions.h"

#include <cstdint>
#include <cstring>

#include "boards/businterface.h"
#include "operations/script.h"

namespace {

const std::vector<Programmer> kProgrammers = {
    {"serix", kSerixApi, "Serix board on a serial port's modem lines (-P /dev/ttyS0, /dev/ttyUSB0)"},
    {"serix-io", kSerixIO, "Serix board through the UART's registers (root)"},
    {"jdm", kJdmApi, "JDM board on a serial port's modem lines"},
    {"avrisp", kAvrIspApi, "AVR ISP board on a parallel port (-P /dev/parport0)"},
    {"avrisp-io", kAvrIspIO, "AVR ISP board through the parallel port's registers (root)"},
    {"dt006", kDt006Api, "DT-006 board on a parallel port"},
    {"dt006-io", kDt006IO, "DT-006 board through the parallel port's registers (root)"},
    {"easyi2c", kEasyI2CApi, "EasyI2C board on a parallel port"},
    {"easyi2c-io", kEasyI2CIO, "EasyI2C board through the parallel port's registers (root)"},
    {"ftdi-ttl", kFtdiTtl, "chips on an FT232R's TTL pins (-P USB id or serial, FTDIPins)"},
    {"ftdi-serix", kFtdiSerix, "Serix board on an FTDI USB-RS232 cable"},
    {"ftdi-jdm", kFtdiJdm, "JDM board on an FTDI USB-RS232 cable"},
    {"gpio", kLinuxGpio, "chips on a GPIO chip's lines (-P /dev/gpiochip0, GPIOPins)"},
    {"ch341a", kCh341a, "CH341A USB adapter: I2C and SPI in its sockets (-P <bus>:<device> as lsusb shows)"},
    {"ch341a-93xx", kCh341a93xx, "CH341A with its 93xx adapter: Microwire"},
    {"i2c-dev", kI2cDev, "the kernel's I2C adapter device (-P /dev/i2c-N)"},
    {"spidev", kSpiDev, "the kernel's SPI device (-P /dev/spidevB.C)"},
    {"sim", -1, "the simulated programmer (a JDM board for a PIC, else Serix; -x SimChip=PART)"},
};

}  // namespace

const std::vector<Programmer>& Programmers() { return kProgrammers; }

const Programmer* FindProgrammer(const std::string& name) {
  for (const Programmer& p : kProgrammers)
    if (name == p.name) return &p;
  return nullptr;
}

const char* const kJobHelp = R"(Usage: korvane -p PART -c PROGRAMMER [-P PORT] [options] -U MEMORY:OP:FILE[:FORMAT] ...
       korvane --list-parts | --list-programmers | --version | --help
       korvane [--headless] -s JOB.e2s        (a script; see the user guide)
       korvane [FILE]                         (the window, with an image file)

One job: the -U operations run in the order given; every argument, file
and format is checked before anything touches the chip.

  -p PART          the chip: a catalogue name or a marking (24C256, AT24C256,
                   24LC256-I/P, ATmega8, PIC16F877A); --list-parts lists them;
                   auto: the SPI flash its JEDEC id or SFDP tables describe
  -c PROGRAMMER    the programmer; --list-programmers lists them
                   (without -c: the interface of the settings file)
  -P PORT          its port: a device (/dev/ttyUSB0, /dev/parport0,
                   /dev/gpiochip0, /dev/i2c-1, /dev/spidev0.0), an FTDI USB
                   id or serial, a CH341A's <bus>:<device>, or sim
  -x KEY=VALUE     a setting for this run only, never written to the settings
                   file (-x SimChip=24C256, -x I2CBusSpeed=FAST); repeatable
  -U MEMORY:OP:FILE[:FORMAT]
                   MEMORY  all, prog, data, fuse, lock, calibration
                   OP      r read the chip into FILE, w write FILE to the chip,
                           v verify the chip against FILE
                   FORMAT  i Intel HEX, s Motorola S-record, r raw binary,
                           e native .e2p, c CSM, m an immediate value (fuse,
                           lock: -U fuse:w:0xD9E4:m), a by content (input) or
                           by the name's extension (output; the default)
                   FILE    - is stdin or stdout
                   fuse and lock values are the bytes as the chip stores
                   them (a programmed bit is 0), high byte first: a fresh
                   ATmega8 reads -U fuse:r:- as 0xD9E1; an SPI flash's
                   lock is its status registers (a set bit is 1)
  -e               erase the chip first
  -n               touch nothing: check the job and say what it would do
  -V               no verify after a write (verify is on by default)
  -D               identify the chip and print what was found: an AVR's
                   signature, a PIC16F8xx's device id, a 24xx's size found by
                   reading only (address wrap), an SPI flash's JEDEC id (and
                   SFDP tables for a chip the catalogue does not know)
  --read-repeat N  read N times (1 to 100) and fail naming the first address
                   where two reads differ
  --no-backup      a write does not first read the chip's old contents into
                   FILE.bak beside the input
  --flash-contents REF
                   an SPI flash holds what the raw file REF (the chip's size)
                   holds: a write reads nothing first and makes no FILE.bak,
                   it erases and programs only the 4 KiB sectors where FILE
                   differs from REF and reads them back (with -V nothing
                   else is read)
  --serial         stamp the next serial number into the image before each
                   write (reserved in the settings file, as SERIALNUMBER)
  --json           one JSON object per line on stdout: progress and result
                   (with the result code and its text)
  --headless       no window, whatever the display
  --list-parts, --list-programmers, --version, --help

A write reads the chip first and keeps its old contents in FILE.bak (then
FILE.bak.1, ...) beside the input, and says how many bytes change.

Exit status: 0 success; otherwise the negative result code modulo 256, as a
script's: 254 bad parameters (-2), 253 file not found (-3), 251 bad file
format (-5), 244 missing acknowledge (-12), 243 missing device (-13), 233
wrong chip (-23), 231 unable to probe (-25), 212 the verify after a write
failed (-44), 211 verify failed (-45), 247 not supported (-9).
)";

namespace {

// ---------------------------------------------------------------------------
// Parsing

bool TakeValue(int argc, const char* const* argv, int& i, const char* option, std::string& value,
               std::string& error) {
  const std::string arg = argv[i];
  const size_t n = std::strlen(option);
  if (arg.size() > n) {
    value = arg.substr(n);
    if (value[0] == '=') value.erase(0, 1);
  } else if (i + 1 < argc && argv[i + 1]) {
    value = argv[++i];
  } else {
    error = std::string(option) + " needs a value";
    return false;
  }
  if (value.empty()) {
    error = std::string(option) + " needs a value";
    return false;
  }
  return true;
}

bool ParseMemory(const std::string& word, Memory& memory) {
  static const std::pair<const char*, Memory> kWords[] = {
      {"all", Memory::kAll},   {"prog", Memory::kProg}, {"data", Memory::kData},
      {"fuse", Memory::kFuse}, {"lock", Memory::kLock}, {"calibration", Memory::kCalibration},
  };
  for (const auto& [w, m] : kWords)
    if (word == w) {
      memory = m;
      return true;
    }
  return false;
}

bool ParseStep(const std::string& text, Step& step, std::string& error) {
  step.text = text;
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) {
    error = "-U " + text + ": give MEMORY:OP:FILE[:FORMAT]";
    return false;
  }
  if (!ParseMemory(text.substr(0, first), step.memory)) {
    error = "-U " + text + ": unknown memory \"" + text.substr(0, first) +
            "\" (all, prog, data, fuse, lock, calibration)";
    return false;
  }
  const std::string op = text.substr(first + 1, second - first - 1);
  if (op != "r" && op != "w" && op != "v") {
    error = "-U " + text + ": unknown operation \"" + op + "\" (r, w, v)";
    return false;
  }
  step.op = op[0];
  std::string rest = text.substr(second + 1);
  // A file name may hold colons; a last field of one letter is the format.
  const size_t last = rest.rfind(':');
  if (last != std::string::npos && rest.size() - last == 2) {
    step.format = rest[last + 1];
    rest.resize(last);
    if (std::strchr("isrecma", step.format) == nullptr) {
      error = "-U " + text + ": unknown format \"" + std::string(1, step.format) + "\" (i, s, r, e, c, m, a)";
      return false;
    }
  }
  if (rest.empty()) {
    error = "-U " + text + ": no file";
    return false;
  }
  step.file = rest;
  const bool bits = step.memory == Memory::kFuse || step.memory == Memory::kLock;
  if (step.format == 'm' && !(bits && step.op != 'r')) {
    error = "-U " + text + ": an immediate value (:m) is written to or compared with fuse or lock";
    return false;
  }
  if ((bits || step.memory == Memory::kCalibration) && step.format != 'm' && step.format != 'a') {
    error = "-U " + text + ": a fuse, lock or calibration value is a number, in the file or given with :m";
    return false;
  }
  if (step.memory == Memory::kCalibration && step.op != 'r') {
    error = "-U " + text + ": the calibration byte can only be read";
    return false;
  }
  if (step.format == 'm' &&
      !ParseScriptNumber(step.file, 0, 0, UINT32_MAX, step.value)) {
    error = "-U " + text + ": \"" + step.file + "\" is not a number from 0 to 0xFFFFFFFF";
    return false;
  }
  return true;
}

}  // namespace

bool ParseJob(int argc, const char* const* argv, JobOptions& job, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string arg = argv[i];
    std::string value;
    auto is = [&](const char* option) { return arg.rfind(option, 0) == 0; };
    if (arg == "--list-parts") job.listParts = true;
    else if (arg == "--list-programmers") job.listProgrammers = true;
    else if (arg == "--version") job.version = true;
    else if (arg == "--help" || arg == "-h" || arg == "-?") job.help = true;
    else if (arg == "--json") job.json = true;
    else if (arg == "--no-backup") job.noBackup = true;
    else if (arg == "--serial") job.serial = true;
    else if (arg == "-e") job.erase = true;
    else if (arg == "-n") job.dryRun = true;
    else if (arg == "-V") job.noVerify = true;
    else if (arg == "-D") job.identify = true;
    else if (is("--read-repeat")) {
      if (!TakeValue(argc, argv, i, "--read-repeat", value, error)) return false;
      if (!ParseScriptNumber(value, 10, 1, 100, job.readRepeat)) {
        error = "--read-repeat " + value + ": give a whole number from 1 to 100";
        return false;
      }
    } else if (is("--flash-contents")) {
      if (!TakeValue(argc, argv, i, "--flash-contents", job.flashContents, error)) return false;
    } else if (is("-p") && arg.rfind("--", 0) != 0) {
      if (!TakeValue(argc, argv, i, "-p", job.part, error)) return false;
    } else if (is("-c")) {
      if (!TakeValue(argc, argv, i, "-c", job.programmer, error)) return false;
    } else if (is("-P")) {
      if (!TakeValue(argc, argv, i, "-P", job.port, error)) return false;
    } else if (is("-x")) {
      if (!TakeValue(argc, argv, i, "-x", value, error)) return false;
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "-x " + value + ": give KEY=VALUE";
        return false;
      }
      job.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (is("-U")) {
      if (!TakeValue(argc, argv, i, "-U", value, error)) return false;
      Step step;
      if (!ParseStep(value, step, error)) return false;
      job.steps.push_back(step);
    } else {
      error = arg[0] == '-' ? "unknown option " + arg : "unexpected argument \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

bool IsJobOption(const char* arg) {
  if (arg == nullptr) return false;
  static const char* const kWords[] = {"--list-parts", "--list-programmers", "--version", "--help", "--json",
                                       "--no-backup", "--serial", "-e", "-n", "-V", "-D", "-h", "-?"};
  for (const char* w : kWords)
    if (std::strcmp(arg, w) == 0) return true;
  if (std::strncmp(arg, "--read-repeat", 13) == 0 || std::strncmp(arg, "--flash-contents", 16) == 0) return true;
  // Qt's own options for the window (-platform offscreen, -plugin ...) start no job.
  if (std::strncmp(arg, "-platform", 9) == 0 || std::strcmp(arg, "-plugin") == 0) return false;
  return arg[0] == '-' && arg[1] != '\0' && std::strchr("pcPxU", arg[1]) != nullptr;
}
