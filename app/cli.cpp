#include "app/cli.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/e2app.h"
#include "app/jobfiles.h"
#include "app/joboptions.h"
#include "app/jobreport.h"
#include "base/atomicfile.h"
#include "base/errors.h"
#include "base/regularfile.h"
#include "boards/businterface.h"
#include "bus/busio.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "catalogue/marking.h"
#include "devices/at90sxx.h"
#include "devices/device.h"
#include "devices/pic168xx.h"
#include "devices/spiflash.h"
#include "document/e2appwininfo.h"
#include "operations/script.h"
#include "operations/session.h"
#include "ports/backends.h"
#include "settings/settingspath.h"
#include "ui/bittable.h"
#include "ui/chipsearch.h"
#include "ui/menutable.h"

namespace {

// Fuse and lock values travel as the chip stores them (a programmed bit is
// 0), as datasheets and other programmers print them: a fresh ATmega8 reads
// 0xD9E1. The document keeps 1 for a set bit in four byte groups, the
// complement of those bytes except in an SPI flash's status registers; only
// the groups the part has take part, highest first.
struct ChipBits {
  const BitGroup* groups = nullptr;  // nullptr: the part has no layout; values pass unchanged
  int32_t type = 0;
  bool lock = false;

  int Digits() const {
    if (!groups) return 2;
    for (int g = 0; g < 4; ++g)
      if (groups[g].mask) return 2 * (4 - g);
    return 2;
  }
  // The part has a layout, and no byte in it.
  bool Missing() const {
    if (!groups) return false;
    for (int g = 0; g < 4; ++g)
      if (groups[g].mask) return false;
    return true;
  }
  uint8_t Mask(int g) const { return groups[g].mask & ChipByteMask(type, lock, g); }
  uint32_t FromDocument(uint32_t value) const {
    if (!groups) return value;
    uint32_t chip = 0;
    for (int g = 0; g < 4; ++g)
      if (groups[g].mask) chip |= uint32_t(ChipByteOf(type, lock, g, (value >> (8 * (3 - g))) & 0xFF)) << (8 * (3 - g));
    return chip;
  }
  // False when the chip value has bits above the part's bytes.
  bool ToDocument(uint32_t chip, uint32_t& value) const {
    if (!groups) {
      value = chip;
      return true;
    }
    uint32_t width = 0;
    value = 0;
    for (int g = 0; g < 4; ++g) {
      if (!groups[g].mask) continue;
      const int shift = 8 * (3 - g);
      width |= uint32_t(ChipByteMask(type, lock, g)) << shift;
      value |= uint32_t((ChipBitsInverted(type) ? ~(chip >> shift) : chip >> shift) & Mask(g)) << shift;
    }
    return (chip & ~width) == 0;
  }
};

ChipBits ChipBitsOf(int32_t type, bool lock) {
  const BitRecord* record = FindBitRecord(type);
  return ChipBits{record ? (lock ? record->lock : record->fuse) : nullptr, type, lock};
}



// ---------------------------------------------------------------------------
// Parts, files and formats

// The type -p names: a marking's best type, or the one catalogue name that
// holds the text; -1 with the reason otherwise.
int32_t FindPart(const std::string& text, std::string& error) {
  // The families with an Auto type of their own are named in full ("AVR Auto").
  if (strcasecmp(text.c_str(), "auto") == 0) return kSpiFlashAuto;
  if (!TypesForMarking(text).empty()) return SearchChips(text, 1).empty() ? -1 : SearchChips(text, 1)[0].type;
  const std::vector<ChipChoice> choices = SearchChips(text, 8);
  const std::string wanted = NormalisedMarking(text);
  for (const ChipChoice& c : choices) {
    const char* name = GetTypeNameById(c.type);
    if (name && NormalisedMarking(name) == wanted) return c.type;
  }
  if (choices.size() == 1) return choices[0].type;
  if (choices.empty()) {
    error = "no catalogued chip is named or marked \"" + text + "\"; korvane --list-parts lists them";
  } else {
    error = "\"" + text + "\" names more than one chip:";
    for (const ChipChoice& c : choices) error += "\n" + c.label;
  }
  return -1;
}

// --flash-contents: the file's bytes, exactly size of them; 0, or the
// failure with its reason.
int ReadFlashContents(const std::string& path, long size, std::string& bytes, std::string& why) {
  const std::string shown = "--flash-contents " + path;
  const RegularFile file = OpenRegularFileForRead(path.c_str());
  if (!file.Opened()) {
    why = shown + ": " + (file.notRegular ? std::string("not a regular file") : std::strerror(file.error));
    return E2ERR_FILENOTFOUND;
  }
  bool tooBig = false;
  const int error = ReadToEnd(file.fd, bytes, static_cast<size_t>(size), tooBig);
  close(file.fd);
  if (error != 0) {
    why = shown + ": " + std::strerror(error);
    return E2ERR_FILENOTFOUND;
  }
  if (tooBig || static_cast<long>(bytes.size()) != size) {
    why = shown + ": holds " + (tooBig ? "more than " + std::to_string(size) : std::to_string(bytes.size())) +
          " bytes; the chip's image is " + std::to_string(size) + " bytes (a raw file of the whole chip)";
    return E2ERR_BADFILEFORMAT;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The job

class Job {
 public:
  Job(JobOptions& options, Reporter& out) : opt(options), out(out) {}
  int Run(const std::string& programPath);

 private:
  // A failure; without a text, the operation has said why already.
  int Fail(int code, const std::string& text) {
    out.Result(code, text.empty() ? DescribeResult(code, nullptr).text : text, !text.empty());
    return code;
  }
  int CheckSteps();
  int CheckFlashContents();
  // Gives the document the contents --flash-contents names.
  int AssumeFlashContents();
  int Identify(bool print);
  int IdentifyAvr(bool print);
  int IdentifyPic(bool print);
  int IdentifyFlash(bool print);
  int AdoptFlash(bool print);
  int IdentifyI2CSize();
  int RunStep(Step& step);
  int ReadData(Step& step);
  int WriteData(Step& step);
  int Bits(Step& step);
  int CheckBitsValue(const Step& step);
  int Calibration(Step& step);
  int Output(const Step& step, const std::string& line);
  std::string PartName() const {
    if (!adoptedName.empty()) return adoptedName;
    const char* name = GetTypeNameById(partType);
    return name ? name : "chip";
  }

  JobOptions& opt;
  Reporter& out;
  int32_t partType = -1;
  // An SPI flash -p auto took by its SFDP tables.
  std::string adoptedName;
  std::unique_ptr<JobGui> gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
  std::unique_ptr<JobObserver> observer;
  std::unique_ptr<OperationSession> ops;
  TempFile stdinCopy;
  std::vector<std::unique_ptr<TempFile>> outputs;
};

int Job::CheckSteps() {
  int stdinUsers = 0;
  e2AppWinInfo scratch(nullptr, nullptr);
  scratch.SetDeviceType(GetFamily(partType), GetSubtype(partType));
  for (Step& step : opt.steps) {
    const bool data = IsData(step.memory);
    // Without a split the image is all data memory: prog holds nothing.
    if (step.memory == Memory::kProg && scratch.GetSplit() <= 0)
      return Fail(E2ERR_BADPARAM, "-U " + step.text + ": the " + PartName() + " has no program memory of its own; give all");
    // Only the AVR engines read a calibration byte.
    if (step.memory == Memory::kCalibration && GetFamily(partType) != kFamilyAt90sxx &&
        GetFamily(partType) != kFamilyAt89sxx)
      return Fail(E2ERR_BADPARAM, "-U " + step.text + ": the " + PartName() + " has no calibration byte");
    if (!data && step.memory != Memory::kCalibration) {
      const bool fuse = step.memory == Memory::kFuse;
      if (ChipBitsOf(partType, !fuse).Missing())
        return Fail(E2ERR_BADPARAM, "-U " + step.text + ": the " + PartName() + " has no " + (fuse ? "fuse" : "lock") +
                                        " bits");
    }
    if (step.format == 'm') {
      if (int r = CheckBitsValue(step)) return r;
      continue;
    }
    if (step.op == 'r') {
      if (step.file == "-") {
        if (opt.json) return Fail(E2ERR_BADPARAM, "-U " + step.text + ": --json prints on stdout; name a file");
        if (data && step.format == 'a')
          return Fail(E2ERR_BADPARAM, "-U " + step.text + ": name the format for stdout (:i, :s, :r, :e or :c)");
        continue;
      }
      if (std::string why = OutputProblem(step.file); !why.empty()) return Fail(E2ERR_CREATEFILE, why);
      if (data && step.format == 'a' && FileFormatOfName(step.file) < 0)
        return Fail(E2ERR_BADPARAM, "-U " + step.text + ": the name " + step.file +
                                        " tells no format; add :i, :s, :r, :e or :c");
      step.path = step.file;
      continue;
    }
    if (step.file == "-") {
      if (++stdinUsers > 1) return Fail(E2ERR_BADPARAM, "only one -U can read stdin");
      if (stdinCopy.path.empty() || !CopyStdinTo(stdinCopy.path))
        return Fail(E2ERR_FILENOTFOUND, "stdin cannot be read");
      step.path = stdinCopy.path;
    } else {
      int code = 0;
      if (std::string why = InputProblem(step.file, code); !why.empty()) return Fail(code, why);
      step.path = step.file;
    }
    const std::string shown = step.file == "-" ? "stdin" : step.file;
    if (!data) {
      // A fuse or lock value in a file: its one number.
      // Opened as a regular file only: it may have been swapped since it was checked.
      const RegularFile file = OpenRegularFileForRead(step.path.c_str());
      FILE* f = file.Opened() ? fdopen(file.fd, "r") : nullptr;
      if (file.Opened() && !f) close(file.fd);
      char word[64] = {};
      const bool read = f && std::fscanf(f, "%63s", word) == 1;
      if (f) std::fclose(f);
      if (!read || !ParseScriptNumber(word, 0, 0, UINT32_MAX, step.value))
        return Fail(E2ERR_BADFILEFORMAT, shown + ": holds no number from 0 to 0xFFFFFFFF");
      if (int r = CheckBitsValue(step)) return r;
      continue;
    }
    std::string why;
    if (int r = LoadInto(scratch, step.path, shown, step.format, MemoryType(step.memory), step.loadedFormat, why))
      return Fail(r, why);
    // A native file names its chip, and loading it selects that type: the
    // job would drive the chip as that part instead of the one -p names.
    if (const auto fileType = static_cast<int32_t>(scratch.GetDeviceType());
        fileType != partType && !(partType == kSpiFlashAuto && GetFamily(fileType) == kFamilySpiFlash)) {
      const char* name = GetTypeNameById(fileType);
      return Fail(E2ERR_BADPARAM, shown + " holds an image of the " + (name ? name : "chip of another type") +
                                      ", not of the " + PartName() + " of -p");
    }
  }
  if (opt.serial)
    if (std::string problem = SerialNumberPlaceProblem(*app, scratch); !problem.empty())
      return Fail(E2ERR_BADPARAM, "Serial number not stamped: " + problem);
  return 0;
}

int Job::CheckFlashContents() {
  if (opt.flashContents.empty()) return 0;
  const std::string shown = "--flash-contents " + opt.flashContents;
  if (GetFamily(partType) != kFamilySpiFlash)
    return Fail(E2ERR_BADPARAM, shown + ": the " + PartName() + " is no SPI flash");
  if (std::none_of(opt.steps.begin(), opt.steps.end(), [](const Step& s) { return s.op == 'w' && IsData(s.memory); }))
    return Fail(E2ERR_BADPARAM, shown + ": it tells a write what the chip holds; give -U all:w:FILE");
  int code = 0;
  if (std::string why = InputProblem(opt.flashContents, code); !why.empty()) return Fail(code, "--flash-contents " + why);
  // The size of an Auto part is known once the chip is identified.
  if (partType == kSpiFlashAuto) return 0;
  std::string bytes, why;
  const long size = static_cast<long>(GetTypeSize(GetFamily(partType), GetSubtype(partType))) *
                    GetTypeBlockSize(GetFamily(partType), GetSubtype(partType));
  if (int r = ReadFlashContents(opt.flashContents, size, bytes, why)) return Fail(r, why);
  return 0;
}

int Job::AssumeFlashContents() {
  if (opt.flashContents.empty()) return 0;
  std::string bytes, why;
  if (int r = ReadFlashContents(opt.flashContents, doc->GetSize(), bytes, why)) {
    out.Message(why);
    return r;
  }
  doc->AssumeFlashContents(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<long>(bytes.size()),
                           "were taken to hold what " + opt.flashContents + " holds");
  return 0;
}

int Job::Run(const std::string& programPath) {
  if (opt.part.empty()) return Fail(E2ERR_BADPARAM, "-p PART names the chip; korvane --list-parts lists them");
  std::string error;
  partType = FindPart(opt.part, error);
  if (partType < 0) return Fail(E2ERR_BADPARAM, error);
  if (opt.steps.empty() && !opt.erase && !opt.identify)
    return Fail(E2ERR_BADPARAM, "nothing to do: give -U, -e or -D");
  if (opt.serial && std::none_of(opt.steps.begin(), opt.steps.end(),
                                 [](const Step& s) { return s.op == 'w' && IsData(s.memory); }))
    return Fail(E2ERR_BADPARAM, "--serial stamps the image of a write: give -U all:w:FILE (or prog, data)");

  const Programmer* programmer = nullptr;
  if (!opt.programmer.empty()) {
    programmer = FindProgrammer(opt.programmer);
    if (!programmer)
      return Fail(E2ERR_BADPARAM, "unknown programmer " + opt.programmer + "; korvane --list-programmers lists them");
    if (programmer->type == 0) return Fail(E2ERR_NOTSUPPORTED, opt.programmer + " is not in this build");
  }
  gui = std::make_unique<JobGui>(out);
  app = std::make_unique<e2App>(gui.get());
  for (const auto& [key, value] : opt.settings) {
    if (strcasecmp(key.c_str(), "SerialNumberVal") == 0)
      return Fail(E2ERR_BADPARAM, "-x SerialNumberVal: the serial number is reserved in the settings file, "
                                  "not set for one run");
    if (app->SetRunValue(key, value).Failed()) return Fail(E2ERR_BADPARAM, "-x " + key + "=" + value + ": not a setting");
  }
  if (programmer) {
    // The simulated programmer is the board that reaches the part: JDM for
    // a PIC, Serix for the others.
    const int family = GetFamily(partType);
    const bool pic = family == kFamilyPic16xx || family == kFamilyPic168xx || family == kFamilyPic125xx;
    const int type = programmer->type >= 0 ? programmer->type : pic ? kJdmApi : kSerixApi;
    app->SetRunValue("InterfaceType", InterfaceTypeToName(type));
    std::string port = opt.port.empty() && programmer->type < 0 ? "sim" : opt.port;
    if (!port.empty()) {
      if (port[0] == '/') {
        struct stat st;
        if (stat(port.c_str(), &st) != 0) return Fail(E2ERR_PORTNOTAVAILABLE, port + ": " + std::strerror(errno));
        if (!S_ISCHR(st.st_mode)) return Fail(E2ERR_PORTNOTAVAILABLE, port + ": not a device");
      }
      switch (type) {
        case kCh341a: case kCh341a93xx: app->SetRunValue("CH341Device", port); break;
        case kI2cDev: app->SetRunValue("I2CDevice", port); break;
        case kSpiDev: app->SetRunValue("SPIDevice", port); break;
        default:
          switch (InterfaceTypeToPortKind(type)) {
            case kSerialPort: app->SetRunValue("COM1Device", port); break;
            case kParallelPort: app->SetRunValue("LPT1Device", port); break;
            case kUsbPort: app->SetRunValue("FTDIDevice", port); break;
            case kGpioPort: app->SetRunValue("GPIODevice", port); break;
          }
      }
      app->SetRunValue("PortNumber", "1");
    }
  } else if (!opt.port.empty()) {
    return Fail(E2ERR_BADPARAM, "-P names the port of a programmer: give -c too");
  }
  // The settings file is read, not written, before the chip is touched:
  // a value the run may not use fails -n too.
  app->SetFileName(SettingsFilePath(programPath));
  if (const std::string problem = app->StoredSettingProblem(); !problem.empty())
    return Fail(E2ERR_BADPARAM, DescribeResult(E2ERR_BADPARAM).text + "\n" + problem);
  if (int r = CheckSteps()) return r;
  if (int r = CheckFlashContents()) return r;
  // Nothing more is touched, the settings file neither.
  if (opt.dryRun) {
    std::string plan = "-n: the job checks out; it would ";
    if (opt.erase) plan += "erase the " + PartName() + ", then ";
    for (const Step& s : opt.steps) plan += "-U " + s.text + ", ";
    if (opt.identify) plan += "identify the chip, ";
    plan.resize(plan.size() - 2);
    out.Done(plan);
    out.Result(0, "nothing was done (-n)");
    return 0;
  }

  app->ApplyStartupSettings(programPath);

  doc = std::make_unique<e2AppWinInfo>(nullptr, app.get());
  doc->SetDeviceType(GetFamily(partType), GetSubtype(partType));
  observer = std::make_unique<JobObserver>(out, *doc);
  ops = std::make_unique<OperationSession>(*app, *observer);
  ops->SetDocument(doc.get());
  ops->SetMessageLevel(kLevelErrorsOnly);
  app->RegisterWindow(observer.get());
  if (Device* dev = doc->GetCurrentDevice()) app->SetCurrentBus(dev->GetBus());

  const bool writes = opt.erase || std::any_of(opt.steps.begin(), opt.steps.end(),
                                              [](const Step& s) { return s.op == 'w'; });
  if (opt.identify || writes || partType == kSpiFlashAuto)
    if (int r = Identify(opt.identify)) return Fail(r, "");
  if (int r = AssumeFlashContents()) return Fail(r, "");
  if (opt.erase) {
    if (int r = ops->DoErase(kAllMem)) return Fail(r, "");
    out.Done("Erased the " + PartName());
  }
  for (Step& step : opt.steps)
    if (int r = RunStep(step)) return Fail(r, "");
  out.Result(0, "done");
  return 0;
}

// Refuses a chip of another type before anything is written; with print,
// says what was found.
int Job::Identify(bool print) {
  switch (GetFamily(partType)) {
    case kFamilyAt90sxx: return IdentifyAvr(print);
    case kFamilyPic168xx: return IdentifyPic(print);
    case kFamilyE24xx: case kFamilyE24xx2: return print ? IdentifyI2CSize() : 0;
    case kFamilySpiFlash: return IdentifyFlash(print);
    default:
      if (!print) return 0;
      out.Message("-D: the " + PartName() + "'s family answers no identity");
      return E2ERR_NOTSUPPORTED;
  }
}

int Job::IdentifyAvr(bool print) {
  Device* dev = doc->GetCurrentDevice();
  BusIO* bus = dev ? dev->GetBus() : nullptr;
  if (!bus) return E2ERR_NOTSUPPORTED;
  int sig[3] = {-1, -1, -1};
  Result r = doc->OpenDeviceBusSession();
  for (int i = 0; r.Ok() && i < 3; ++i) {
    sig[i] = bus->ReadSignature(i);
    if (sig[i] < 0) r = doc->DriverFailure(sig[i]);
  }
  doc->CloseDeviceBusSession();
  if (r.Failed()) return ops->ShowError(r), r.Value();
  const std::string bytes = HexText(sig[0]) + " " + HexText(sig[1]) + " " + HexText(sig[2]);
  const int32_t found = sig[0] == 0x1E ? At90sxx::TypeFromSignature(sig[1], sig[2]) : -1;
  const char* name = found >= 0 ? GetTypeNameById(found) : nullptr;
  if (print) out.Done("Signature " + bytes + (name ? std::string(": ") + name : ": no catalogued AVR"));
  if (found != partType) {
    out.Message("The chip's signature " + bytes + (name ? std::string(" is an ") + name : std::string()) +
                ", not the " + PartName() + " of -p; nothing was written");
    return E2ERR_BADDEVICE;
  }
  return 0;
}

// The JEDEC id, and for a chip the catalogue does not know its SFDP tables.
// The driver checks the id itself before every operation.
int Job::IdentifyFlash(bool print) {
  if (partType == kSpiFlashAuto) return AdoptFlash(print);
  if (!print) return 0;
  Device* dev = doc->GetCurrentDevice();
  auto* bus = dev ? dynamic_cast<SpiFlashBus*>(dev->GetBus()) : nullptr;
  if (!bus) return E2ERR_NOTSUPPORTED;
  Result r = doc->OpenDeviceBusSession();
  const int id = r.Ok() ? bus->ReadJedecId() : r.Value();
  if (r.Ok() && id < 0) r = doc->DriverFailure(id);
  const int32_t found = id >= 0 ? GetTypeFromChipId(kFamilySpiFlash, id) : -1;
  const std::string sfdp = id >= 0 && found < 0 ? SfdpDescription(*bus) : std::string();
  doc->CloseDeviceBusSession();
  if (r.Failed()) return ops->ShowError(r), r.Value();
  // Lines that stay high or low: no chip, as every operation would find.
  if (id == 0xFFFFFF || id == 0) {
    out.Message("No SPI flash answers the JEDEC id command (it reads " + HexText(id, 6).substr(2) + ")");
    return E2ERR_DEVICEMISSING;
  }
  const std::string text = "JEDEC id " + HexText(id, 6);
  const char* name = found >= 0 ? GetTypeNameById(found) : nullptr;
  out.Done(text + (name ? std::string(": ") + name : ": no catalogued SPI flash" + (sfdp.empty() ? "" : "; " + sfdp)));
  if (found != partType) {
    out.Message(std::string(name ? "The chip is a " + std::string(name) : "The chip is no catalogued SPI flash") +
                ", not the " + PartName() + " of -p");
    return E2ERR_BADDEVICE;
  }
  return 0;
}

// -p auto: the part the chip's JEDEC id names, else its SFDP geometry.
int Job::AdoptFlash(bool print) {
  auto* flash = dynamic_cast<SpiFlash*>(doc->GetCurrentDevice());
  if (!flash) return E2ERR_NOTSUPPORTED;
  Result r = doc->OpenDeviceBusSession();
  if (r.Ok()) {
    const int probed = flash->Probe(0);
    if (probed < 0) r = doc->DriverFailure(probed);
  }
  doc->CloseDeviceBusSession();
  if (r.Failed()) {
    // The driver's own words say what the chip answered.
    if (r.Reason().empty()) return ops->ShowError(r), r.Value();
    out.Message(r.Reason());
    return r.Value();
  }
  // Said with or without -D: what follows is done to this part.
  (void)print;
  out.Done("-p auto: took " + flash->Adopted());
  if (flash->AdoptedType() >= 0) {
    partType = flash->AdoptedType();
    doc->SetDeviceType(GetFamily(partType), GetSubtype(partType));
  } else {
    adoptedName = "SPI flash of " + std::to_string(doc->GetSize() / 1024) + " KiB";
  }
  return 0;
}

int Job::IdentifyPic(bool print) {
  auto* pic = dynamic_cast<Pic168xx*>(doc->GetCurrentDevice());
  if (!pic) return E2ERR_NOTSUPPORTED;
  const Result r = doc->OpenDeviceBusSession();
  if (r.Ok()) pic->Probe(0);
  doc->CloseDeviceBusSession();
  if (r.Failed()) return ops->ShowError(r), r.Value();
  const int32_t found = pic->GetDetectedType();
  const DeviceEntry* entry = found >= 0 ? FindDeviceEntry(found) : nullptr;
  const char* name = found >= 0 ? GetTypeNameById(found) : nullptr;
  const std::string id = entry ? "Device id " + HexText(entry->chipId, 4) : "No device id";
  if (print) out.Done(id + (name ? std::string(": ") + name : ": no catalogued PIC16F8xx"));
  if (found != partType) {
    out.Message(std::string(name ? "The chip is a " + std::string(name) : "The chip answers no catalogued id") +
                ", not the " + PartName() + " of -p; nothing was written");
    return E2ERR_BADDEVICE;
  }
  return 0;
}

// A 24xx's size by reading only: past its end the address wraps, so the
// image of the largest part of the family repeats with the chip's size.
int Job::IdentifyI2CSize() {
  const int family = GetFamily(partType);
  int32_t largest = -1;
  long largestBytes = 0;
  std::vector<long> sizes;
  for (const DeviceMenuRow& row : DeviceMenuTable()) {
    if (GetFamily(row.type) != family || GetSubtype(row.type) == 0) continue;
    const long bytes = static_cast<long>(GetTypeSize(family, GetSubtype(row.type))) *
                       GetTypeBlockSize(family, GetSubtype(row.type));
    if (bytes <= 0 || bytes > doc->GetBufSize()) continue;
    sizes.push_back(bytes);
    if (bytes > largestBytes) largestBytes = bytes, largest = row.type;
  }
  if (largest < 0) return E2ERR_NOTSUPPORTED;
  // A family of one device address per bank finds its banks by asking each
  // (its Auto type); the others are read as their largest part.
  if (family == kFamilyE24xx)
    doc->SetDeviceType(family, 0);
  else
    doc->SetDeviceType(GetFamily(largest), GetSubtype(largest));
  if (int r = ops->DoRead(kAllMem)) return r;
  const uint8_t* image = doc->GetBufPtr();
  const long readBytes = std::min<long>(largestBytes, doc->GetSize());
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  long size = readBytes;
  for (long n : sizes) {
    if (n >= readBytes) break;
    if (std::equal(image + n, image + readBytes, image)) {
      size = n;
      break;
    }
  }
  if (std::all_of(image, image + size, [&](uint8_t b) { return b == image[0]; })) {
    out.Message("-D: every byte reads " + HexText(image[0]) +
                "; a chip that holds one value everywhere wraps unseen, so reading alone cannot tell its size");
    return E2ERR_PROBEFAILED;
  }
  int32_t type = -1;
  for (const DeviceMenuRow& row : DeviceMenuTable())
    if (GetFamily(row.type) == family && GetSubtype(row.type) != 0 &&
        static_cast<long>(GetTypeSize(family, GetSubtype(row.type))) * GetTypeBlockSize(family, GetSubtype(row.type)) == size) {
      type = row.type;
      break;
    }
  const char* name = type >= 0 ? GetTypeNameById(type) : nullptr;
  out.Done("Size " + std::to_string(size) + " bytes" + (name ? std::string(": ") + name : std::string()) +
           ", found by reading only");
  doc->SetDeviceType(GetFamily(partType), GetSubtype(partType));
  return 0;
}

int Job::RunStep(Step& step) {
  if (IsData(step.memory)) return step.op == 'r' ? ReadData(step) : WriteData(step);
  if (step.memory == Memory::kCalibration) return Calibration(step);
  return Bits(step);
}

// A number read from the chip, to its file or stdout.
int Job::Output(const Step& step, const std::string& line) {
  if (step.file == "-") {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
  }
  std::string why;
  if (const Result r = WriteFileAtomically(step.file.c_str(), line + "\n", false, &why); r.Failed()) {
    out.Message(step.file + ": cannot be written: " + why);
    return r.Value();
  }
  return 0;
}

int Job::ReadData(Step& step) {
  const int type = MemoryType(step.memory);
  if (int r = ops->DoRead(type)) return r;
  int from = 0, to = 0;
  Range(*doc, type, from, to);
  const std::vector<uint8_t> first(doc->GetBufPtr() + from, doc->GetBufPtr() + to);
  for (long long n = 2; n <= opt.readRepeat; ++n) {
    if (int r = ops->DoRead(type)) return r;
    const uint8_t* again = doc->GetBufPtr() + from;
    for (int i = 0; i < to - from; ++i)
      if (again[i] != first[i]) {
        out.Message("Reads 1 and " + std::to_string(n) + " differ at " + HexText(from + i, 4) + ": " +
                    HexText(first[i]) + ", then " + HexText(again[i]));
        return E2ERR_VERIFYFAILED;
      }
  }
  const int format = step.format == 'a' ? FileFormatOfName(step.file) : FormatOfLetter(step.format);
  std::string path = step.path;
  std::unique_ptr<TempFile> temp;
  if (step.file == "-") {
    temp = std::make_unique<TempFile>();
    path = temp->path;
  }
  if (int r = SaveFrom(*doc, path, format, type)) {
    out.Message((step.file == "-" ? std::string("stdout") : step.file) + ": cannot be written (" +
                std::to_string(r) + ")");
    return r;
  }
  if (temp && !CopyToStdout(path)) return E2ERR_FILEWRITE;
  const std::string repeat = opt.readRepeat > 1 ? ", the same " + std::to_string(opt.readRepeat) + " times," : "";
  out.Done("Read " + std::to_string(to - from) + " bytes of the " + PartName() + repeat + " into " +
           (step.file == "-" ? std::string("stdout") : step.file) + " (" + FormatName(format) + ")");
  return 0;
}

int Job::WriteData(Step& step) {
  const int type = MemoryType(step.memory);
  const std::string shown = step.file == "-" ? "stdin" : step.file;
  std::vector<uint8_t> before;
  int from = 0, to = 0;
  // Known contents are the old contents: the chip is not read for them.
  if (step.op == 'w' && !opt.noBackup && opt.flashContents.empty()) {
    // The chip's old contents first, beside the input; an older backup is
    // never written over.
    const std::string input = step.file == "-" ? std::string("stdin") : step.file;
    const std::string backup = FreeBackupName(input);
    if (backup.empty()) {
      out.Message(input + ".bak to " + input + ".bak.999 are all taken: move them away or give --no-backup; "
                  "nothing was written");
      return E2ERR_CREATEFILE;
    }
    if (std::string why = OutputProblem(backup); !why.empty()) {
      out.Message(why);
      return E2ERR_CREATEFILE;
    }
    if (int r = ops->DoRead(type)) return r;
    const int format = step.loadedFormat >= 0 ? step.loadedFormat : kFileE2p;
    if (int r = SaveFrom(*doc, backup, format, type)) {
      out.Message(backup + ": the chip's old contents cannot be kept there (" + std::to_string(r) +
                  "); nothing was written");
      return r;
    }
    Range(*doc, type, from, to);
    before.assign(doc->GetBufPtr() + from, doc->GetBufPtr() + to);
    out.Done("Kept the " + PartName() + "'s old contents in " + backup);
  }
  std::string why;
  int loaded = -1;
  if (int r = LoadInto(*doc, step.path, shown, step.format, type, loaded, why)) {
    out.Message(why);
    return r;
  }
  if (const LoadShift& shift = doc->GetLoadShift(); shift.Moved()) out.Message("warning: " + shown + ": " + LoadShiftText(shift));
  doc->SetBufferValid(true);
  if (step.op == 'v') {
    if (int r = ops->DoVerify(type)) return r;
    out.Done("Verified the " + PartName() + " against " + shown);
    return 0;
  }
  if (opt.serial) {
    if (int r = ops->DoSerialNumber()) return r;
    int address = 0, size = 1;
    bool data = false;
    app->GetSerialNumAddress(address, size, data);
    const int at = address + (data ? doc->GetSplit() : 0);
    const bool little = app->GetSerialNumberFormat() == 0;
    uint32_t number = 0;
    for (int i = 0; i < size; ++i) number |= uint32_t{doc->GetBufPtr()[at + i]} << 8 * (little ? i : size - 1 - i);
    out.Done("Stamped serial number " + HexText(number, 2 * size) + " at " + HexText(at, 4));
  }
  if (int r = ops->DoWrite(type, !opt.noVerify)) return r;
  std::string text = "Wrote " + shown + " to the " + PartName() + (opt.noVerify ? "" : " and verified it");
  if (!before.empty()) {
    long changed = 0;
    for (int i = from; i < to; ++i) changed += doc->GetBufPtr()[i] != before[i - from];
    text += "; " + std::to_string(changed) + " of " + std::to_string(to - from) + " bytes changed";
  }
  if (const std::string note = doc->LastWriteNote(); !note.empty()) text += "; " + note;
  out.Done(text);
  return 0;
}

int Job::CheckBitsValue(const Step& step) {
  const bool fuse = step.memory == Memory::kFuse;
  if (!fuse && step.memory != Memory::kLock) return 0;
  const ChipBits layout = ChipBitsOf(partType, !fuse);
  uint32_t value = 0;
  if (layout.ToDocument(static_cast<uint32_t>(step.value), value)) return 0;
  return Fail(E2ERR_BADPARAM, "-U " + step.text + ": " + HexText(step.value) + " has more bits than the " +
                                  (fuse ? "fuse" : "lock") + " bytes of the " + PartName() + " (" +
                                  HexText(layout.FromDocument(0), layout.Digits()) + " is all unprogrammed)");
}

int Job::Bits(Step& step) {
  const bool fuse = step.memory == Memory::kFuse;
  const char* what = fuse ? "fuse" : "lock";
  const ChipBits layout = ChipBitsOf(partType, !fuse);
  auto read = [&]() -> int { return fuse ? ops->DoReadFuse() : ops->DoReadLock(); };
  auto value = [&]() -> uint32_t { return fuse ? doc->GetFuseBits() : doc->GetLockBits(); };
  auto shown = [&](uint32_t chip) { return HexText(chip, layout.Digits()); };
  if (step.op == 'r') {
    if (int r = read()) return r;
    const uint32_t chip = layout.FromDocument(value());
    if (int r = Output(step, shown(chip))) return r;
    out.Done(std::string("Read the ") + what + " bits: " + shown(chip));
    return 0;
  }
  const uint32_t wantedChip = static_cast<uint32_t>(step.value);
  uint32_t wanted = 0;
  layout.ToDocument(wantedChip, wanted);  // its range was checked before the job began
  if (step.op == 'w') {
    if (fuse)
      doc->SetFuseBits(wanted);
    else
      doc->SetLockBits(wanted);
    if (int r = fuse ? ops->DoWriteFuse() : ops->DoWriteLock()) return r;
    if (opt.noVerify) {
      out.Done(std::string("Wrote the ") + what + " bits: " + shown(wantedChip));
      return 0;
    }
  }
  if (int r = read()) return r;
  // Bits the part does not have read back as it likes; only its own count.
  uint32_t readBack = 0;
  layout.ToDocument(layout.FromDocument(value()), readBack);
  if (readBack != wanted) {
    out.Message(std::string("The ") + what + " bits read " + shown(layout.FromDocument(value())) + ", not " +
                shown(wantedChip));
    return step.op == 'w' ? E2ERR_WRITEFAILED : E2ERR_VERIFYFAILED;
  }
  out.Done(std::string(step.op == 'w' ? "Wrote and verified the " : "Verified the ") + what + " bits: " +
           shown(wantedChip));
  return 0;
}

int Job::Calibration(Step& step) {
  int byte = -1;
  const Result r = ops->RunWithRetry(nullptr, nullptr, [&] { return doc->ReadOscCalibration(0, byte); });
  if (r.Failed()) return r.Value();
  if (int e = Output(step, HexText(byte))) return e;
  out.Done("Read the calibration byte: " + HexText(byte));
  return 0;
}

void ListParts() {
  for (const DeviceMenuRow& row : DeviceMenuTable()) {
    if (GetSubtype(row.type) == 0) continue;
    const char* name = GetTypeNameById(row.type);
    const DeviceFamily* family = FindDeviceFamily(GetFamily(row.type));
    if (name) std::printf("%-14s %s\n", name, family ? family->menuGroup : "");
  }
}

void ListProgrammers() {
  for (const Programmer& p : Programmers())
    std::printf("%-11s %s%s\n", p.name, p.about, p.type == 0 ? " (not in this build)" : "");
}

}  // namespace

bool IsJobCommandLine(int argc, const char* const* argv) { return argc >= 2 && IsJobOption(argv[1]); }

int RunJobCommandLine(int argc, const char* const* argv, const std::string& programPath) {
  bool json = false;
  for (int i = 1; i < argc; ++i) json = json || (argv[i] && std::strcmp(argv[i], "--json") == 0);
  Reporter out(json);
  JobOptions opt;
  std::string error;
  if (!ParseJob(argc, argv, opt, error)) {
    out.Result(E2ERR_BADPARAM, error + "\nkorvane --help lists the options");
    return E2ERR_BADPARAM;
  }
  if (opt.help) {
    std::fputs(kJobHelp, stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("korvane %s\nport backends:", KORVANE_VERSION);
    for (std::string_view b : CompiledPortBackends()) std::printf(" %.*s", static_cast<int>(b.size()), b.data());
    // The simulated programmer is always there.
    std::printf(" sim\n");
    return 0;
  }
  if (opt.listParts || opt.listProgrammers) {
    if (opt.listProgrammers) ListProgrammers();
    if (opt.listParts) ListParts();
    return 0;
  }
  Job job(opt, out);
  return job.Run(programPath);
}
