// The device operations of a session: read, write with verify and the
// late configuration pass, verify, erase, the program cycle, the bit
// operations, the calibration byte, the serial number, reset, delay
// calibration and the buffer utilities.
#include <algorithm>
#include <cctype>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "ports/wait.h"
#include "catalogue/catalogue.h"
#include "devices/device.h"
#include "base/errors.h"
#include "operations/session.h"
#include "settings/e2profile.h"

namespace {

std::string Format(const char* format, long value) {
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// What the catalogue says of the document's chip; nullptr when not catalogued.
const DeviceEntry* EntryOf(const e2AppWinInfo& document) {
  return FindDeviceEntry(static_cast<int32_t>(document.GetDeviceType()));
}

bool LockBitsFirst(const e2AppWinInfo& document) {
  const DeviceEntry* e = EntryOf(document);
  return e && e->lockBitsFirst;
}

bool ConfigRegister(const e2AppWinInfo& document) {
  const DeviceEntry* e = EntryOf(document);
  return e && e->configRegister;
}

constexpr int kAllProgramSteps = 0x3FF;

}  // namespace

// ---------------------------------------------------------------------------
// Results: successes go to the window's log, failures to a notice and the log.

void OperationSession::Report(const std::string& text) {
  observer.Report(text, false);
}

void OperationSession::Fail(const std::string& text) {
  observer.Report(text, true);
  observer.Failure(text);
}

// Reads the chip once more into scratch memory and names the first byte
// that differs; the image and its state stay as they are.
std::string OperationSession::WithDifference(const std::string& text, int type) {
  Device* dev = document ? document->GetCurrentDevice() : nullptr;
  const int size = document ? document->GetSize() : 0;
  if (dev == nullptr || size <= 0 || size > document->GetBufSize()) return text;
  uint8_t* buf = document->GetBufPtr();
  const std::vector<uint8_t> image(buf, buf + document->GetBufSize());
  int result = document->OpenDeviceBusSession().Value();
  if (result == 0) result = dev->Read(document->GetDeviceSubtype() == 0 ? 1 : 0, type & (kProgMem | kDataMem));
  document->CloseDeviceBusSession();
  const std::vector<uint8_t> chip(buf, buf + size);
  std::copy(image.begin(), image.end(), buf);
  document->UpdateCrc();
  if (result <= 0) return text;

  int from = 0, to = size;
  const int split = document->GetSplit();
  if (split > 0 && split < size) {
    if (type == kProgMem) to = split;
    if (type == kDataMem) from = split;
  }
  long count = 0;
  int first = -1;
  for (int i = from; i < to; ++i) {
    if (chip[i] == image[i]) continue;
    if (first < 0) first = i;
    ++count;
  }
  if (first < 0) return text;
  char detail[160];
  std::snprintf(detail, sizeof detail,
                "\nFirst difference at 0x%04X: chip 0x%02X, image 0x%02X\n%ld byte%s differ", first,
                chip[first], image[first], count, count == 1 ? "" : "s");
  return text + detail;
}

void OperationSession::ShowProgressText(const char* text) {
  if (!observer.IsProgressShowing()) observer.ShowProgress(text);
}

Result OperationSession::RunWithRetry(const char* progressText, const char* fallback,
                                      const std::function<Result()>& attempt, const std::function<void()>& onFailure) {
  bool relaxed = false;
  services.RelaxIdentityChecks(false);
  Result result;
  for (;;) {
    if (progressText && !observer.IsProgressShowing()) observer.ShowProgress(progressText);
    lastAttemptRelaxed = relaxed;
    result = attempt();
    if (progressText) observer.CloseProgress();
    if (result.Ok()) break;
    if (onFailure) onFailure();
    const int answer = ShowError(result, fallback);
    if (answer != kRetryRetry && answer != kRetryIgnore) break;
    relaxed = answer == kRetryIgnore;
    services.RelaxIdentityChecks(relaxed);
  }
  services.RelaxIdentityChecks(false);
  return result;
}

bool OperationSession::ImageSnapshot::Differs(const ImageDocument& doc) const {
  const uint8_t* buf = doc.GetBufPtr();
  return bytes.size() != static_cast<size_t>(doc.GetBufSize()) || !std::equal(bytes.begin(), bytes.end(), buf);
}

OperationSession::ImageSnapshot OperationSession::TakeSnapshot() const {
  ImageSnapshot s;
  if (document) s.bytes.assign(document->GetBufPtr(), document->GetBufPtr() + document->GetBufSize());
  return s;
}

// ---------------------------------------------------------------------------
// Read, write, verify, erase

int OperationSession::DoRead(int type) {
  if (!document) return E2ERR_NOTSUPPORTED;
  // Cancel, or a save that did not happen, keeps the changed image unread over.
  if (document->IsBufferValid() && messageLevel == kLevelInteractive &&
      !SaveChangesBeforeClosing("Buffer changed. Save it before reading?"))
    return 0;

  const ImageSnapshot before = TakeSnapshot();
  const Result result = RunWithRetry(
      "Reading...", nullptr, [&] { return document->ReadDevice(type, true, false).result; },
      [&] { observer.ImageChanged(true); });
  if (result.Failed()) {
    // The image keeps its file name; one that the failed read changed is
    // no longer that file's contents, and a save must not pass for one.
    const char* name = document->GetImageFileName();
    if (name && *name && before.Differs(*document)) document->SetModified(true);
    observer.StatusChanged();
    return result.Value();
  }

  observer.TitleChanged();
  observer.ImageChanged(true);
  const char* name = GetTypeName(document->GetDeviceFamily(), document->GetDeviceSubtype());
  if (name) document->SetDeviceName(name);
  document->SetNote("");
  observer.NoteChanged();
  document->UpdateCrc();
  observer.StatusChanged();
  Report(Format("Read successful\nDevice Size: %ld bytes", document->GetSize()));
  return 0;
}

int OperationSession::DoWrite(int type, bool verify) {
  if (!document) return E2ERR_NOTSUPPORTED;
  const int requested = type;
  if (verify) type &= ~kConfigMem;
  if (!document->IsBufferValid()) {
    Notice("Nothing to write");
    return E2ERR_NOTHINGTOWRITE;
  }
  if (messageLevel == kLevelInteractive &&
      !AskYes("Are you sure you want to write the device?\nAll previous content will be lost"))
    return 0;

  Result result = RunWithRetry(
      "Writing...", "Write failed", [&] { return document->WriteDevice(type, true, verify).result; },
      [&] { services.PumpEvents(); });
  if (result.Failed()) return result.Value();

  if (verify) {
    // The verify checks the chip that the write accepted.
    services.RelaxIdentityChecks(lastAttemptRelaxed);
    observer.ShowProgress("Verifying...");
    // Configuration and security bits go to the chip only once its memory
    // is known to be right, and not at all when both are zero.
    if ((requested & kConfigMem) && (document->GetFuseBits() != 0 || document->GetLockBits() != 0)) {
      result = document->VerifyDevice(type, false, true);
      if (result.Ok()) {
        result = document->WriteDevice(kConfigMem, false, true).result;
        // Bits the chip took nothing of leave it unlike the image, as a
        // verify would find.
        if (result == E2ERR_NORESPONSE) result = E2ERR_VERIFYFAILED;
        if (result.Ok()) result = document->VerifyDevice(kConfigMem, false, false);
      } else if (result == E2ERR_VERIFYFAILED) {
        document->CloseDeviceBusSession();
      }
    } else {
      result = document->VerifyDevice(type, false, false);
    }
    observer.CloseProgress();
    services.RelaxIdentityChecks(false);
  }
  if (result == E2ERR_VERIFYFAILED) {
    Fail(WithDifference("Write failed", requested & (kProgMem | kDataMem)));
    return E2ERR_WRITEFAILED;
  }
  if (result.Failed()) {
    ShowError(result, "Write failed");
    return result.Value();
  }
  observer.ImageChanged(true);
  if (document->GetSize() == 0) {
    const char* name = GetTypeName(document->GetDeviceFamily(), document->GetDeviceSubtype());
    if (name) document->SetDeviceName(name);
  }
  document->UpdateCrc();
  observer.StatusChanged();
  std::string text = verify ? "Write and verify successful" : "Write successful";
  if (std::string note = document->LastWriteNote(); !note.empty()) {
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    text += "\n" + note;
  }
  Report(text);
  return 0;
}

int OperationSession::DoVerify(int type) {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (!document->IsBufferValid()) {
    Notice("Nothing to verify");
    return E2ERR_NOTHINGTOVERIFY;
  }
  ShowProgressText("Verifying...");
  const Result result = document->VerifyDevice(type, true, false);
  observer.CloseProgress();
  if (result == E2ERR_VERIFYFAILED) {
    Fail(WithDifference("Verify Failed", type));
    return E2ERR_VERIFYFAILED;
  }
  if (result.Failed()) {
    ShowError(result, "Cannot verify, device missing or bad device");
    return result.Value();
  }
  Report("Verify successful");
  return 0;
}

int OperationSession::DoErase(int type) {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (messageLevel == kLevelInteractive &&
      !AskYes("Are you sure you want to erase the device?\nAll content of the chip will be lost"))
    return 0;
  const Result result =
      RunWithRetry("Erasing...", nullptr, [&] { return document->EraseDevice(type, true, false).result; });
  if (result.Failed()) return result.Value();
  Report("Erase successful");
  return 0;
}

// ---------------------------------------------------------------------------
// Program cycle

namespace {
constexpr const char* kStepNames[10] = {
    "Reload Files",        "Read Program memory (FLASH)",  "Read Data memory (EEPROM)",
    "Byte Swap",           "Set Serial Number",            "Read Osc.Calibration Byte",
    "Erase",               "Write Program memory (FLASH)", "Write Data memory (EEPROM)",
    "Write Security and Config bits",
};

std::string ProgramCycleQuestion(int options) {
  std::string text = "Run the program cycle on the device?\nSteps:";
  for (int i = 0; i < 10; ++i)
    if (options & (1 << i)) text += std::string("\n  ") + kStepNames[i];
  return text;
}
}  // namespace

int OperationSession::DoProgram() {
  const int options = settings.GetProgramOptions() & kAllProgramSteps;
  if (options == 0) {
    // Nothing to run is no success: the options were never chosen.
    Fail("The program cycle has no steps\nChoose them in Command > Program Options...");
    return E2ERR_NOTHINGTOWRITE;
  }
  if (messageLevel == kLevelInteractive && !AskYes(ProgramCycleQuestion(options))) return 0;
  const int savedLevel = messageLevel;
  if (messageLevel == kLevelInteractive) messageLevel = kLevelErrorsOnly;

  struct Step {
    int bit;
    std::function<int()> run;
  };
  const Step steps[] = {
      {0x001, [this] { return DoReload(); }},
      {0x002, [this] { return DoRead(kProgMem); }},
      {0x004, [this] { return DoRead(kDataMem); }},
      {0x008, [this] { return DoByteSwap(); }},
      {0x010, [this] { return DoSerialNumber(); }},
      {0x020, [this] { return DoReadCalibration(0); }},
      {0x040, [this] { return DoErase(kAllMem); }},
      // The cycle always verifies what it writes.
      {0x080, [this] { return DoWrite(kProgMem, true); }},
      {0x100, [this] { return DoWrite(kDataMem, true); }},
      {0x200, [this] { return DoWriteBits(); }},
  };
  int result = 0;
  for (const Step& step : steps)
    if (result == 0 && (options & step.bit)) result = step.run();

  messageLevel = savedLevel;
  if (result != 0)
    Fail(Format("Program Failed (%d)", result));
  else
    Report("Program successful");
  return result;
}

// ---------------------------------------------------------------------------
// Security and configuration bits

int OperationSession::DoWriteBits() {
  if (!document) return E2ERR_NOTSUPPORTED;
  int result;
  if (LockBitsFirst(*document)) {
    result = DoWriteLock();
    if (result == 0) {
      Wait::DelayMilliseconds(100);
      result = DoWriteFuse();
    }
  } else {
    result = DoWriteFuse();
    if (result == 0) result = DoWriteLock();
  }
  return result;
}

int OperationSession::DoWriteLock() {
  if (!document) return E2ERR_NOTSUPPORTED;
  return RunWithRetry("Writing security bits...", "Security bits write failed",
                      [&] { return document->WriteLockBits(document->GetLockBits(), true); })
      .Value();
}

int OperationSession::DoReadLock() {
  if (!document) return E2ERR_NOTSUPPORTED;
  const int result = RunWithRetry("Reading security bits...", "Security bits read failed", [&] {
                       uint32_t value = 0;
                       return document->ReadLockBits(value);
                     }).Value();
  if (result == 0) {
    observer.ImageChanged(false);
    observer.StatusChanged();
  }
  return result;
}

int OperationSession::DoReadFuse() {
  if (!document) return E2ERR_NOTSUPPORTED;
  const bool reg = ConfigRegister(*document);
  const int result = RunWithRetry("Reading configuration bits...", "Configuration bits read failed", [&] {
                       uint32_t value = 0;
                       return reg ? document->ReadConfigRegister(value) : document->ReadFuseBits(value);
                     }).Value();
  if (result == 0) {
    observer.ImageChanged(false);
    observer.StatusChanged();
  }
  return result;
}

int OperationSession::DoWriteFuse() {
  if (!document) return E2ERR_NOTSUPPORTED;
  const bool reg = ConfigRegister(*document);
  return RunWithRetry("Writing configuration bits...", "Configuration bits write failed", [&] {
           uint32_t value = document->GetFuseBits();
           return reg ? document->WriteConfigRegister(value, true) : document->WriteFuseBits(value, true);
         }).Value();
}

int OperationSession::DoReadBits() {
  int result = DoReadLock();
  if (result != 0) return result;
  return DoReadFuse();
}

// ---------------------------------------------------------------------------
// Calibration byte, serial number, reset, delay calibration

int OperationSession::DoReadCalibration(int calibrationAddress) {
  if (!document) return E2ERR_NOTSUPPORTED;
  const Result result = RunWithRetry(
      nullptr, nullptr,
      [&]() -> Result {
        int stored = 0, size = 1;
        bool data = false;
        std::string why;
        if (settings.GetOscCalibrationAddress(stored, size, data, &why) != 0) return Result(E2ERR_BADPARAM, why);
        // In 64 bits, so that no stored address can wrap past the checks; a
        // bad one fails before the chip is touched.
        const long long address = static_cast<long long>(stored) + (data ? document->GetSplit() : 0);
        if (size <= 0 || size > 4 || stored < 0 || address + size > document->GetBufSize())
          return E2ERR_BADPARAM;
        int value = 0;
        if (Result read = document->ReadOscCalibration(calibrationAddress, value); read.Failed()) return read;
        // One byte, whatever the configured size.
        document->GetBufPtr()[address] = static_cast<uint8_t>(value & 0xFF);
        document->UpdateCrc();
        observer.ImageChanged(false);
        observer.StatusChanged();
        char text[96];
        std::snprintf(text, sizeof text, "Read Osc.Calibration Byte successful: 0x%02X (%d)", value, value);
        Report(text);
        return {};
      });
  return result.Value();
}

std::string SerialNumberPlaceProblem(E2Profile& settings, const ImageDocument& document) {
  int address = 0, size = 1;
  bool data = false;
  std::string stored;
  if (settings.GetSerialNumAddress(address, size, data, &stored) != 0) return stored;
  if (size < 1 || size > 4) return "SerialNumberSize=" + std::to_string(size) + " is not 1 to 4";
  // The chip's image (the whole buffer while its size is still to be probed).
  const long long limit = document.GetSize() > 0 ? std::min(document.GetSize(), document.GetBufSize())
                                                 : document.GetBufSize();
  const long long start = static_cast<long long>(address) + (data ? document.GetSplit() : 0);
  if (address >= 0 && start >= 0 && start + size <= limit) return "";
  char text[160];
  std::snprintf(text, sizeof text, "SerialNumberAddr=0x%X with %d bytes%s does not fit the %lld-byte image",
                static_cast<unsigned>(address), size, data ? " in data memory" : "", limit);
  return text;
}

int OperationSession::DoSerialNumber() {
  if (!document) return E2ERR_NOTSUPPORTED;
  auto refuse = [this](int code, const std::string& why) {
    Fail("Serial number not stamped: " + why);
    return code;
  };
  // One that does not fit is not used up.
  if (std::string problem = SerialNumberPlaceProblem(settings, *document); !problem.empty())
    return refuse(E2ERR_BADPARAM, problem);
  int address = 0, size = 1;
  bool data = false;
  settings.GetSerialNumAddress(address, size, data);
  const bool littleEndian = settings.GetSerialNumberFormat() == 0;
  const long long start = static_cast<long long>(address) + (data ? document->GetSplit() : 0);

  uint32_t value = 0;
  const Result reserved = settings.ReserveSerialNumber(value);
  if (reserved.Failed()) return refuse(reserved.Value(), reserved.Reason());

  uint8_t* buf = document->GetBufPtr() + start;
  for (int i = 0; i < size; ++i) {
    int shift = littleEndian ? 8 * i : 8 * (size - 1 - i);
    buf[i] = static_cast<uint8_t>(value >> shift);
  }
  document->UpdateCrc();
  observer.ImageChanged(false);
  observer.StatusChanged();
  return 0;
}

int OperationSession::DoReset() {
  if (!document) return E2ERR_NOTSUPPORTED;
  document->ResetDevice();
  Report("Device reset");
  return 0;
}

int OperationSession::DoCalibration() {
  if (AskYes("Bus timing calibration.\nBe sure there are no application running other than Korvane\n"
             "(the CPU and hard disk have to be idle)\nThe calibration may take a couple of seconds.\n"
             "Do you want to run calibration now?")) {
    services.CalibrateDelays();
    Report("Calibration OK");
    observer.StatusChanged();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Buffer utilities

int OperationSession::DoClearBuffer() {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (messageLevel == kLevelInteractive && document->IsBufferValid() &&
      !AskYes("Clear the whole buffer to 0xFF?\nAll data in the buffer will be lost"))
    return 0;
  document->FillBuffer(0, 0xFF, document->GetBufSize());
  observer.ImageChanged(false);
  observer.StatusChanged();
  return 0;
}

int OperationSession::DoByteSwap() {
  if (!document) return E2ERR_NOTSUPPORTED;
  if (!document->IsBufferValid()) {
    Notice("Buffer empty");
    return E2ERR_BUFFEREMPTY;
  }
  document->SwapBytes();
  observer.ImageChanged(false);
  observer.StatusChanged();
  return 0;
}

// ---------------------------------------------------------------------------
// Device type

void OperationSession::SelectDeviceType(int32_t type) {
  if (!document) return;
  document->SetDeviceType(GetFamily(type), GetSubtype(type));
  observer.TypeChanged(type);
  const char* name = GetTypeName(document->GetDeviceFamily(), document->GetDeviceSubtype());
  if (name) document->SetDeviceName(name);
  observer.ImageChanged(true);
  document->UpdateCrc();
  observer.StatusChanged();
  settings.SetDeviceType(type);
}
