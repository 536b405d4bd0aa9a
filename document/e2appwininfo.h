// The document of one command window: the memory image of one chip, its
// device type and geometry, bits, notes, file name and modified state. It owns
// one driver per device family and one object per image file format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "catalogue/catalogue.h"
#include "devices/spiflash.h"
#include "files/fileformat.h"
#include "files/textimage.h"
#include "image/memoryimage.h"

class BusIO;
class Device;
class FileBuf;

constexpr int kDriverCount = 20;
constexpr int kFormatCount = kFileFormatCount;

// What the document needs of the application: the engines, bus sessions,
// the settings a new document starts from and where it records its files.
// Null for a bare document: no engines, no sessions, the defaults.
class DocumentServices {
 public:
  virtual ~DocumentServices() = default;
  // The twenty engine slots (null entries allowed).
  virtual BusIO* const* Engines() const = 0;
  virtual Result OpenSession(BusIO* bus) = 0;
  virtual Result CloseSession() = 0;
  virtual void PumpEvents() = 0;
  // The DeviceType and DefaultFileType settings.
  virtual int32_t StartDeviceType() = 0;
  virtual int StartFileType() = 0;
  virtual bool ClearBeforeRead() = 0;
  virtual bool ClearBeforeLoad() = 0;
  virtual void RecordLastFile(const std::string& name, int memType) = 0;
  // The interface and port a bus session reaches its chip by: what a chip
  // was known to hold stands only while that stays the same.
  virtual std::string SessionPlace() { return {}; }
};

class e2AppWinInfo : public MemoryImage {
 public:
  // A given file is loaded (see LoadStartFile).
  e2AppWinInfo(const char* fileName, DocumentServices* services);
  ~e2AppWinInfo() override;
  e2AppWinInfo(const e2AppWinInfo&) = delete;
  e2AppWinInfo& operator=(const e2AppWinInfo&) = delete;

  // Type and geometry.
  void SetDeviceType(int family, int subtype) override;
  long GetDeviceType() const override;
  int GetDeviceSubtype() const override;
  int GetDeviceFamily() const override { return family; }
  int GetImageSize() const override { return blockCount * blockSize; }
  // Device size with the auto-size placeholder read as 0.
  int GetSize() const override;
  int GetBlockSize() const override { return blockSize; }
  int GetBlockCount() const override { return blockCount; }
  void SetBlockCount(int n) override { blockCount = n; }
  int GetSplit() const override { return split; }
  void SetSplit(int n) override { split = n; }
  Device* GetCurrentDevice() const { return currentDevice; }
  // The driver object of a slot (DriverIndex of devices/drivers.h), null outside.
  Device* GetDriver(int index) const;
  // Replaces a driver object (tests, or a driver bound later); the current
  // driver follows when it was the replaced one. A null driver is ignored.
  void InstallDriver(int index, std::unique_ptr<Device> driver);
  // Replaces a format object the same way.
  void InstallFormat(int index, std::unique_ptr<FileBuf> format);

  // Device operations. Each failure carries the reason the layer below
  // gave; a read, write or erase the driver answers with nothing done is
  // -27 (the chip did not respond). The count is the driver's.
  Counted ReadDevice(int type, bool openBus = true, bool keepOpen = false);
  Counted WriteDevice(int type, bool openBus = true, bool keepOpen = false);
  // -45 (verify failed) when the chip differs from the image.
  Result VerifyDevice(int type, bool openBus = true, bool keepOpen = false);
  Counted EraseDevice(int type, bool openBus = true, bool keepOpen = false);
  Result ResetDevice();
  // The roll-over the chip shows, or a negative code.
  int DetectBankRollOver(int withWrite);
  Result ReadLockBits(uint32_t& value);
  Result WriteLockBits(uint32_t value, bool useStored);
  Result ReadFuseBits(uint32_t& value);
  Result WriteFuseBits(uint32_t value, bool useStored);
  Result ReadConfigRegister(uint32_t& value);
  Result WriteConfigRegister(uint32_t value, bool useStored);
  // value: the calibration byte.
  Result ReadOscCalibration(int address, int& value);
  Result OpenDeviceBusSession();
  Result CloseDeviceBusSession();
  // The negative code of a driver or engine called directly, with the
  // reason the layers below it kept.
  Result DriverFailure(int code) const;

  // What the SPI flash chip held after its last whole read, verify or write
  // by this document, as sector digests. It is forgotten when any chip
  // operation of this program (of any document) or a script's outside
  // command may have written a chip since, when the interface or port
  // changed, and by the driver when the chip answers another identity, an
  // operation fails, or the chip is erased or its status written.
  const KnownFlashContents& KnownContents() const { return knownFlash; }
  // The contents the user says the chip holds (a file of its image): any
  // chip of the selected type on this port is taken to hold them.
  void AssumeFlashContents(const uint8_t* image, long size, const std::string& source);
  void ForgetFlashContents() { knownFlash.Forget(); }
  // A command outside the program ran that may have written a chip.
  static void NoteChipsChangedOutside();
  // What the last write says of itself beyond its result (the sectors a
  // write from known contents left alone), empty when nothing.
  std::string LastWriteNote() const;

  // Image operations.
  void ClearBuffer(int type);
  void FillBuffer(int start, int value, int length);
  // Between the two, FillBuffer keeps the old bytes of the span it changes
  // (the union of its spans when called again), so that an undo record of a
  // fill holds that span only. Take answers false when nothing changed.
  void StartSpanRecord();
  bool TakeSpanRecord(int& offset, std::vector<uint8_t>& before);
  void SwapBytes();
  void DoubleBank();
  void UpdateCrc();
  const char* GetHexLine(int row, int part);

  // The buffer moves when a device type of another size is chosen.
  uint8_t* GetBufPtr() override { return buffer.data(); }
  const uint8_t* GetBufPtr() const override { return buffer.data(); }
  int GetBufSize() const override { return bufferSize; }
  int GetRowBytes() const { return rowBytes; }
  bool IsBufferValid() const { return bufferValid; }
  void SetBufferValid(bool v) { bufferValid = v; }
  bool IsModified() const { return modified; }
  void SetModified(bool m) { modified = m; }
  // Counts successful writes to the chip and saves to a file, so that a
  // view can tell when the image last went out.
  int GetStoredCount() const { return storedCount; }
  uint32_t GetLockBits() const override { return lockBits; }
  void SetLockBits(uint32_t v) override { lockBits = v; }
  uint32_t GetFuseBits() const override { return fuseBits; }
  void SetFuseBits(uint32_t v) override { fuseBits = v; }
  int GetBankRollOver() const override { return bankRollOver; }
  void SetBankRollOver(int v) override { bankRollOver = v; }
  uint16_t GetCrc() const override { return crc; }
  void SetCrc(uint16_t v) override { crc = v; }

  // Files.
  // Sets the file name and, for a name, records it as the last file tagged
  // with the load type.
  void SetImageFileName(const char* name);
  // The same without touching the recent files: for a name that is not yet
  // (or no longer) known to load or save.
  void SetImageFileNameOnly(const char* name);
  // Records the current file as the last file, tagged with memType.
  void RecordLastFile(int memType);
  const char* GetImageFileName() const override { return hasFileName ? fileName.c_str() : nullptr; }
  int GetLoadType() const override { return loadType; }
  int GetSaveType() const override { return saveType; }
  int SetLoadType(int type);
  int SetSaveType(int type);
  int GetLoadRelocation() const override { return loadRelocation; }
  int GetSaveRelocation() const override { return saveRelocation; }
  int SetLoadRelocation(int offset);
  int SetSaveRelocation(int offset);
  void SelectFileFormat(int index);
  int GetFileFormat() const { return currentFormat; }
  FileBuf* GetFormat(int index) const;
  struct LoadOptions {
    // The format the user asked for (-1 none); raw binary is taken for a
    // name that claims a text format only when chosen.
    int chosenFormat = -1;
    // Data beyond the memory loaded fails the load (-30) instead of being
    // left out and reported by GetLoadSpill; a text file without its end
    // record fails it (-6) instead of being reported by LoadMissedEnd.
    bool spillFails = false;
  };
  // The count is what the file gave the image; 0 (with no failure) when no
  // format found anything of its own in it.
  Counted LoadFile() { return LoadFile(LoadOptions{}); }
  Counted LoadFile(const LoadOptions& options);
  // The line where the last LoadFile failed in a recognised text format, 0 when none.
  int GetLoadErrorLine() const { return loadErrorLine; }
  // What the last load left out as data beyond the memory it loaded.
  const LoadSpill& GetLoadSpill() const { return loadSpill; }
  // The last load found a text file without its end record: it may have
  // been cut short at a line boundary.
  bool LoadMissedEnd() const { return loadMissedEnd; }
  // Where the last load placed a file lower than its addresses say.
  const LoadShift& GetLoadShift() const { return loadShift; }
  Counted LoadFileCurrentFormat();
  // The file a window starts with: recorded as the last file once it has
  // loaded; one that fails to load leaves the document without a name.
  void LoadStartFile(const char* name);
  // The image offsets a load of memType through format fills: that memory of
  // the device, in the PIC file layout where the load converts it. A device
  // whose size is not known yet keeps the whole buffer.
  LoadRegion GetLoadRegion(int format, int memType) const override;
  // Whether a save (and so a load) of memType in format goes through the
  // PIC file layout.
  bool UsesPicFileLayout(int format, int memType) const override;
  // The count is what the file holds (0: nothing of that memory, no file).
  Counted SaveFile();

  // Notes.
  void SetDeviceName(const char* text) override;
  void SetNote(const char* text) override;
  // Copies into buf (which must hold the limit + 1) or returns the document's own text.
  const char* GetDeviceName(char* buf = nullptr) const override;
  const char* GetNote(char* buf = nullptr) const override;

 private:
  struct Snapshot;

  // Layout conversions of PIC images between file and image form.
  void PicFileToImageLayout();
  void PicImageToFileLayout(const uint8_t* copy);
  // Image size (blocks x block size, placeholder included) cut to the buffer.
  int ImageBytes() const;
  void ClearMemoryOf(int type);
  // -9 when the current driver has no bus engine (or there is no application), else 0.
  int DriverUnavailable() const;
  // Before an operation: no reason of an earlier one is left to show.
  void ForgetFailureReasons();
  // A driver's count: the count, nothing done (-27), or its failure.
  Counted DeviceCount(int driverResult) const;
  // The bit operations: the bus opened around one driver call.
  Result ReadBits(int (Device::*read)(uint32_t&), uint32_t& into, uint32_t& value);
  Result WriteBits(int (Device::*write)(uint32_t), uint32_t value);
  // Sizes the buffer for the current type: it grows with erased bytes, and
  // gives back memory only where the bytes it drops are erased.
  void FitBuffer();
  // Keeps the bytes of [from, to) that the span record does not hold yet.
  void NoteSpan(int from, int to);
  std::unique_ptr<Snapshot> TakeSnapshot();
  void RestoreSnapshot(Snapshot& s);

  const int rowBytes = 16;
  int bufferSize = kImageBufferSize;
  int loadType = kAllMem;
  int saveType = kAllMem;
  int loadRelocation = 0;
  int saveRelocation = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kImageBufferSize, 0xFF);
  char lineText[128] = {};
  bool bufferValid = false;
  bool modified = false;
  int storedCount = 0;
  int family = 1;
  int subtype = 0;
  bool hasFileName = false;
  std::string fileName;
  int blockSize = 1;
  int blockCount = 0;
  struct Geometry {
    int blockSize, blockCount, driverBlockSize;
  };
  Geometry KeepGeometry() const;
  void TakeGeometry(bool done, const Geometry& before);
  int split = 0;
  int bankRollOver = 0;
  uint32_t fuseBits = 0;
  uint32_t lockBits = 0;
  uint16_t crc = 0;
  char deviceName[kDeviceNameLength + 1] = {};
  char note[kNoteLength + 1] = {};
  Device* currentDevice = nullptr;
  std::array<std::unique_ptr<Device>, kDriverCount> drivers;
  std::array<std::unique_ptr<FileBuf>, kFormatCount> formats;
  int currentFormat = kFileE2p;
  bool spanRecording = false;
  int spanOffset = 0;
  std::vector<uint8_t> spanBefore;
  int loadErrorLine = 0;
  LoadSpill loadSpill;
  bool loadSpillFails = false;
  bool loadMissedEnd = false;
  LoadShift loadShift;
  // Before each device operation: forgets the known flash contents that may
  // be out of date; an operation that may write a chip says so.
  void CheckKnownContents(bool writes);
  void WireKnownContents();
  KnownFlashContents knownFlash;
  uint64_t knownEpoch = 0;
  std::string knownPlace;
  DocumentServices* services;
  BusIO* const* buses;
};

// The document as the operations on it name it.
using ImageDocument = e2AppWinInfo;
