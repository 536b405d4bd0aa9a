#include "document/e2appwininfo.h"

#include "base/systemreason.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bus/busengines.h"
#include "bus/busio.h"
#include "catalogue/catalogue.h"
#include "devices/device.h"
#include "devices/drivers.h"
#include "devices/spiflash.h"
#include "base/errors.h"
#include "files/filebuf.h"
#include "files/fileformat.h"

static_assert(kDriverCount == kDriverSlotCount, "one driver object per driver slot");

namespace {

// PIC16 file layout: configuration area at word 0x2000, data memory at word
// 0x2100 with one byte per word. PIC12: configuration word at word 0x0FFF.
constexpr int kPic16ConfigArea = 0x4000;
constexpr int kPic16ConfigWord = 0x400E;
constexpr int kPic16DataArea = 0x4200;
constexpr int kPic12ConfigWord = 0x1FFE;
constexpr int kConfigAreaBytes = 16;
constexpr int kConfigWordOffset = 14;

uint16_t GetWordLE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutWordLE(uint8_t* p, uint16_t w) {
  p[0] = static_cast<uint8_t>(w & 0xFF);
  p[1] = static_cast<uint8_t>(w >> 8);
}

bool IsPic16Family(int family) { return family == kFamilyPic16xx || family == kFamilyPic168xx; }
// PIC12C671 .. PIC12CE674: 14-bit core, configuration word at word 0x2007 as on the PIC16.
bool IsPic12Core14(int family, int subtype) { return family == kFamilyPic125xx && subtype >= 0x30 && subtype <= 0x33; }

void CopyText(char* dst, const char* src, size_t limit) {
  size_t n = strnlen(src, limit);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

bool Addressed(int format) {
  const FileFormatRecord* f = FindFileFormat(format);
  return f && f->addressed;
}

// The format a file's name says it is in, -1 when the name claims none.
int ClaimedFormat(const std::string& path) {
  const FileFormatRecord* f = FindFileFormatByName(path, false);
  return f ? f->id : -1;
}

// Counts the operations of this program that may have written a chip, and
// the outside commands that may have: a document's known flash contents
// stand only while the count is the one it took them at.
uint64_t chipWrites = 1;

}  // namespace


// What a failed load must give back.
struct e2AppWinInfo::Snapshot {
  std::vector<uint8_t> image;
  int family, subtype, blockSize, blockCount, split, bankRollOver, format;
  int driverBlockSize;
  uint32_t fuseBits, lockBits;
  uint16_t crc;
  char deviceName[kDeviceNameLength + 1];
  char note[kNoteLength + 1];
};

// ---------------------------------------------------------------------------
// Construction and type

e2AppWinInfo::e2AppWinInfo(const char* name, DocumentServices* s)
    : services(s), buses(s ? s->Engines() : nullptr) {
  for (int i = 0; i < kDriverCount; ++i) {
    int slot = DriverBusIndex(i);
    BusIO* bus = (buses && slot >= 0 && slot < kBusCount) ? buses[slot] : nullptr;
    drivers[i] = CreateDriver(i, this, bus);
  }
  drivers[kDrvX2444]->DefaultBlockSize();
  drivers[kDrvX2444S2430]->DefaultBlockSize();
  for (int f = 0; f < kFormatCount; ++f) formats[f] = CreateFileFormat(f, this);
  WireKnownContents();

  deviceName[0] = '\0';
  note[0] = '\0';
  ClearBuffer(kAllMem);

  int32_t type = services ? services->StartDeviceType() : MakeDeviceType(kFamilyE24xx, 0);
  if (type < 0) type = MakeDeviceType(kFamilyE24xx, 0);
  SetDeviceType(GetFamily(type), GetSubtype(type));
  UpdateCrc();
  SelectFileFormat(services ? services->StartFileType() : kFileE2p);

  LoadStartFile(name);
}

void e2AppWinInfo::LoadStartFile(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  SetImageFileNameOnly(name);
  if (const Counted loaded = LoadFile(); loaded.result.Failed() || loaded.count < 1)
    SetImageFileName(nullptr);
  else
    RecordLastFile(loadType);
}

e2AppWinInfo::~e2AppWinInfo() = default;

void e2AppWinInfo::SetDeviceType(int fam, int sub) {
  if (fam == 0) fam = kFamilyE24xx;
  family = fam & 0x7FFF;
  subtype = sub & 0x7FFF;
  if (subtype == 0) subtype = DefaultSubtypeFor(family);

  currentDevice = drivers[DriverIndexFor(family, subtype)].get();
  if (family == kFamilyAt90sxx && buses) {
    int slot = AvrBusIndex(MakeDeviceType(family, subtype));
    currentDevice->SetBus(buses[slot]);
  }
  // These drivers change their block size at run time (probe, organisation).
  if (family == kFamilyE24xx2 || family == kFamilyX2444) currentDevice->DefaultBlockSize();

  split = GetTypeProgSize(family, subtype);
  blockCount = GetTypeSize(family, subtype);
  blockSize = currentDevice->GetBlockSize();
  FitBuffer();
  const char* name = GetTypeName(family, subtype);
  SetDeviceName(name ? name : "");
}

void e2AppWinInfo::FitBuffer() {
  const int want = ImageBufferSizeFor(family, subtype);
  if (want == bufferSize) return;
  if (want < bufferSize) {
    // Bytes the smaller chip does not hold stay while they are data.
    if (std::any_of(buffer.begin() + want, buffer.end(), [](uint8_t b) { return b != 0xFF; })) return;
    buffer.resize(static_cast<size_t>(want));
    buffer.shrink_to_fit();
  } else {
    buffer.resize(static_cast<size_t>(want), 0xFF);
  }
  bufferSize = want;
}

long e2AppWinInfo::GetDeviceType() const { return MakeDeviceType(family, subtype); }

int e2AppWinInfo::GetDeviceSubtype() const {
  if (subtype != 0) return subtype;
  int32_t type = GetTypeFromSize(family, blockCount);
  return type < 0 ? 0 : GetSubtype(type);
}

int e2AppWinInfo::GetSize() const {
  int size = GetImageSize();
  return size == kAutoSizeMarker ? 0 : size;
}

int e2AppWinInfo::ImageBytes() const {
  long long size = static_cast<long long>(blockCount) * blockSize;
  return static_cast<int>(std::clamp<long long>(size, 0, bufferSize));
}

Device* e2AppWinInfo::GetDriver(int index) const {
  return (index >= 0 && index < kDriverCount) ? drivers[index].get() : nullptr;
}

void e2AppWinInfo::InstallDriver(int index, std::unique_ptr<Device> driver) {
  if (index < 0 || index >= kDriverCount || !driver) return;
  bool current = currentDevice == drivers[index].get();
  drivers[index] = std::move(driver);
  if (current) currentDevice = drivers[index].get();
  knownFlash.Forget();
  WireKnownContents();
}

void e2AppWinInfo::WireKnownContents() {
  if (auto* flash = dynamic_cast<SpiFlash*>(drivers[kDrvSpiFlash].get())) flash->UseKnownContents(&knownFlash);
}

void e2AppWinInfo::CheckKnownContents(bool writes) {
  const std::string place = services ? services->SessionPlace() : std::string();
  if (knownEpoch != chipWrites || place != knownPlace) knownFlash.Forget();
  if (writes) {
    ++chipWrites;
    // Another family's driver writes what this record cannot follow.
    if (currentDevice != drivers[kDrvSpiFlash].get()) knownFlash.Forget();
  }
  knownEpoch = chipWrites;
  knownPlace = place;
}

void e2AppWinInfo::AssumeFlashContents(const uint8_t* image, long size, const std::string& source) {
  CheckKnownContents(false);
  knownFlash.Forget();
  knownFlash.sectors = DigestsOf(image, size);
  knownFlash.source = source;
}

void e2AppWinInfo::NoteChipsChangedOutside() { ++chipWrites; }

std::string e2AppWinInfo::LastWriteNote() const {
  const auto* flash = dynamic_cast<const SpiFlash*>(currentDevice);
  return flash ? flash->LastWriteNote() : std::string();
}

void e2AppWinInfo::InstallFormat(int index, std::unique_ptr<FileBuf> format) {
  if (index < 0 || index >= kFormatCount || !format) return;
  formats[index] = std::move(format);
}

// ---------------------------------------------------------------------------
// Device operations

int e2AppWinInfo::DriverUnavailable() const {
  if (services == nullptr || currentDevice == nullptr || currentDevice->GetBus() == nullptr)
    return E2ERR_NOTSUPPORTED;
  // An AVR type whose engine slot is empty must not run on the previous engine.
  if (family == kFamilyAt90sxx && buses && buses[AvrBusIndex(GetDeviceType())] == nullptr)
    return E2ERR_NOTSUPPORTED;
  return 0;
}

Result e2AppWinInfo::OpenDeviceBusSession() {
  if (int e = DriverUnavailable()) return CodeOf(e);
  // What runs in the session, also a driver called directly, starts with
  // no reason of an earlier failure left to show.
  ForgetFailureReasons();
  return services->OpenSession(currentDevice->GetBus());
}

Result e2AppWinInfo::CloseDeviceBusSession() {
  return services ? services->CloseSession() : Result();
}

Result e2AppWinInfo::DriverFailure(int code) const {
  // The driver's words on what the chip answered come first, then the
  // engine's, then what the board or port recorded below them.
  // All are taken: each belongs to this failure only.
  std::string reason = currentDevice ? currentDevice->TakeFailureReason() : std::string();
  BusIO* engine = currentDevice ? currentDevice->GetBus() : nullptr;
  std::string engineReason = engine ? engine->TakeFailureReason() : std::string();
  std::string below = TakeSystemReason();
  if (reason.empty()) reason = engineReason.empty() ? std::move(below) : std::move(engineReason);
  return Result(CodeOf(code), std::move(reason));
}

void e2AppWinInfo::ForgetFailureReasons() {
  ClearSystemReason();
  if (currentDevice == nullptr) return;
  currentDevice->TakeFailureReason();
  if (BusIO* engine = currentDevice->GetBus()) engine->TakeFailureReason();
}

void e2AppWinInfo::ClearMemoryOf(int type) {
  if (type == kAllMem) {
    ClearBuffer(kAllMem);
    return;
  }
  if (type & kProgMem) ClearBuffer(kProgMem);
  if (type & kDataMem) ClearBuffer(kDataMem);
}

// A driver's probe may regroup the chip's blocks (the document's block
// count) before its job fails: the image keeps its size only when the block
// size goes with them, so a job that went through takes the driver's block
// size and one that failed puts the document's and the driver's back.
e2AppWinInfo::Geometry e2AppWinInfo::KeepGeometry() const {
  return {blockSize, blockCount, currentDevice->GetBlockSize()};
}

void e2AppWinInfo::TakeGeometry(bool done, const Geometry& before) {
  if (done) {
    blockSize = currentDevice->GetBlockSize();
  } else {
    blockSize = before.blockSize;
    blockCount = before.blockCount;
    currentDevice->SetBlockSize(before.driverBlockSize);
  }
}

Counted e2AppWinInfo::DeviceCount(int driverResult) const {
  if (driverResult > 0) return {{}, driverResult};
  // A driver that processed nothing found no chip to answer it.
  if (driverResult == 0) return {E2ERR_NORESPONSE};
  return {DriverFailure(driverResult)};
}

Counted e2AppWinInfo::ReadDevice(int type, bool openBus, bool keepOpen) {
  if (int e = DriverUnavailable()) return {CodeOf(e)};
  CheckKnownContents(false);
  ForgetFailureReasons();
  if (openBus) {
    if (Result r = OpenDeviceBusSession(); r.Failed()) return {r};
  }
  // A port that fails, to open or in the middle of the read, must not cost
  // the image: it is kept until the read is through.
  const Geometry before = KeepGeometry();
  const std::vector<uint8_t> kept(GetBufPtr(), GetBufPtr() + GetBufSize());
  if (services->ClearBeforeRead()) ClearMemoryOf(type);
  services->PumpEvents();

  const Counted read = DeviceCount(currentDevice->Read(subtype == 0 ? 1 : 0, type));
  TakeGeometry(read.result.Ok(), before);
  if (IsPortFailure(read.result.Value())) std::copy(kept.begin(), kept.end(), GetBufPtr());
  if (read.result.Ok()) {
    SetImageFileName(nullptr);
    bufferValid = true;
    modified = false;
  }
  UpdateCrc();
  if (read.result.Failed() || !keepOpen) CloseDeviceBusSession();
  return read;
}

Counted e2AppWinInfo::WriteDevice(int type, bool openBus, bool keepOpen) {
  if (int e = DriverUnavailable()) return {CodeOf(e)};
  CheckKnownContents(true);
  ForgetFailureReasons();
  if (openBus) {
    if (Result r = OpenDeviceBusSession(); r.Failed()) return {r};
  }
  services->PumpEvents();

  const Geometry before = KeepGeometry();
  const Counted written = DeviceCount(currentDevice->Write(subtype == 0 ? 1 : 0, type));
  TakeGeometry(written.result.Ok(), before);
  if (written.result.Ok()) ++storedCount;
  if (written.result.Failed() || !keepOpen) CloseDeviceBusSession();
  return written;
}

Result e2AppWinInfo::VerifyDevice(int type, bool openBus, bool keepOpen) {
  if (int e = DriverUnavailable()) return CodeOf(e);
  CheckKnownContents(false);
  ForgetFailureReasons();
  if (openBus) {
    if (Result r = OpenDeviceBusSession(); r.Failed()) return r;
  }
  const Geometry before = KeepGeometry();
  const int compared = currentDevice->Verify(type);
  TakeGeometry(compared >= 0, before);
  if (compared < 0 || !keepOpen) CloseDeviceBusSession();
  if (compared < 0) return DriverFailure(compared);
  return compared == 0 ? E2ERR_VERIFYFAILED : E2ERR_OK;
}

Counted e2AppWinInfo::EraseDevice(int type, bool openBus, bool keepOpen) {
  if (int e = DriverUnavailable()) return {CodeOf(e)};
  CheckKnownContents(true);
  ForgetFailureReasons();
  if (openBus) {
    if (Result r = OpenDeviceBusSession(); r.Failed()) return {r};
  }
  const int erased = currentDevice->Erase(subtype == 0 ? 1 : 0, type);
  if (erased < 0 || !keepOpen) CloseDeviceBusSession();
  return DeviceCount(erased);
}

Result e2AppWinInfo::ResetDevice() {
  if (Result r = OpenDeviceBusSession(); r.Failed()) return r;
  return CloseDeviceBusSession();
}

int e2AppWinInfo::DetectBankRollOver(int withWrite) {
  if (int e = DriverUnavailable()) return e;
  CheckKnownContents(withWrite != 0);
  // A bus that did not open detects nothing; its error is the answer.
  const Result opened = OpenDeviceBusSession();
  if (opened.Ok()) bankRollOver = currentDevice->BankRollOverDetect(withWrite);
  CloseDeviceBusSession();
  return opened.Ok() ? bankRollOver : opened.Value();
}

Result e2AppWinInfo::ReadBits(int (Device::*read)(uint32_t&), uint32_t& into, uint32_t& value) {
  if (int e = DriverUnavailable()) return CodeOf(e);
  ForgetFailureReasons();
  const Result opened = OpenDeviceBusSession();
  uint32_t v = 0;
  const int r = (currentDevice->*read)(v);
  CloseDeviceBusSession();
  if (r == 0) into = v;
  value = v;
  UpdateCrc();
  if (r == 0) return {};
  // The port's own failure says more than what the driver met on a closed port.
  return opened.Failed() ? opened : DriverFailure(r);
}

Result e2AppWinInfo::WriteBits(int (Device::*write)(uint32_t), uint32_t value) {
  if (int e = DriverUnavailable()) return CodeOf(e);
  CheckKnownContents(true);
  ForgetFailureReasons();
  const Result opened = OpenDeviceBusSession();
  const int r = (currentDevice->*write)(value);
  CloseDeviceBusSession();
  if (r == 0) return {};
  return opened.Failed() ? opened : DriverFailure(r);
}

Result e2AppWinInfo::ReadLockBits(uint32_t& value) { return ReadBits(&Device::SecurityRead, lockBits, value); }

Result e2AppWinInfo::WriteLockBits(uint32_t value, bool useStored) {
  return WriteBits(&Device::SecurityWrite, useStored ? lockBits : value);
}

Result e2AppWinInfo::ReadFuseBits(uint32_t& value) { return ReadBits(&Device::FusesRead, fuseBits, value); }

Result e2AppWinInfo::WriteFuseBits(uint32_t value, bool useStored) {
  return WriteBits(&Device::FusesWrite, useStored ? fuseBits : value);
}

Result e2AppWinInfo::ReadConfigRegister(uint32_t& value) {
  return ReadBits(&Device::HighEnduranceRead, fuseBits, value);
}

Result e2AppWinInfo::WriteConfigRegister(uint32_t value, bool useStored) {
  const uint32_t v = useStored ? fuseBits : value;
  if (Result r = WriteBits(&Device::HighEnduranceWrite, v); r.Failed()) return r;
  // The read-back leaves the stored register as it is.
  uint32_t readBack = 0, scratch = 0;
  if (Result r = ReadBits(&Device::HighEnduranceRead, scratch, readBack); r.Failed()) return r;
  return readBack == v ? E2ERR_OK : E2ERR_WRITEERROR;
}

Result e2AppWinInfo::ReadOscCalibration(int address, int& value) {
  if (int e = DriverUnavailable()) return CodeOf(e);
  ForgetFailureReasons();
  const Result opened = OpenDeviceBusSession();
  value = currentDevice->ReadCalibration(address);
  CloseDeviceBusSession();
  if (value >= 0) return {};
  return opened.Failed() ? opened : DriverFailure(value);
}

// ---------------------------------------------------------------------------
// Image operations

void e2AppWinInfo::ClearBuffer(int type) {
  int size = ImageBytes();
  uint8_t* b = buffer.data();
  switch (type) {
    case kAllMem:
      memset(b, 0xFF, bufferSize);
      FitBuffer();
      break;
    case kProgMem:
      if (split <= 0 || split > bufferSize)
        memset(b, 0xFF, size);
      else
        memset(b, 0xFF, split);
      break;
    case kDataMem:
      if (split < 0 || split >= size)
        memset(b, 0xFF, size);
      else
        memset(b + split, 0xFF, size - split);
      break;
    default:
      break;
  }
}

void e2AppWinInfo::StartSpanRecord() {
  spanRecording = true;
  spanBefore.clear();
  spanOffset = 0;
}

bool e2AppWinInfo::TakeSpanRecord(int& offset, std::vector<uint8_t>& before) {
  spanRecording = false;
  offset = spanOffset;
  before.swap(spanBefore);
  spanBefore.clear();
  return !before.empty();
}

void e2AppWinInfo::NoteSpan(int from, int to) {
  if (!spanRecording || from >= to) return;
  const uint8_t* b = buffer.data();
  if (spanBefore.empty()) {
    spanOffset = from;
    spanBefore.assign(b + from, b + to);
    return;
  }
  // Bytes outside the span kept so far are still as they were.
  const int end = spanOffset + static_cast<int>(spanBefore.size());
  if (from < spanOffset) {
    spanBefore.insert(spanBefore.begin(), b + from, b + spanOffset);
    spanOffset = from;
  }
  if (to > end) spanBefore.insert(spanBefore.end(), b + end, b + to);
}

void e2AppWinInfo::FillBuffer(int start, int value, int length) {
  if (length <= 0) length = bufferSize;
  if (start < 0 || start >= bufferSize) return;
  if (length > bufferSize - start) length = bufferSize - start;
  NoteSpan(bufferValid ? start : 0, bufferValid ? start + length : bufferSize);
  if (!bufferValid) memset(buffer.data(), 0xFF, bufferSize);
  memset(buffer.data() + start, value & 0xFF, length);
  bufferValid = true;
  UpdateCrc();
}

void e2AppWinInfo::SwapBytes() {
  int size = ImageBytes();
  for (int i = 0; i < size && i + 1 < bufferSize; i += 2) std::swap(buffer[i], buffer[i + 1]);
  UpdateCrc();
  modified = true;
}

void e2AppWinInfo::DoubleBank() {
  if (GetImageSize() == kAutoSizeMarker) return;
  if (blockSize <= 0) return;
  uint8_t* b = buffer.data();
  for (int n = blockCount - 1; n >= 0; --n) {
    long long from = static_cast<long long>(n) * blockSize;
    long long second = (2LL * n + 1) * blockSize;
    // The caller checks the fit; a block beyond the buffer is not copied.
    if (second + blockSize > bufferSize) continue;
    if (n > 0) memmove(b + 2 * from, b + from, blockSize);
    memmove(b + second, b + from, blockSize);
  }
  UpdateCrc();
  modified = true;
}

void e2AppWinInfo::UpdateCrc() { crc = Crc16Arc(buffer.data(), static_cast<size_t>(ImageBytes())); }

const char* e2AppWinInfo::GetHexLine(int row, int part) {
  lineText[0] = '\0';
  // Before a read or load the buffer holds the erased image, and shows it.
  if (row < 0) return lineText;
  long offset = static_cast<long>(row) * rowBytes;
  if (offset + rowBytes > bufferSize) return lineText;
  const uint8_t* p = buffer.data() + offset;

  // Addresses past 24 bits take the blank before them, so the columns stay.
  const bool wide = offset >= 0x1000000;
  const char* pad = wide ? " " : "  ";
  const int digits = wide ? 7 : 6;
  char text[17];
  for (int i = 0; i < 16; ++i) text[i] = isprint(p[i]) ? static_cast<char>(p[i]) : '.';
  text[16] = '\0';

  switch (part) {
    case 0:
      snprintf(lineText, sizeof lineText,
               "%s%0*lX) %02X %02X %02X %02X %02X %02X %02X %02X - "
               "%02X %02X %02X %02X %02X %02X %02X %02X    %s\n",
               pad, digits, offset, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
               p[12], p[13], p[14], p[15], text);
      break;
    case 1:
      snprintf(lineText, sizeof lineText, "%s%0*lX)", pad, digits, offset);
      break;
    case 2:
      snprintf(lineText, sizeof lineText,
               " %02X %02X %02X %02X %02X %02X %02X %02X - "
               "%02X %02X %02X %02X %02X %02X %02X %02X  ",
               p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12],
               p[13], p[14], p[15]);
      break;
    case 3:
      snprintf(lineText, sizeof lineText, "  %s\n", text);
      break;
    default:
      break;
  }
  return lineText;
}

// ---------------------------------------------------------------------------
// Files

void e2AppWinInfo::SetImageFileName(const char* name) {
  if (name != nullptr)
    if (services) services->RecordLastFile(name, loadType);
  SetImageFileNameOnly(name);
}

void e2AppWinInfo::RecordLastFile(int memType) {
  if (hasFileName)
    if (services) services->RecordLastFile(fileName, memType);
}

void e2AppWinInfo::SetImageFileNameOnly(const char* name) {
  if (name == nullptr) {
    hasFileName = false;
    fileName.clear();
    return;
  }
  fileName = name;
  hasFileName = true;
}

int e2AppWinInfo::SetLoadType(int type) {
  if (type != kProgMem && type != kDataMem && type != kConfigMem && type != kAllMem) return E2ERR_BADPARAM;
  loadType = type;
  return 0;
}

int e2AppWinInfo::SetSaveType(int type) {
  if (type != kProgMem && type != kDataMem && type != kConfigMem && type != kAllMem) return E2ERR_BADPARAM;
  saveType = type;
  return 0;
}

int e2AppWinInfo::SetLoadRelocation(int offset) {
  if (offset < 0 || offset >= bufferSize) return E2ERR_BADPARAM;
  loadRelocation = offset;
  return 0;
}

int e2AppWinInfo::SetSaveRelocation(int offset) {
  if (offset < 0 || offset >= bufferSize) return E2ERR_BADPARAM;
  saveRelocation = offset;
  return 0;
}

void e2AppWinInfo::SelectFileFormat(int index) {
  currentFormat = (index >= 0 && index < kFormatCount) ? index : kFileE2p;
}

FileBuf* e2AppWinInfo::GetFormat(int index) const {
  return (index >= 0 && index < kFormatCount) ? formats[index].get() : nullptr;
}

std::unique_ptr<e2AppWinInfo::Snapshot> e2AppWinInfo::TakeSnapshot() {
  auto s = std::unique_ptr<Snapshot>(new (std::nothrow) Snapshot);
  if (!s) return nullptr;
  try {
    s->image = buffer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  s->family = family;
  s->subtype = subtype;
  s->blockSize = blockSize;
  s->blockCount = blockCount;
  s->split = split;
  s->bankRollOver = bankRollOver;
  s->format = currentFormat;
  s->driverBlockSize = currentDevice ? currentDevice->GetBlockSize() : blockSize;
  s->fuseBits = fuseBits;
  s->lockBits = lockBits;
  s->crc = crc;
  memcpy(s->deviceName, deviceName, sizeof deviceName);
  memcpy(s->note, note, sizeof note);
  return s;
}

void e2AppWinInfo::RestoreSnapshot(Snapshot& s) {
  if (s.family != family || s.subtype != subtype) SetDeviceType(s.family, s.subtype);
  // The copy's storage is handed back whole, its size with it.
  buffer.swap(s.image);
  bufferSize = static_cast<int>(buffer.size());
  if (currentDevice) currentDevice->SetBlockSize(s.driverBlockSize);
  blockSize = s.blockSize;
  blockCount = s.blockCount;
  split = s.split;
  bankRollOver = s.bankRollOver;
  fuseBits = s.fuseBits;
  lockBits = s.lockBits;
  crc = s.crc;
  memcpy(deviceName, s.deviceName, sizeof deviceName);
  memcpy(note, s.note, sizeof note);
}

bool e2AppWinInfo::UsesPicFileLayout(int format, int memType) const {
  if (memType != kAllMem || !Addressed(format)) return false;
  if (family == kFamilyPic125xx) return true;
  int size = ImageBytes();
  return IsPic16Family(family) && split > 0 && split < size;
}

LoadRegion e2AppWinInfo::GetLoadRegion(int format, int memType) const {
  LoadRegion region;
  long size = GetImageSize();
  if (size == kAutoSizeMarker || size <= 0) {
    region.Keep(0, bufferSize);
    return region;
  }
  size = std::min<long>(size, bufferSize);
  // The file layout's configuration and data areas.
  ImageRange config, data;
  if (IsPic16Family(family) && split > 0 && split < size) {
    config = {kPic16ConfigArea, kPic16ConfigArea + kConfigAreaBytes};
    data = {kPic16DataArea, std::min<long>(kPic16DataArea + 2 * (size - split), bufferSize)};
  } else if (IsPic12Core14(family, subtype)) {
    config = {kPic16ConfigArea, kPic16ConfigArea + kConfigAreaBytes};
  } else if (family == kFamilyPic125xx) {
    config = {kPic12ConfigWord, kPic12ConfigWord + 2};
  }
  const bool textFormat = Addressed(format);
  if (memType == kProgMem) {
    region.Keep(0, split > 0 && split <= size ? split : size);
    if (textFormat) {
      region.Pass(config.begin, config.end);
      region.Pass(data.begin, data.end);
    }
  } else if (memType == kDataMem) {
    if (split >= 0 && split < size) region.Keep(split, size);
  } else if (UsesPicFileLayout(format, memType)) {
    region.Keep(0, IsPic16Family(family) ? split : size);
    region.Keep(config.begin, config.end);
    region.Keep(data.begin, data.end);
  } else {
    region.Keep(0, size);
  }
  return region;
}

Counted e2AppWinInfo::LoadFileCurrentFormat() {
  FileBuf* format = formats[currentFormat].get();
  if (format == nullptr) return {E2ERR_NOTSUPPORTED};
  // A format may have cleared or half-filled the image before it failed;
  // the copy gives the image back as it was.
  std::unique_ptr<Snapshot> before = TakeSnapshot();
  if (!before) return {E2ERR_OUTOFMEMORY};

  loadSpill = LoadSpill();
  loadMissedEnd = false;
  loadShift = LoadShift();
  if (services && services->ClearBeforeLoad()) ClearMemoryOf(loadType);
  // The file layout's areas start erased, so that what an earlier file left
  // there is not taken for this file's configuration or data.
  if (UsesPicFileLayout(currentFormat, loadType)) {
    int size = ImageBytes();
    memset(buffer.data() + size, 0xFF, bufferSize - size);
  }
  Counted loaded = format->Load(loadType, loadRelocation);
  const bool took = loaded.result.Ok() && loaded.count > 0;
  if (took) {
    loadSpill = format->LastSpill();
    loadMissedEnd = format->LastLoadMissingEnd();
    loadShift = format->LastShift();
  }
  if (took && loadSpill.bytes > 0 && loadSpillFails) loaded = {E2ERR_FILERANGE};
  else if (took && loadMissedEnd && loadSpillFails) loaded = {E2ERR_FILECHECKSUM};
  if (loaded.result.Ok() && loaded.count > 0) {
    bufferValid = true;
    modified = false;
    UpdateCrc();
  } else {
    // The image and its CRC as they were: nothing to compute again.
    RestoreSnapshot(*before);
  }
  return loaded;
}

Counted e2AppWinInfo::LoadFile(const LoadOptions& options) {
  // Detection order. A format answers -5 (not its format) or a count of 0
  // (nothing of its own in the file) to hand the file on to the next format; any other
  // error is final. Every failed attempt leaves the image as it was. Raw
  // binary takes any file, so a name that claims another format is not
  // handed to it unless the user chose it; such a load fails with the
  // answer of the format the name claims.
  static const std::array<int, kFileFormatCount> kDetectionOrder = DetectionOrder();
  const int claimed = hasFileName ? ClaimedFormat(fileName) : -1;
  const bool rawAllowed = claimed < 0 || claimed == kFileBin || options.chosenFormat == kFileBin;
  int previous = currentFormat;
  Counted result;
  Counted claimedResult;
  int claimedLine = 0;
  loadErrorLine = 0;
  loadSpillFails = options.spillFails;
  bool final = false;
  for (int f : kDetectionOrder) {
    if (f == kFileBin && !rawAllowed) continue;
    SelectFileFormat(f);
    result = LoadFileCurrentFormat();
    if (result.result.Ok() && result.count > 0) {
      if (UsesPicFileLayout(f, loadType)) {
        PicFileToImageLayout();
        UpdateCrc();
      }
      loadSpillFails = false;
      return result;
    }
    int line = formats[f] ? formats[f]->LastErrorLine() : 0;
    if (f == claimed) {
      claimedResult = result;
      claimedLine = line;
    }
    // Nothing of its own (no count) or not its format hands the file on.
    if (result.result.Failed() && result.result != E2ERR_BADFILEFORMAT) {
      loadErrorLine = line;
      final = true;
      break;
    }
  }
  if (!final && !rawAllowed) {
    result = claimedResult;
    loadErrorLine = claimedLine;
  }
  loadSpillFails = false;
  SelectFileFormat(previous);
  return result;
}

void e2AppWinInfo::PicFileToImageLayout() {
  int size = ImageBytes();
  uint8_t* b = buffer.data();
  bool configFits = size + kConfigAreaBytes <= bufferSize;

  if (IsPic16Family(family)) {
    if (split <= 0 || split >= size) return;
    if (configFits) memmove(b + size, b + kPic16ConfigArea, kConfigAreaBytes);
    for (int i = 0; i < size - split && kPic16DataArea + 2 * i < bufferSize; ++i)
      b[split + i] = b[kPic16DataArea + 2 * i];
    if (configFits) lockBits = ~GetWordLE(b + size + kConfigWordOffset) & 0x3FFF;
  } else if (IsPic12Core14(family, subtype)) {
    if (!configFits) return;
    memmove(b + size + kConfigWordOffset, b + kPic16ConfigWord, 2);
    lockBits = ~GetWordLE(b + size + kConfigWordOffset) & 0x3FFF;
  } else if (family == kFamilyPic125xx) {
    if (!configFits) return;
    memmove(b + size + kConfigWordOffset, b + kPic12ConfigWord, 2);
    lockBits = ~GetWordLE(b + size + kConfigWordOffset) & 0x0FFF;
  }
}

void e2AppWinInfo::PicImageToFileLayout(const uint8_t* copy) {
  int size = ImageBytes();
  uint8_t* b = buffer.data();

  if (IsPic16Family(family)) {
    if (split <= 0 || split >= size) return;
    memset(b, 0xFF, bufferSize);
    uint16_t w = static_cast<uint16_t>(lockBits);
    long type = GetDeviceType();
    // One code-protect bit of these chips stands for all of them.
    if (type == 0x50001 || type == 0x50002 || type == 0xB0001) w = (w & 0x10) ? (w | 0xFFF0) : (w & 0x000F);
    w = static_cast<uint16_t>(~w & 0x3FFF);
    if (bufferSize >= kPic16ConfigWord + 2) PutWordLE(b + kPic16ConfigWord, w);
    memcpy(b, copy, split);
    int dataBytes = size - split;
    if (kPic16DataArea + 2 * dataBytes <= bufferSize)
      for (int i = 0; i < dataBytes; ++i) PutWordLE(b + kPic16DataArea + 2 * i, copy[split + i]);
  } else if (IsPic12Core14(family, subtype)) {
    memset(b, 0xFF, bufferSize);
    memcpy(b, copy, size);
    if (bufferSize >= kPic16ConfigWord + 2) PutWordLE(b + kPic16ConfigWord, static_cast<uint16_t>(~lockBits & 0x3FFF));
  } else if (family == kFamilyPic125xx) {
    memset(b, 0xFF, bufferSize);
    memcpy(b, copy, size);
    if (bufferSize >= kPic12ConfigWord + 2)
      PutWordLE(b + kPic12ConfigWord, static_cast<uint16_t>(~lockBits & 0x0FFF));
  }
}

Counted e2AppWinInfo::SaveFile() {
  FileBuf* format = formats[currentFormat].get();
  if (format == nullptr) return {E2ERR_NOTSUPPORTED};
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bufferSize]);
  if (!copy) return {E2ERR_OUTOFMEMORY};
  int size = ImageBytes();
  memcpy(copy.get(), buffer.data(), bufferSize);
  memset(copy.get() + size, 0xFF, bufferSize - size);

  if (UsesPicFileLayout(currentFormat, saveType)) PicImageToFileLayout(copy.get());

  Counted saved = format->Save(saveType, saveRelocation);
  if (saved.count > 0) {
    modified = false;
    ++storedCount;
  }
  memcpy(buffer.data(), copy.get(), bufferSize);
  return saved;
}

// ---------------------------------------------------------------------------
// Notes

void e2AppWinInfo::SetDeviceName(const char* text) {
  if (text) CopyText(deviceName, text, kDeviceNameLength);
}

void e2AppWinInfo::SetNote(const char* text) {
  if (text) CopyText(note, text, kNoteLength);
}

const char* e2AppWinInfo::GetDeviceName(char* buf) const {
  if (buf == nullptr) return deviceName;
  CopyText(buf, deviceName, kDeviceNameLength);
  return buf;
}

const char* e2AppWinInfo::GetNote(char* buf) const {
  if (buf == nullptr) return note;
  CopyText(buf, note, kNoteLength);
  return buf;
}
