// Typed settings: defaults, parse rules, accepted ranges, written formats,
// and the settings a first start writes.
#include "settings/e2profile.h"

#include "boards/businterface.h"
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace e2profile_test {

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "korvane-e2profile-XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

class E2ProfileTest : public ::testing::Test {
 protected:
  // A store on a fresh file holding content.
  E2Profile& With(const std::string& content) {
    WriteAll(file, content);
    profile.SetFileName(dir.File("unused.ini"));  // drop whatever was read
    profile.SetFileName(file);
    return profile;
  }
  TempDir dir;
  std::string file = dir.File("korvane.ini");
  E2Profile profile{file};
};

TEST_F(E2ProfileTest, DefaultsOnMissingFile) {
  E2Profile& p = profile;
  EXPECT_EQ(p.GetBogoMips(), 0);
  EXPECT_EQ(p.GetDeviceType(), 0x10000);
  EXPECT_EQ(p.GetInterfaceType(), 1);
  EXPECT_EQ(p.GetPortNumber(), -1);
  EXPECT_EQ(p.GetLastScript(), "");
  EXPECT_EQ(p.GetI2CBusPageWrite(), 16);
  EXPECT_EQ(p.GetBigSPIPageWrite(), 16);
  EXPECT_EQ(p.GetI2CBaseAddress(), 0xA0);
  EXPECT_EQ(p.GetSPIResetPulse(), 100);
  EXPECT_EQ(p.GetSPIDelayAfterReset(), 50);
  EXPECT_EQ(p.GetAT89DelayAfterReset(), 50);
  EXPECT_EQ(p.GetAVRDelayAfterReset(), 50);
  EXPECT_EQ(p.GetATMegaPageWriteDelay(), 50);
  EXPECT_EQ(p.GetPowerUpDelay(), 200);
  EXPECT_EQ(p.GetAVRByteWriteDelay(), 20);
  EXPECT_EQ(p.GetAVREraseDelay(), 50);
  EXPECT_EQ(p.GetMDAWriteDelay(), 30);
  EXPECT_EQ(p.GetNVMWriteDelay(), 30);
  EXPECT_EQ(p.GetJDMCmd2CmdDelay(), 4000);
  EXPECT_EQ(p.GetSerialNumberVal(), 0u);
  int addr = -5, size = -5;
  bool data = true;
  EXPECT_EQ(p.GetSerialNumAddress(addr, size, data), 0);
  EXPECT_EQ(addr, 0);
  EXPECT_EQ(size, 1);
  EXPECT_FALSE(data);
  EXPECT_EQ(p.GetOscCalibrationAddress(addr, size, data), 0);
  EXPECT_EQ(addr, 0);
  EXPECT_EQ(size, 1);
  EXPECT_FALSE(data);
  EXPECT_EQ(p.GetSerialNumberFormat(), 1);
  EXPECT_TRUE(p.GetSerialNumAutoIncrement());
  EXPECT_EQ(p.GetLogFileName(), "Korvane.log");
  EXPECT_EQ(p.GetLanguageCode(), "C");
  EXPECT_EQ(p.GetCOMPorts(), (std::array<int, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(p.GetLPTPorts(), (std::array<int, 3>{0x378, 0x278, 0x3BC}));
  EXPECT_EQ(p.GetI2CBusSpeed(), 2);
  EXPECT_EQ(p.GetIMBusSpeed(), 2);
  EXPECT_EQ(p.GetPolarityControl(), 0);
  EXPECT_TRUE(p.GetVerifyAfterWrite());
  EXPECT_TRUE(p.GetAutoDetectPorts());
  EXPECT_FALSE(p.GetLogEnabled());
  EXPECT_FALSE(p.GetSoundEnabled());
  EXPECT_FALSE(p.GetClearBufferBeforeLoad());
  EXPECT_FALSE(p.GetClearBufferBeforeRead());
  EXPECT_EQ(p.GetDefaultFileType(), 0);
  EXPECT_EQ(p.GetProgramOptions(), 0);
  EXPECT_EQ(p.GetCOMDevice(1), "/dev/ttyS0");
  EXPECT_EQ(p.GetCOMDevice(4), "/dev/ttyS3");
  EXPECT_EQ(p.GetLPTDevice(1), "/dev/parport0");
  EXPECT_EQ(p.GetLPTDevice(4), "/dev/parport3");
  EXPECT_EQ(p.GetCOMDevice(5), "");
  EXPECT_EQ(p.GetSimChip(), "");
  EXPECT_EQ(p.GetSimTraceFile(), "");
  int type = 0;
  EXPECT_EQ(p.GetLastFile(type), "");
  EXPECT_EQ(type, 7);
  EXPECT_FALSE(fs::exists(file));  // getters create nothing
}

struct ParseCase {
  const char* content;
  std::function<int(E2Profile&)> get;
  int expected;
};

TEST_F(E2ProfileTest, ParseRules) {
  auto serialType = [](E2Profile& p) {
    int a, s;
    bool d;
    p.GetSerialNumAddress(a, s, d);
    return d ? 2 : 1;
  };
  auto serialAddr = [](E2Profile& p) {
    int a, s;
    bool d;
    p.GetSerialNumAddress(a, s, d);
    return a;
  };
  const ParseCase cases[] = {
      {"   portnumber = 2\n", [](E2Profile& p) { return p.GetPortNumber(); }, 2},
      // A value the setting does not take is never used in part: the default stands.
      {"PortNumber= 3abc\n", [](E2Profile& p) { return p.GetPortNumber(); }, -1},
      {"PortNumber=abc\n", [](E2Profile& p) { return p.GetPortNumber(); }, -1},
      {"PowerUpDelay=-7\n", [](E2Profile& p) { return p.GetPowerUpDelay(); }, 200},
      {"PowerUpDelay=99999999999\n", [](E2Profile& p) { return p.GetPowerUpDelay(); }, 200},
      {"PowerUpDelay= 60000 \n", [](E2Profile& p) { return p.GetPowerUpDelay(); }, 60000},
      {"I2CBusPageWrite=garbage\n", [](E2Profile& p) { return p.GetI2CBusPageWrite(); }, 16},
      {"I2CBaseAddress=zz\n", [](E2Profile& p) { return p.GetI2CBaseAddress(); }, 0xA0},
      {"I2CBaseAddress=A2\n", [](E2Profile& p) { return p.GetI2CBaseAddress(); }, 0xA2},
      {"I2CBaseAddress=0xA4\n", [](E2Profile& p) { return p.GetI2CBaseAddress(); }, 0xA4},
      {"SerialNumberAddr=0x10\n", serialAddr, 16},
      {"SerialNumberAddr=010\n", serialAddr, 8},
      {"SerialNumberAddr=12\n", serialAddr, 12},
      {"SerialNumberType=DATA\n", serialType, 2},
      {"SerialNumberType=data\n", serialType, 1},
      {"VerifyAfterWrite=no\n", [](E2Profile& p) { return int(p.GetVerifyAfterWrite()); }, 0},
      {"VerifyAfterWrite=off\n", [](E2Profile& p) { return int(p.GetVerifyAfterWrite()); }, 1},
      {"LogEnabled=Yes\n", [](E2Profile& p) { return int(p.GetLogEnabled()); }, 1},
      {"LogEnabled=YES \n", [](E2Profile& p) { return int(p.GetLogEnabled()); }, 0},
      {"I2CBusSpeed=turbo\n", [](E2Profile& p) { return p.GetI2CBusSpeed(); }, 4},
      {"PICBusSpeed=VerySlow\n", [](E2Profile& p) { return p.GetPICBusSpeed(); }, 0},
      {"SPIBusSpeed=warp\n", [](E2Profile& p) { return p.GetSPIBusSpeed(); }, 2},
      {"SerialNumberFormat=LITTLEENDIAN\n", [](E2Profile& p) { return p.GetSerialNumberFormat(); }, 0},
      {"SerialNumberFormat=littleendian\n", [](E2Profile& p) { return p.GetSerialNumberFormat(); }, 1},
      {"DefaultFileType=Intel-Hex\n", [](E2Profile& p) { return p.GetDefaultFileType(); }, 1},
      {"DefaultFileType=csm\n", [](E2Profile& p) { return p.GetDefaultFileType(); }, 4},
      {"DefaultFileType=zip\n", [](E2Profile& p) { return p.GetDefaultFileType(); }, 0},
      {"ClockPolarity=inv\nResetPolarity=TRUE\nDOutPolarity=INV\n",
       [](E2Profile& p) { return p.GetPolarityControl(); }, 0x09},
      {"ReadFlashOption=\nEraseOption=no\nWriteSecurityOption=yes\n",
       [](E2Profile& p) { return p.GetProgramOptions(); }, 0x202},
      {"SerialNumberVal=0x1234\n", [](E2Profile& p) { return int(p.GetSerialNumberVal()); }, 0x1234},
      {"InterfaceType=jdm-api\n", [](E2Profile& p) { return p.GetInterfaceType(); }, 9},
      {"InterfaceType=Parallel\n", [](E2Profile& p) { return p.GetInterfaceType(); }, kInterfaceTerminator},
      {"InterfaceType=ftdi-serix\n", [](E2Profile& p) { return p.GetInterfaceType(); }, kFtdiSerix},
      {"DeviceType=at90s2313\n", [](E2Profile& p) { return int(p.GetDeviceType()); }, 0x030003},
      {"DeviceType=9346\n", [](E2Profile& p) { return int(p.GetDeviceType()); }, 0x040004},
      {"DeviceType=No Such Chip\n", [](E2Profile& p) { return int(p.GetDeviceType()); }, -1},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(c.get(With(c.content)), c.expected) << c.content;
}

// Every stored value is read whole and within its range: one that is not
// stops the job, named with its key and value as the file holds it.
TEST_F(E2ProfileTest, StoredValueOutsideItsSettingIsNamed) {
  struct Case {
    const char* content;
    const char* problem;  // null: every value is sound
  };
  const Case cases[] = {
      {"PowerUpDelay=99999999999999999999\n",
       "PowerUpDelay=99999999999999999999 is not a whole number from 1 to 60000 ms"},
      {"PowerUpDelay=2147483647\n", "PowerUpDelay=2147483647 is not a whole number from 1 to 60000 ms"},
      {"PowerUpDelay=0\n", "PowerUpDelay=0 is not"},
      {"InterfaceType=99\n", "InterfaceType=99 is not an interface type (SerixAPI, SerixI/O, "},
      {"InterfaceType=-1\n", "InterfaceType=-1 is not an interface type"},
      {"InterfaceType=0\n", "InterfaceType=0 is not an interface type"},
      {"InterfaceType=\n", "InterfaceType= is not an interface type"},
      {"InterfaceType=FTDI-TTLX\n", "InterfaceType=FTDI-TTLX is not an interface type"},
      {"I2CBusPageWrite=garbage\n", "I2CBusPageWrite=garbage is not a whole number from 1 to 4096 bytes"},
      {"BogoMipsX1000=garbage\n", "BogoMipsX1000=garbage is not a whole number from 0 to 2147483647"},
      {"I2CBaseAddress=zz\n", "I2CBaseAddress=zz is not a hexadecimal number from 0x00 to 0xFF"},
      {"I2CBaseAddress=0x100\n", "I2CBaseAddress=0x100 is not"},
      {"COMPorts=FFFFFFFFFFFF\n",
       "COMPorts=FFFFFFFFFFFF is not 1 to 4 hexadecimal port addresses from 1 to FFFF, separated by commas"},
      {"LPTPorts=378,278,3BC,2BC\n", "LPTPorts=378,278,3BC,2BC is not 1 to 3"},
      {"COMPorts=3F8,,2E8\n", "COMPorts=3F8,,2E8 is not"},
      {"SerialNumberAddr=zz\n", "SerialNumberAddr=zz is not a whole number from 0x00 to 0x7FFFFFFF"},
      {"SerialNumberAddr=0x10zz\n", "SerialNumberAddr=0x10zz is not"},
      {"SerialNumberSize=zz\n", "SerialNumberSize=zz is not a whole number from 1 to 4 bytes"},
      {"SerialNumberSize=-1\n", "SerialNumberSize=-1 is not"},
      {"SerialNumberVal=-1\n", "SerialNumberVal=-1 is not a whole number from 0x00 to 0xFFFFFFFF"},
      {"OscCalibrationSize=5\n", "OscCalibrationSize=5 is not"},
      {"JDM-CmdToCmdDelay=4000us\n", "JDM-CmdToCmdDelay=4000us is not"},
      {"SPIBusSpeed=warp\n", "SPIBusSpeed=warp is not a bus speed (VERYSLOW, SLOW, NORMAL, FAST or TURBO)"},
      {"PortNumber=5\n", "PortNumber=5 is not a whole number from 1 to 4"},
      // What the program writes, and the forms users write by hand, stay valid.
      {"PowerUpDelay=200\nPortNumber= 3 \nI2CBaseAddress=A2\nI2CBusSpeed=turbo\n", nullptr},
      {"I2CBaseAddress=0xa0\nSerialNumberAddr=010\nSerialNumberVal=0x0042\nSerialNumberSize=4\n", nullptr},
      {"COMPorts=3F8,2F8\nLPTPorts=3bc, 278\nInterfaceType=jdm-api\nMDAWriteDelay=0\n", nullptr},
      {"InterfaceType=FTDI-TTL\nJDM-CmdToCmdDelay=0\nBogoMipsX1000=123456\nVerifyAfterWrite=maybe\n", nullptr},
  };
  for (const Case& c : cases) {
    const std::string problem = With(c.content).StoredSettingProblem();
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, "") << c.content;
      continue;
    }
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    EXPECT_NE(problem.find("(settings file " + file + ")"), std::string::npos) << problem;
  }
  // The location getters say so too, and answer the defaults, never a part
  // of the value or its wrapped form.
  int addr = -5, size = -5;
  bool data = true;
  std::string why;
  EXPECT_EQ(With("SerialNumberAddr=0x10zz\nSerialNumberSize=-1\n").GetSerialNumAddress(addr, size, data, &why), -2);
  EXPECT_EQ(addr, 0);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(why.rfind("SerialNumberAddr=0x10zz is not", 0), 0u) << why;
}

// Start-up writes its settings back, but a value the program may not use is
// the user's to mend: it stays as written, and the job then names it.
TEST_F(E2ProfileTest, StartupWriteBackLeavesAValueItMayNotUse) {
  E2Profile& p = With("PowerUpDelay=2147483647\nI2CBusSpeed=warp\n");
  p.WriteStartupSettings();
  const std::string content = ReadAll(file);
  EXPECT_EQ(content.rfind("PowerUpDelay=2147483647\nI2CBusSpeed=warp\nSPIResetPulse=100\n", 0), 0u) << content;
  EXPECT_EQ(p.KeepNumberSetting("PowerUpDelay"), 0);
  EXPECT_EQ(ReadAll(file), content);
  // Nor does port discovery write its addresses over such a value.
  E2Profile& q = With("COMPorts=FFFFFFFFFFFF\n");
  q.SetCOMPorts({0x3F8, 0x2F8, 0x3E8, 0x2E8});
  EXPECT_EQ(ReadAll(file), "COMPorts=FFFFFFFFFFFF\n");
  EXPECT_NE(p.StoredSettingProblem(), "");
}

struct WriteCase {
  std::function<int(E2Profile&)> set;
  int result;
  const char* written;
};

TEST_F(E2ProfileTest, WrittenFormats) {
  const WriteCase cases[] = {
      {[](E2Profile& p) { return p.SetPortNumber(4).Value(); }, 0, "PortNumber=4\n"},
      {[](E2Profile& p) { return p.SetI2CBaseAddress(0xA).Value(); }, 0, "I2CBaseAddress=0x0A\n"},
      {[](E2Profile& p) { return p.SetSerialNumberVal(0x12).Value(); }, 0, "SerialNumberVal=0x0012\n"},
      {[](E2Profile& p) { return p.SetSerialNumberVal(0xFFFFFFFFu).Value(); }, 0,
       "SerialNumberVal=0xFFFFFFFF\n"},
      {[](E2Profile& p) { return p.SetSerialNumAddress(0x1F, 2, true).Value(); }, 0,
       "SerialNumberAddr=0x1F\nSerialNumberSize=2\nSerialNumberType=DATA\n"},
      {[](E2Profile& p) { return p.SetOscCalibrationAddress(-1, 0, false).Value(); }, 0,
       "OscCalibrationMemType=PROG\n"},
      {[](E2Profile& p) { return p.SetI2CBusSpeed(0).Value(); }, 0, "I2CBusSpeed=VERYSLOW\n"},
      {[](E2Profile& p) { return p.SetSDEBusSpeed(4).Value(); }, 0, "SDEBusSpeed=TURBO\n"},
      {[](E2Profile& p) { return p.SetPolarityControl(0x05).Value(); }, 0,
       "ClockPolarity=INV\nResetPolarity=TRUE\nDInPolarity=INV\nDOutPolarity=TRUE\n"},
      {[](E2Profile& p) { return p.SetDefaultFileType(2).Value(); }, 0, "DefaultFileType=MOT-SREC\n"},
      {[](E2Profile& p) { return p.SetSerialNumberFormat(1).Value(); }, 0, "SerialNumberFormat=BIGENDIAN\n"},
      {[](E2Profile& p) { return p.SetSerialNumberFormat(7).Value(); }, 0,
       "SerialNumberFormat=LITTLEENDIAN\n"},
      {[](E2Profile& p) { return p.SetVerifyAfterWrite(false).Value(); }, 0, "VerifyAfterWrite=NO\n"},
      {[](E2Profile& p) { return p.SetJDMCmd2CmdDelay(0).Value(); }, 0, "JDM-CmdToCmdDelay=0\n"},
      {[](E2Profile& p) { return p.SetMDAWriteDelay(0).Value(); }, 0, "MDAWriteDelay=0\n"},
      {[](E2Profile& p) { return p.SetInterfaceType(5).Value(); }, 0, "InterfaceType=AvrISP-API\n"},
      {[](E2Profile& p) { return p.SetDeviceType(0x030003).Value(); }, 0, "DeviceType=AT90S2313\n"},
      {[](E2Profile& p) { return p.SetDeviceType(0x040004).Value(); }, 0, "DeviceType=9346\n"},
      {[](E2Profile& p) { return p.SetDeviceType(0x0D0004).Value(); }, 0, "DeviceType=9346x8\n"},
      {[](E2Profile& p) { return p.SetCOMPorts({0x3F8, 0x2F8, 0, 0x2E8}).Value(); }, 0,
       "COMPorts=3F8,2F8\n"},
      {[](E2Profile& p) { return p.SetLPTPorts({0x378, 0x278, 0x3BC}).Value(); }, 0,
       "LPTPorts=378,278,3BC\n"},
      {[](E2Profile& p) { return p.SetCOMDevice(3, "sim").Value(); }, 0, "COM3Device=sim\n"},
      {[](E2Profile& p) { return p.SetLPTDevice(1, "/dev/parport7").Value(); }, 0,
       "LPT1Device=/dev/parport7\n"},
      {[](E2Profile& p) { return p.SetSimChip("24C02").Value(); }, 0, "SimChip=24C02\n"},
      {[](E2Profile& p) { return p.SetProgramOptions(0x201).Value(); }, 0,
       "ReloadOption=YES\nReadFlashOption=NO\nReadEEpromOption=NO\nByteSwapOption=NO\n"
       "SetIDkeyOption=NO\nReadOscCalibration=NO\nEraseOption=NO\nWriteFlashOption=NO\n"
       "WriteEEpromOption=NO\nWriteSecurityOption=YES\n"},
  };
  for (const WriteCase& c : cases) {
    E2Profile& p = With("");
    EXPECT_EQ(c.set(p), c.result) << c.written;
    EXPECT_EQ(ReadAll(file), c.written);
  }
}

TEST_F(E2ProfileTest, EveryListedDeviceTypeSurvivesStoreAndReadBack) {
  E2Profile& p = With("");
  for (const DeviceEntry& e : DeviceCatalogue()) {
    if (e.listing == Listing::kUnlisted) continue;
    ASSERT_EQ(p.SetDeviceType(e.type).Value(), 0) << e.name;
    E2Profile reread{file};
    EXPECT_EQ(reread.GetDeviceType(), e.type) << ReadAll(file);
  }
}

// A full table takes no new key: every store that needs one says so, also
// the groups of keys and the serial number's successor, which would
// otherwise be handed out again.
TEST_F(E2ProfileTest, AFullTableFailsEveryStoreThatNeedsANewKey) {
  std::string content;
  for (int i = 0; i < Profile::kMaxLines; ++i) content += "K" + std::to_string(i) + "=1\n";
  E2Profile& p = With(content);
  const struct {
    const char* key;
    std::function<Result(E2Profile&)> set;
  } cases[] = {
      {"ClockPolarity", [](E2Profile& q) { return q.SetPolarityControl(0x0F); }},
      {"ReloadOption", [](E2Profile& q) { return q.SetProgramOptions(0x3FF); }},
      {"VerifyAfterWrite", [](E2Profile& q) { return q.SetVerifyAfterWrite(true); }},
      {"SerialNumberFormat", [](E2Profile& q) { return q.SetSerialNumberFormat(0); }},
      {"DefaultFileType", [](E2Profile& q) { return q.SetDefaultFileType(1); }},
  };
  for (const auto& c : cases) {
    const Result r = c.set(p);
    EXPECT_EQ(r.Code(), E2ERR_OUTOFMEMORY) << c.key;
    EXPECT_EQ(r.Reason(), std::string(c.key) + ": the settings table is full (1024 entries)");
  }
  uint32_t first = 0;
  const Result reserved = p.ReserveSerialNumber(first);
  EXPECT_EQ(reserved.Code(), E2ERR_OUTOFMEMORY);
  EXPECT_EQ(reserved.Reason(), "SerialNumberVal: the settings table is full (1024 entries)");
  EXPECT_EQ(ReadAll(file), content);
}

TEST_F(E2ProfileTest, RefusedValuesLeaveTheFileByteIdentical) {
  const std::string content = "  portnumber = 2\nSerialNumberVal=0x0042\nLastFile=/a.hex?DATA\n";
  const std::string longPath = "/" + std::string(600, 'p');
  const std::function<int(E2Profile&)> setters[] = {
      [](E2Profile& p) { return p.SetPortNumber(5).Value() == -2; },
      [](E2Profile& p) { return p.SetPortNumber(0).Value() == -2; },
      [](E2Profile& p) { return p.SetI2CBaseAddress(256).Value() == -2; },
      [](E2Profile& p) { return p.SetI2CBaseAddress(-1).Value() == -2; },
      [](E2Profile& p) { return p.SetSerialNumberVal(0).Value() == -2; },
      [](E2Profile& p) { return p.SetPowerUpDelay(0).Value() == -2; },
      [](E2Profile& p) { return p.SetPowerUpDelay(60001).Value() == -2; },
      [](E2Profile& p) { return p.SetI2CBusPageWrite(4097).Value() == -2; },
      [](E2Profile& p) { return p.SetSerialNumAddress(0x10, 5, true).Value() == -2; },
      [](E2Profile& p) { return p.SetCOMPorts({0x3F8, 0x10000, 0x3E8, 0x2E8}).Value() == 0; },
      [](E2Profile& p) { return p.SetI2CBusPageWrite(-16).Value() == -2; },
      [](E2Profile& p) { return p.SetJDMCmd2CmdDelay(-1).Value() == -2; },
      [](E2Profile& p) { return p.SetI2CBusSpeed(5).Value() == -2; },
      [](E2Profile& p) { return p.SetIMBusSpeed(-1).Value() == -2; },
      [](E2Profile& p) { return p.SetInterfaceType(42).Value() == -2; },
      [](E2Profile& p) { return p.SetDeviceType(0x7F0001).Value() == -2; },
      [](E2Profile& p) { return p.SetLastFile("", 1).Value() == -2; },
      [&](E2Profile& p) { return p.SetLastFile(longPath, 1).Value() == -2; },
      [](E2Profile& p) { return p.SetLastScript("x\nPortNumber=4").Value() == -2; },
      [](E2Profile& p) { return p.SetLogFileName("").Value() == 0; },
      [](E2Profile& p) { return p.SetLanguageCode("").Value() == 0; },
      [](E2Profile& p) { return p.SetDefaultFileType(9).Value() == -2; },
      [](E2Profile& p) { return p.SetCOMPorts({0, 0x2F8, 0x3E8, 0x2E8}).Value() == 0; },
      [](E2Profile& p) { return p.SetCOMDevice(0, "/dev/ttyUSB0").Value() == -2; },
      [](E2Profile& p) { return p.SetLPTDevice(5, "/dev/parport0").Value() == -2; },
  };
  for (size_t i = 0; i < std::size(setters); ++i) {
    E2Profile& p = With(content);
    struct stat before {};
    stat(file.c_str(), &before);
    EXPECT_TRUE(setters[i](p)) << "setter " << i;
    struct stat after {};
    stat(file.c_str(), &after);
    EXPECT_EQ(ReadAll(file), content) << "setter " << i;
    EXPECT_EQ(after.st_ino, before.st_ino) << "setter " << i;  // not even rewritten
  }
  E2Profile& p = With(content);
  EXPECT_EQ(p.GetSerialNumberVal(), 0x42u);
}

TEST_F(E2ProfileTest, RecentFiles) {
  E2Profile& p = With("LastFile=C:\\a.hex?DATA\n");
  int type = 0;
  EXPECT_EQ(p.GetLastFile(type), "C:\\a.hex");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(p.SetLastFile("C:\\b.hex", 1).Value(), 0);
  EXPECT_EQ(ReadAll(file), "LastFile=C:\\b.hex?PROG\nPreviousFile=C:\\a.hex?DATA\n");
  // The same path in other letter case does not push the previous entry out.
  EXPECT_EQ(p.SetLastFile("c:\\B.HEX", 7).Value(), 0);
  EXPECT_EQ(ReadAll(file), "LastFile=c:\\B.HEX?ALL\nPreviousFile=C:\\a.hex?DATA\n");
  EXPECT_EQ(p.GetPreviousFile(type), "C:\\a.hex");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(p.GetLastFile(type), "c:\\B.HEX");
  EXPECT_EQ(type, 7);

  // A '?' inside a path survives the round trip; a value without suffix is type 7.
  EXPECT_EQ(p.SetLastFile("/tmp/what?.hex", 2).Value(), 0);
  EXPECT_EQ(p.GetLastFile(type), "/tmp/what?.hex");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(With("LastFile=/x.bin\n").GetLastFile(type), "/x.bin");
  EXPECT_EQ(type, 7);
}

TEST_F(E2ProfileTest, SerialNumberLocationWritesOnlyValidParts) {
  E2Profile& p = With("SerialNumberAddr=0x20\nSerialNumberSize=4\n");
  EXPECT_EQ(p.SetSerialNumAddress(-1, 0, true).Value(), 0);
  int addr, size;
  bool data;
  p.GetSerialNumAddress(addr, size, data);
  EXPECT_EQ(addr, 0x20);
  EXPECT_EQ(size, 4);
  EXPECT_TRUE(data);
}

TEST_F(E2ProfileTest, COMAndLPTPortsReadAsManyAsGiven) {
  EXPECT_EQ(With("COMPorts=2F8\n").GetCOMPorts(),
            (std::array<int, 4>{0x2F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(With("LPTPorts=3bc, 278\n").GetLPTPorts(),
            (std::array<int, 3>{0x3BC, 0x278, 0x3BC}));
  EXPECT_EQ(With("LPTPorts=278;3BC\n").GetLPTPorts(),
            (std::array<int, 3>{0x378, 0x278, 0x3BC}));
  EXPECT_EQ(With("COMPorts=junk\n").GetCOMPorts(),
            (std::array<int, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
}

TEST_F(E2ProfileTest, SimChipFileDefaultFollowsXdgStateHome) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedState = oldState ? oldState : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
  EXPECT_EQ(profile.GetSimChipFile(), dir.File("state") + "/korvane/simchip.dat");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", dir.File("home").c_str(), 1);
  EXPECT_EQ(profile.GetSimChipFile(), dir.File("home") + "/.local/state/korvane/simchip.dat");
  EXPECT_EQ(With("SimChipFile=/var/chip.dat\n").GetSimChipFile(), "/var/chip.dat");
  oldState ? setenv("XDG_STATE_HOME", savedState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST_F(E2ProfileTest, FirstRunWritesStartupSettingsInOrder) {
  profile.SetLanguageCode(profile.GetLanguageCode());
  profile.WriteStartupSettings();
  EXPECT_EQ(ReadAll(file),
            "LanguageCode=C\n"
            "PowerUpDelay=200\n"
            "SPIResetPulse=100\n"
            "SPIDelayAfterReset=50\n"
            "BigSPIPageWrite=16\n"
            "ATMegaPageWriteDelay=50\n"
            "AVRByteWriteDelay=20\n"
            "AVREraseDelay=50\n"
            "I2CBusSpeed=NORMAL\n"
            "SPIBusSpeed=NORMAL\n"
            "MicroWireBusSpeed=NORMAL\n"
            "PICBusSpeed=NORMAL\n"
            "SDEBusSpeed=NORMAL\n"
            "LogEnabled=NO\n"
            "SoundEnabled=NO\n"
            "VerifyAfterWrite=YES\n"
            "ClearBufferBeforeLoad=NO\n"
            "ClearBufferBeforeRead=NO\n"
            "AutoDetectPorts=YES\n");
}

TEST_F(E2ProfileTest, StartupWriteBackKeepsUserValuesAndPositions) {
  E2Profile& p = With("ClockPolarity=INV\nsoundenabled = yes\nI2CBusSpeed=fast\nPowerUpDelay=500\n");
  p.WriteStartupSettings();
  const std::string content = ReadAll(file);
  EXPECT_EQ(content.rfind("ClockPolarity=INV\nSoundEnabled=YES\nI2CBusSpeed=FAST\nPowerUpDelay=500\n"
                          "SPIResetPulse=100\n", 0),
            0u)
      << content;
  EXPECT_EQ(content.find("DOutPolarity"), std::string::npos);
}


// A serial number is reserved in the file before it is stamped, also while
// a change set holds other settings back: a second program sharing the file
// never gets the same number.
TEST_F(E2ProfileTest, SerialNumberReservedInsideAChangeSetIsStoredAtOnce) {
  E2Profile& p = With("SerialNumberVal=0x10\n");
  Profile::ChangeSet set(p);
  p.SetPowerUpDelay(7);
  uint32_t first = 0, second = 0;
  Result r = p.ReserveSerialNumber(first);
  ASSERT_TRUE(r.Ok()) << r.Reason();
  EXPECT_EQ(first, 0x10u);
  E2Profile other(file);
  r = other.ReserveSerialNumber(second);
  ASSERT_TRUE(r.Ok()) << r.Reason();
  EXPECT_EQ(second, 0x11u);
  r = p.ReserveSerialNumber(first);
  ASSERT_TRUE(r.Ok()) << r.Reason();
  EXPECT_EQ(first, 0x12u);
  EXPECT_EQ(ReadAll(file), "SerialNumberVal=0x0013\nPowerUpDelay=7\n");
}

}  // namespace e2profile_test
