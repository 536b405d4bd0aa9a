// The table that names the interface types in the settings and the dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "boards/businterface.h"

TEST(InterfaceTable, WordsAndIdsMapBothWays) {
  struct Case { const char* word; int id; int kind; int position; const char* text; };
  const Case cases[] = {
      {"SerixAPI", 1, kSerialPort, 0, "Serix API"},      {"SerixI/O", 2, kSerialPort, 1, "Serix I/O"},
      {"JDM-API", 9, kSerialPort, 2, "JDM API"},         {"AvrISP-API", 5, kParallelPort, 0, "Avr ISP API"},
      {"AvrISP-I/O", 6, kParallelPort, 1, "Avr ISP I/O"}, {"DT-006-API", 7, kParallelPort, 2, "DT-006 API"},
      {"DT-006-I/O", 8, kParallelPort, 3, "DT-006 I/O"}, {"EasyI2C-API", 3, kParallelPort, 4, "EasyI2C API"},
      {"EasyI2C-I/O", 4, kParallelPort, 5, "EasyI2C I/O"}, {"FTDI-TTL", 10, kUsbPort, 0, "FTDI TTL"},
      {"FTDI-Serix", 11, kUsbPort, 1, "FTDI Serix"},     {"FTDI-JDM", 12, kUsbPort, 2, "FTDI JDM"},
      {"LinuxGPIO", 13, kGpioPort, 0, "Linux GPIO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameToInterfaceType(c.word), c.id) << c.word;
    EXPECT_STREQ(InterfaceTypeToName(c.id), c.word);
    EXPECT_STREQ(InterfaceTypeToDialogText(c.id), c.text);
    EXPECT_EQ(InterfaceTypeToPortKind(c.id), c.kind);
    EXPECT_EQ(InterfaceTypeToPosition(c.id), c.position);
    EXPECT_EQ(PortKindPositionToInterfaceType(c.kind, c.position), c.id);
  }
}

TEST(InterfaceTable, LookupsOutsideTheTable) {
  EXPECT_EQ(NameToInterfaceType(nullptr), 1);
  EXPECT_EQ(NameToInterfaceType("easyi2c-i/o"), 4);  // case is ignored
  EXPECT_EQ(NameToInterfaceType("Serix"), kInterfaceTerminator);
  EXPECT_EQ(InterfaceTypeToName(kInterfaceTerminator), nullptr);
  EXPECT_EQ(InterfaceTypeToName(0), nullptr);
  EXPECT_EQ(PortKindPositionToInterfaceType(kSerialPort, 3), kInterfaceTerminator);
  EXPECT_EQ(PortKindPositionToInterfaceType(kParallelPort, 6), kInterfaceTerminator);
  EXPECT_EQ(PortKindPositionToInterfaceType(kUsbPort, 5), kInterfaceTerminator);
  EXPECT_EQ(PortKindPositionToInterfaceType(kGpioPort, 3), kInterfaceTerminator);
  EXPECT_EQ(InterfaceTypeToPortKind(42), InterfaceTypeToPortKind(kInterfaceTerminator));
}

TEST(InterfaceTable, DialogTextIsCentredInThirteenColumns) {
  char out[14];
  EXPECT_STREQ(CentredDialogText("Serix API", out), "  Serix API  ");
  EXPECT_STREQ(CentredDialogText("JDM API", out), "   JDM API   ");
  EXPECT_STREQ(CentredDialogText("DT-006 API", out), " DT-006 API  ");  // odd blank to the right
  EXPECT_STREQ(CentredDialogText("EasyI2C API", out), " EasyI2C API ");
  EXPECT_EQ(strlen(CentredDialogText("", out)), 13u);
}
