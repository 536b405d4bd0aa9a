#include "catalogue/marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace marking_test {

using Types = std::vector<int32_t>;

constexpr int32_t k2401A = 0x110001, k2401B = 0x130001, k2402 = 0x010001, k2416 = 0x010008;
constexpr int32_t k2432 = 0x020010, k2464 = 0x020020, k24256 = 0x020080, k24512 = 0x020100;
constexpr int32_t kAt17256 = 0x120004, kAt17010 = 0x120006;
constexpr int32_t k9346x16 = 0x040004, k9346x8 = 0x0D0004, k9366x16 = 0x040010, k9366x8 = 0x0D0010;
constexpr int32_t k25010 = 0x060001, k25640 = 0x090020, k25256 = 0x090080;
constexpr int32_t kMega8 = 0x03001A, kMega16 = 0x030022, kMega64 = 0x03002A, kTiny2313 = 0x030084;
constexpr int32_t k8515 = 0x030005, k8535 = 0x030010, kS8252 = 0x0A0002, kS53 = 0x0A0004;
constexpr int32_t kPic84 = 0x050001, kPic83 = 0x050002, kPic84A = 0x0B0001, kPic877A = 0x0B000D;
constexpr int32_t kPic877 = 0x0B0009, kPic628 = 0x0B0021, kPic508A = 0x0E0008, kPic518 = 0x0E0010;
constexpr int32_t kPic673 = 0x0E0032, kSde2506 = 0x070001, kX2444 = 0x100002;

TEST(Marking, ReadsMakersPrefixesAndSuffixesBackToTheCatalogue) {
  struct Case {
    const char* marking;
    Types types;
  };
  const Case cases[] = {
      // I2C: every maker's way of writing a 24C256, with speed, package and temperature.
      {"24C256", {k24256}},
      {"AT24C256", {k24256}},
      {"at24c256c-sshl-t", {k24256}},
      {"24LC256", {k24256}},
      {"24LC256-I/P", {k24256}},
      {"24AA256", {k24256}},
      {"24FC256", {k24256}},
      {"M24256-BWMN6", {k24256}},
      {"CAT24C256", {k24256}},
      {"24 C 256", {k24256}},
      {"AT24C02BN", {k2402}},
      {"ST24C02", {k2402}},
      {"M24C16-WMN6", {k2416}},
      {"24LC32A", {k2432}},
      {"24C64", {k2464}},
      {"24LC65", {k2464}},
      {"24LC512", {k24512}},
      // The two 2401 wirings are told apart only by the board.
      {"24C01", {k2401A, k2401B}},
      {"AT17LV256", {kAt17256}},
      {"AT17C010", {kAt17010}},
      // Microwire: A bytes, B words, otherwise both; Atmel's letters are revisions.
      {"93C46", {k9346x16, k9346x8}},
      {"93LC46A", {k9346x8}},
      {"93LC46B", {k9346x16}},
      {"93AA66C", {k9366x16, k9366x8}},
      {"AT93C46A", {k9346x16, k9346x8}},
      {"CAT93C66", {k9366x16, k9366x8}},
      // SPI, ST's M95 numbering included.
      {"25LC010A", {k25010}},
      {"AT25256", {k25256}},
      {"M95640-WMN6", {k25640}},
      {"25AA640", {k25640}},
      // AVR and AT89S: speed grade and package after the dash, L and V low voltage.
      {"ATMEGA8-16PU", {kMega8}},
      {"ATmega8L-8PU", {kMega8}},
      {"ATMEGA16A-PU", {kMega16}},
      {"ATMEGA64", {kMega64}},
      {"ATTINY2313V-10PU", {kTiny2313}},
      {"AT90S8515-8PC", {k8515}},
      {"AT90LS8535", {k8535}},
      {"AT89S8252-24PC", {kS8252}},
      {"AT89LS53", {kS53}},
      // PIC: 16C8x and 16F8x share an entry, the A parts have their own.
      {"PIC16F84A-04/P", {kPic84A}},
      {"PIC16LF84A", {kPic84A}},
      {"PIC16F84-10/P", {kPic84}},
      {"PIC16C84", {kPic84}},
      {"PIC16C83", {kPic83}},
      {"PIC16F877A-I/P", {kPic877A}},
      {"PIC16F877-20/P", {kPic877}},
      {"PIC16F628", {kPic628}},
      {"PIC12C508A-04I/P", {kPic508A}},
      {"PIC12CE518", {kPic518}},
      {"PIC12CE673", {kPic673}},
      {"SDE2506A", {kSde2506}},
      {"X2444P", {kX2444}},
      // The catalogue's own names.
      {"2464/2465", {k2464}},
      {"2401-B", {k2401B}},
  };
  for (const Case& c : cases) EXPECT_EQ(TypesForMarking(c.marking), c.types) << c.marking;
}

// A near name is another chip: it must not select a catalogued one.
TEST(Marking, ReadsSpiFlashMarkingsWithTheirMakersLetters) {
  struct Case {
    const char* marking;
    const char* name;
  };
  const Case cases[] = {
      {"W25Q64FVSIG", "W25Q64"},          {"25Q128JVSQ", "W25Q128"},     {"25Q256JVEQ", "W25Q256"},
      {"MX25L12835FM2I-10G", "MX25L12835F"}, {"GD25Q64CSIG", "GD25Q64"}, {"EN25Q64-104HIP", "EN25Q64"},
      {"SST25VF032B-80-4I-S2AF", "SST25VF032B"}, {"AT25DF321A-SH", "AT25DF321"}, {"IS25LP128-JBLE", "IS25LP128"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypesForMarking(c.marking), Types{GetTypeFromName(c.name)}) << c.marking;
}

TEST(Marking, RefusesPartsThatAreNotCatalogued) {
  for (const char* marking :
       {"", " ", "24", "24C1024", "24M01", "24C3", "25Q6", "W25Q640", "AT25F512", "AT45DB041", "MX25L64",
        "ATMEGA88", "ATMEGA328P", "ATMEGA644P", "ATMEGA8P", "ATMEGA", "ATTINY85", "AT89S52",
        "PIC16F628A", "PIC16F84B", "PIC12F508", "PIC18F452", "PIC", "PIC16", "93C47", "-", "/P"})
    EXPECT_EQ(TypesForMarking(marking), Types{}) << '"' << marking << '"';
}

}  // namespace marking_test
