// Typed access to every setting: each accessor knows its key, its default,
// how the text is parsed and which values may be written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/profile.h"

// Getters never fail: an absent key, or a stored value outside what the
// setting takes, gives the default (StoredSettingProblem names the latter). Setters return the
// SetValue result, or -2 when the value is refused (the file is then left
// as it was), unless noted otherwise.
class E2Profile : public Profile {
 public:
  explicit E2Profile(const std::string& fileName = "e2p.ini");

  // Calibration result x1000 (BogoMipsX1000); 0 means not calibrated.
  int GetBogoMips();
  int SetBogoMips(int value);

  // Selected device, stored by its catalogue name. Absent 0x10000, unknown name -1;
  // the setter answers -1 for a type without a name.
  int32_t GetDeviceType();
  int SetDeviceType(int32_t type);

  // Selected interface, stored by its setting word. Absent 1, unknown word 10;
  // the setter answers -1 for an id without a word.
  int GetInterfaceType();
  int SetInterfaceType(int type);

  int GetPortNumber();                 // -1 when absent
  int SetPortNumber(int port);         // 1..4

  std::string GetLastScript();         // empty when absent
  int SetLastScript(const std::string& path);

  // Recent files: path and the load type it went to (1 program, 2 data,
  // 7 all); an absent key gives an empty path and 7. The setter moves a
  // different LastFile to PreviousFile; an empty path, or one too long for
  // a settings line, is refused with -2 and changes nothing.
  std::string GetLastFile(int& loadType);
  std::string GetPreviousFile(int& loadType);
  int SetLastFile(const std::string& path, int loadType);
  // The recent files newest first: LastFile, PreviousFile, then the older
  // ones that RecordRecentFile keeps in RecentFile3 ... RecentFile8.
  static constexpr int kRecentFileCount = 8;
  std::string GetRecentFileAt(int index, int& loadType);
  // SetLastFile, and the file that leaves PreviousFile moves down the older ones.
  int RecordRecentFile(const std::string& path, int loadType);

  int GetI2CBusPageWrite();            // 16; setter > 0
  int SetI2CBusPageWrite(int bytes);
  int GetBigSPIPageWrite();            // 16; setter > 0
  int SetBigSPIPageWrite(int bytes);
  int GetI2CBaseAddress();             // 0xA0; setter 0..255
  int SetI2CBaseAddress(int address);

  // Delays in milliseconds unless noted; setters > 0.
  int GetSPIResetPulse();              // 100
  int SetSPIResetPulse(int ms);
  int GetSPIDelayAfterReset();         // 50
  int SetSPIDelayAfterReset(int ms);
  int GetAT89DelayAfterReset();        // 50
  int SetAT89DelayAfterReset(int ms);
  int GetAVRDelayAfterReset();         // 50
  int SetAVRDelayAfterReset(int ms);
  int GetATMegaPageWriteDelay();       // 50
  int SetATMegaPageWriteDelay(int ms);
  int GetPowerUpDelay();               // 200
  int SetPowerUpDelay(int ms);
  int GetAVRByteWriteDelay();          // 20
  int SetAVRByteWriteDelay(int ms);
  int GetAVREraseDelay();              // 50
  int SetAVREraseDelay(int ms);
  int GetMDAWriteDelay();              // 30; setter any value
  int SetMDAWriteDelay(int delay);
  int GetNVMWriteDelay();              // 30; setter any value
  int SetNVMWriteDelay(int delay);
  int GetJDMCmd2CmdDelay();            // JDM-CmdToCmdDelay, microseconds, 4000; setter >= 0
  int SetJDMCmd2CmdDelay(int us);

  // Serial number stamped into the image. The value setter refuses 0.
  uint32_t GetSerialNumberVal();       // 0
  int SetSerialNumberVal(uint32_t value);
  // The serial number to stamp now, read from the file under its lock; with
  // auto-increment the next one is stored in the file before this returns,
  // so programs sharing the settings never stamp the same number twice.
  // 0; -2 (E2ERR_BADPARAM) the stored number is no 32-bit number or the
  // next one would wrap to 0; -7 (E2ERR_FILEWRITE) the file cannot be
  // locked, read or written. why tells which.
  int ReserveSerialNumber(uint32_t& value, std::string& why);
  // Address (0), size in bytes (1 to 4) and memory kind (program) together.
  // The address is written only when >= 0, the size only when > 0; the result
  // is that of the memory-kind write, or -2 (nothing written) for a size
  // above 4.
  // A stored address or size the program may not use answers -2, why (when
  // given) naming key and value, and the default in its place.
  int GetSerialNumAddress(int& address, int& size, bool& dataMemory, std::string* why = nullptr);
  int SetSerialNumAddress(int address, int size, bool dataMemory);
  int GetSerialNumberFormat();         // 0 little-endian, 1 big-endian (default)
  int SetSerialNumberFormat(int format);   // always 0
  bool GetSerialNumAutoIncrement();    // on
  int SetSerialNumAutoIncrement(bool on);  // always 0

  // Oscillator calibration byte location, as the serial number's.
  int GetOscCalibrationAddress(int& address, int& size, bool& dataMemory, std::string* why = nullptr);
  int SetOscCalibrationAddress(int address, int size, bool dataMemory);

  std::string GetLogFileName();        // "Korvane.log"; empty value ignored (0)
  int SetLogFileName(const std::string& name);
  std::string GetLanguageCode();       // "C"; empty value ignored (0)
  int SetLanguageCode(const std::string& code);

  // I/O base addresses of COM1..COM4 and LPT1..LPT3. The setters write
  // nothing when the first is <= 0, else the addresses up to the first
  // later one below 1, and nothing over a stored value the program may not
  // use; they always answer 0.
  std::array<int, 4> GetCOMPorts();    // 3F8,2F8,3E8,2E8
  int SetCOMPorts(const std::array<int, 4>& ports);
  std::array<int, 3> GetLPTPorts();    // 378,278,3BC
  int SetLPTPorts(const std::array<int, 3>& ports);

  // Bus speed classes 0 VERYSLOW, 1 SLOW, 2 NORMAL (default), 3 FAST, 4 TURBO;
  // setters refuse other numbers.
  int GetI2CBusSpeed();
  int SetI2CBusSpeed(int speed);
  int GetSPIBusSpeed();
  int SetSPIBusSpeed(int speed);
  int GetMicroWireBusSpeed();
  int SetMicroWireBusSpeed(int speed);
  int GetPICBusSpeed();
  int SetPICBusSpeed(int speed);
  int GetSDEBusSpeed();
  int SetSDEBusSpeed(int speed);
  int GetIMBusSpeed();
  int SetIMBusSpeed(int speed);

  // Polarity byte from ClockPolarity, ResetPolarity, DInPolarity and
  // DOutPolarity; the setter writes all four and answers the AND of the results.
  int GetPolarityControl();
  int SetPolarityControl(int polarity);

  // On/off settings; the setters always answer 0.
  bool GetVerifyAfterWrite();          // on
  int SetVerifyAfterWrite(bool on);
  bool GetAutoDetectPorts();           // on
  int SetAutoDetectPorts(bool on);
  bool GetLogEnabled();                // off
  int SetLogEnabled(bool on);
  bool GetSoundEnabled();              // off
  int SetSoundEnabled(bool on);
  bool GetClearBufferBeforeLoad();     // off
  int SetClearBufferBeforeLoad(bool on);
  bool GetClearBufferBeforeRead();     // off
  int SetClearBufferBeforeRead(bool on);

  // File type id 0..4 (native image by default); another id writes nothing; always 0.
  int GetDefaultFileType();
  int SetDefaultFileType(int fileType);

  // Program-cycle option word, bit 0 up: ReloadOption, ReadFlashOption,
  // ReadEEpromOption, ByteSwapOption, SetIDkeyOption, ReadOscCalibration,
  // EraseOption, WriteFlashOption, WriteEEpromOption, WriteSecurityOption. A
  // key is on when present and not "NO". The setter writes all ten keys and
  // answers the AND of the results.
  int GetProgramOptions();
  int SetProgramOptions(int options);

  // Port devices of COM<n> and LPT<n>, n = 1..4; default /dev/ttyS<n-1> and
  // /dev/parport<n-1>; an empty value reads as the default. "sim" attaches the
  // simulated programmer. Another n gives an empty text and -2.
  std::string GetCOMDevice(int n);
  int SetCOMDevice(int n, const std::string& device);
  std::string GetLPTDevice(int n);
  int SetLPTDevice(int n, const std::string& device);

  // Simulated programmer: chip part name (empty: empty socket), the file that
  // keeps its memory (empty value reads as DefaultSimChipFile()), and the VCD
  // trace file (empty: no trace).
  std::string GetSimChip();
  int SetSimChip(const std::string& part);
  std::string GetSimChipFile();
  int SetSimChipFile(const std::string& path);
  std::string GetSimTraceFile();
  int SetSimTraceFile(const std::string& path);

  // Writes back the current value of the start-up settings, so that a first
  // run creates the file with their defaults in this order: PowerUpDelay,
  // SPIResetPulse, SPIDelayAfterReset, BigSPIPageWrite, ATMegaPageWriteDelay,
  // AVRByteWriteDelay, AVREraseDelay, the bus speeds I2C, SPI, MicroWire,
  // PIC and SDE, LogEnabled, SoundEnabled, VerifyAfterWrite,
  // ClearBufferBeforeLoad, ClearBufferBeforeRead, AutoDetectPorts.
  // A stored value the program may not use is left as it is.
  void WriteStartupSettings();
  // Writes a number setting back as it reads (its default when absent), but
  // leaves a stored value the program may not use; -1 for an unknown key.
  int KeepNumberSetting(const char* key);

  // Why the stored settings may not be used for a job: a settings file that
  // cannot be read, or the first value outside what its setting takes
  // ("PowerUpDelay=99999 is not a whole number from 1 to 60000 ms (settings
  // file ...)"). Empty when every stored value is sound. Getters answer the
  // default for such a value, so every job asks this first.
  std::string StoredSettingProblem();

  struct NumberSetting;

 private:
  bool ReadNumber(const NumberSetting& s, long long& value, std::string* why);
  long long GetNumber(const NumberSetting& s);
  int SetNumber(const NumberSetting& s, long long value);
  void KeepNumber(const NumberSetting& s);
  std::string GetText(const char* key, const std::string& def);
  bool ReadSpeed(const char* key, int& speed, std::string* why);
  void KeepSpeed(const char* key);
  int GetSpeed(const char* key);
  int SetSpeed(const char* key, int speed);
  bool GetOnUnlessNo(const char* key);
  bool GetOffUnlessYes(const char* key);
  int SetYesNo(const char* key, bool on);
  std::string GetRecentFile(const char* key, int& loadType);
  int GetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                  int& address, int& size, bool& dataMemory, std::string* why);
  int SetLocation(const NumberSetting& addrKey, const NumberSetting& sizeKey, const char* typeKey,
                  int address, int size, bool dataMemory);
  template <size_t N>
  bool ReadPortAddresses(const char* key, std::array<int, N>& ports, std::string* why);
  template <size_t N>
  std::array<int, N> GetPortAddresses(const char* key, const std::array<int, N>& defaults);
  template <size_t N>
  void SetPortAddresses(const char* key, const std::array<int, N>& ports);
};
