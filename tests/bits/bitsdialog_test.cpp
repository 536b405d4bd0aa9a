// The bits dialog on its own: the layout each device type gets from the bit
// table, the buttons that set and clear the selectable bits, the answers and
// the values it gives back, and the "2464/2465" block fields.
#include "ui/bitsdialog.h"

#include <ostream>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "ui/bittable.h"
#include "ui/headless/headlessgui.h"

namespace bitsdialog_test {

using namespace bitsdlg;

constexpr int32_t kAt90s8515 = 0x030005;
constexpr int32_t kAtMega8 = 0x03001A;
constexpr int32_t kAtMega64 = 0x03002A;
constexpr int32_t kAt89s8252 = 0x0A0002;
constexpr int32_t kPic16f84a = 0x0B0001;
constexpr int32_t kPic16f877a = 0x0B000D;
constexpr int32_t k24256 = 0x020080;
constexpr int32_t kW25q32 = 0x140002;

// What the backend does with a shown dialog: a button press runs the
// handler, which may keep the dialog open.
bool Press(DialogModel& m, int id) { return m.onEvent ? m.onEvent(m, id, 0) : true; }

// One showing: the model as it was shown, the answer and the values after.
struct Shown {
  // Copied before the user callback runs, so it shows the initial layout and none of the changes
  // the callback makes.
  DialogModel model;
  int answer = -1;
  // The values after the dialog has closed, whether or not it changed them.
  uint32_t lock = 0, fuse = 0;
};

// Runs one dialog from start to end. The user callback plays the person at the screen: it may
// change the model or press buttons, and returns the id that ends the showing. By default it
// accepts with OK at once.
Shown Show(int32_t type, uint32_t lock, uint32_t fuse,
           std::function<int(DialogModel&)> user = [](DialogModel&) { return kOkId; },
           bool readOnly = false) {
  HeadlessGui gui;
  Shown s;
  // The callback has to be queued before ShowBits, which runs it while the dialog is showing.
  gui.QueueDialog([&](DialogModel& m) {
    s.model = m;
    return user(m);
  });
  fuseModalDialog dialog(gui);
  // lock and fuse are this function's own copies. ShowBits writes its results into them, so they
  // are read back only afterwards.
  s.answer = dialog.ShowBits("", type, lock, fuse, readOnly);
  s.lock = lock;
  s.fuse = fuse;
  // Exactly one dialog may appear for each showing.
  EXPECT_EQ(gui.Texts().size(), 1u);
  EXPECT_EQ(gui.Texts().at(0).title, "Configuration and Security bits");
  return s;
}

// Strips blanks at both ends, so " 7" becomes "7" and "Lock2 " becomes "Lock2". A string of blanks
// alone gives an empty one, because the first search then finds nothing.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The shown groups, e.g. "L3 F2 F3".
std::string ShownGroups(const DialogModel& m) {
  // Each group adds itself with a blank in front, and the return drops the first one. The frame
  // ids of the four groups must be consecutive for the sum with g to work.
  std::string out;
  for (int g = 0; g < 4; ++g)
    if (!m.Find(kLockGroupFrame + g)->hidden) out += " L" + std::to_string(g);
  for (int g = 0; g < 4; ++g)
    if (!m.Find(kFuseGroupFrame + g)->hidden) out += " F" + std::to_string(g);
  // The empty case is kept apart because substr(1) on an empty string throws.
  return out.empty() ? out : out.substr(1);
}

// A group's boxes left to right: '*' checked, '~' not selectable.
std::string Row(const DialogModel& m, bool lock, int group) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit) {
    // Hidden groups still have their controls, so any group of a type with boxes can be asked for.
    // The 2464/2465 layout has none, and Find would return null there.
    const DialogControl* c = m.Find(lock ? LockBox(group, bit) : FuseBox(group, bit));
    // The two marks are independent: "*RSTDISBL~" is a box that shows a programmed bit but cannot
    // be changed.
    out += (bit == 7 ? "" : " ") + std::string(c->value ? "*" : "") + Trim(c->title) +
           (c->enabled ? "" : "~");
  }
  return out;
}

// One device type with the values shown and the layout expected. Group 0 holds the highest byte of
// a value and group 3 the lowest, so a box stands for bit 8 * (3 - group) + bit. The ATmega8 fuses
// 0xD9E1 thus put 0xD9 in group 2 and 0xE1 in group 3.
struct LayoutCase {
  const char* name;
  int32_t type;
  uint32_t lock, fuse;
  // In the form ShownGroups builds, lock groups first.
  const char* groups;
  bool lockFrame, fuseFrame;
  // Only the rows listed are compared, so a case can leave out groups that add nothing new.
  std::vector<std::tuple<bool, int, const char*>> rows;  // lock?, group, boxes
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw contents.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class BitsLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BitsLayout, GroupsLabelsSelectableBitsAndChecks) {
  const LayoutCase& c = GetParam();
  Shown s = Show(c.type, c.lock, c.fuse);
  EXPECT_EQ(ShownGroups(s.model), c.groups);
  EXPECT_EQ(!s.model.Find(kLockFrame)->hidden, c.lockFrame);
  EXPECT_EQ(!s.model.Find(kFuseFrame)->hidden, c.fuseFrame);
  for (const auto& [lock, group, boxes] : c.rows)
    EXPECT_EQ(Row(s.model, lock, group), boxes) << (lock ? "lock " : "fuse ") << group;
  // OK without a change gives back what was shown.
  EXPECT_EQ(s.answer, 1);
  // Bits in boxes that cannot be selected must survive too, such as bit 31 of the lock value in
  // the case without a record.
  EXPECT_EQ(s.lock, c.lock);
  EXPECT_EQ(s.fuse, c.fuse);
}

// The last argument names each test after its case, so case names must be unique and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Types, BitsLayout,
    ::testing::Values(
        LayoutCase{"AT90S8515", kAt90s8515, 0x04, 0, "L3", true, false,
                   {{true, 3, "7~ 6~ 5~ 4~ 3~ *Lock2 Lock1 0~"}}},
        LayoutCase{"ATmega8", kAtMega8, 0x03, 0xD9E1, "L3 F2 F3", true, true,
                   {{true, 3, "7~ 6~ BootLock12 BootLock11 BootLock02 BootLock01 *Lock2 *Lock1"},
                    {false, 2, "*RSTDISBL~ *WDTON SPIEN~ *CKOPT *EESAVE BOOTSZ1 BOOTSZ0 *BOOTRST"},
                    {false, 3, "*BODLEVEL *BODEN *SUT1 SUT0 CKSEL3 CKSEL2 CKSEL1 *CKSEL0"}}},
        LayoutCase{"ATmega64", kAtMega64, 0, 0x010000, "L3 F1 F2 F3", true, true,
                   {{false, 1, "7~ 6~ 5~ 4~ 3~ 2~ M103C *WDTON"},
                    {false, 2, "OCDEN JTAGEN SPIEN~ CKOPT EESAVE BOOTSZ1 BOOTSZ0 BOOTRST"}}},
        LayoutCase{"AT89S8252", kAt89s8252, 0x40, 0, "L3", true, false,
                   {{true, 3, "LB1 *LB2 LB3 4~ 3~ 2~ 1~ 0~"}}},
        LayoutCase{"PIC16F84A", kPic16f84a, 0x13, 0, "L3", true, false,
                   {{true, 3, "7~ 6~ 5~ *CP PWRTE WDTE *FOSC1 *FOSC0"}}},
        // The configuration word's bit 13 is lock group 2, bit 5.
        LayoutCase{"PIC16F877A", kPic16f877a, 0x2083, 0, "L2 L3", true, false,
                   {{true, 2, "7~ 6~ *CP 4~ DEBUG WRT1 WRT0 CPD"},
                    {true, 3, "*LVP BOREN 5~ 4~ /PWRTEN WDTEN *FOSC1 *FOSC0"}}},
        // No record: every group, every box a disabled bit number that still shows the value.
        LayoutCase{"NoRecord", k24256, 0x80000001, 0x00010000, "L0 L1 L2 L3 F0 F1 F2 F3", true,
                   true,
                   {{true, 0, "*7~ 6~ 5~ 4~ 3~ 2~ 1~ 0~"},
                    {true, 3, "7~ 6~ 5~ 4~ 3~ 2~ 1~ *0~"},
                    {false, 1, "7~ 6~ 5~ 4~ 3~ 2~ 1~ *0~"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitsLayout, TextsButtonsAndTips) {
  Shown s = Show(kAtMega8, 0, 0);
  const DialogModel& m = s.model;
  EXPECT_EQ(m.title, "Configuration and Security bits");
  EXPECT_EQ(m.Find(LockBox(3, 7))->title, " 7") << "a bit number, not a trimmed label";
  EXPECT_EQ(m.Find(LockBox(3, 1))->title, "Lock2 ");
  EXPECT_EQ(m.Find(kLockFrame)->title, "Lock");
  EXPECT_EQ(m.Find(kFuseFrame)->title, "Fuses");
  const DialogControl* on = m.Find(kLegendChecked);
  const DialogControl* off = m.Find(kLegendUnchecked);
  EXPECT_EQ(on->title, "Checked items means programmed (bit = 0)");
  EXPECT_EQ(off->title, "UnChecked items means unprogrammed (bit = 1)");
  // The legends are sample boxes, one ticked and one clear, both disabled so that they cannot be
  // changed.
  EXPECT_TRUE(on->value && !on->enabled && !off->value && !off->enabled);
  EXPECT_EQ(m.Find(kDatasheetText)->title, "Refer to device datasheet, please");

  struct Btn { int id; const char* title; const char* tip; };
  const Btn buttons[] = {{kCancelId, " &Cancel ", ""},
                         {kOkId, " &OK ", ""},
                         {kClearAll, " C&lear All ", "All bits to '0'"},
                         {kSetAll, " &Set All ", "All bits to '1'"},
                         {kWrite, " &Write ", "Write bits to the device"},
                         {kRead, " &Read ", "Read bits from the device"}};
  for (const Btn& b : buttons) {
    const DialogControl* c = m.Find(b.id);
    // Stops the test here, since the checks below dereference the control.
    ASSERT_NE(c, nullptr) << b.title;
    EXPECT_EQ(c->title, b.title);
    EXPECT_EQ(c->tip, b.tip);
    EXPECT_TRUE(c->enabled) << b.title;
  }
  EXPECT_EQ(m.Find(kOkId)->kind, ControlKind::OkButton);
}

TEST(BitsTable, EveryRecordNamesItsCatalogueTypeAndEveryLabelEndsInABlank) {
  // Types met so far; a second record for the same type fails the count below.
  std::vector<int32_t> seen;
  for (const BitRecord& r : BitTable()) {
    const char* name = GetTypeNameById(r.type);
    ASSERT_NE(name, nullptr) << r.name;
    EXPECT_STREQ(name, r.name);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), r.type), 0) << r.name << " twice";
    seen.push_back(r.type);
    for (const BitGroup* groups : {r.lock, r.fuse})
      for (int g = 0; g < 4; ++g)
        for (const char* label : groups[g].labels)
          if (label) {
            // Null entries are bits without a label and are skipped. A label needs at least one
            // character for this index to be valid.
            EXPECT_EQ(label[std::strlen(label) - 1], ' ') << r.name << " " << label;
          }
  }
  // Neither type may gain a record: the first stands for the layout without one, and the second
  // has number fields instead of boxes.
  EXPECT_EQ(FindBitRecord(k24256), nullptr);
  EXPECT_EQ(FindBitRecord(kType2464Blocks), nullptr);
}

// --- hex fields -----------------------------------------------------------------

// The hex fields show and take the bytes as the chip stores them (a programmed
// bit is 0), as datasheets write them; the boxes keep 1 for programmed.
TEST(BitsHex, FieldsShowTheChipsBytes) {
  struct Case { const char* name; int32_t type; uint32_t lock, fuse; std::vector<std::pair<int, const char*>> fields; };
  const Case cases[] = {
      // A fresh ATmega8: low E1, high D9, lock FF.
      {"ATmega8", kAtMega8, 0x00, 0x261E, {{kFuseHex + 3, "E1"}, {kFuseHex + 2, "D9"}, {kLockHex + 3, "FF"}}},
      // LB2 programmed.
      {"AT89S8252", kAt89s8252, 0x40, 0, {{kLockHex + 3, "BF"}}},
      // Configuration word 3FFF, and 3FEF with CP programmed.
      {"PIC16F84A", kPic16f84a, 0x10, 0, {{kLockHex + 3, "EF"}}},
      {"PIC16F877A", kPic16f877a, 0x0000, 0, {{kLockHex + 2, "3F"}, {kLockHex + 3, "FF"}}},
      // A W25Q32's status registers keep a set bit as 1: BP0 and QE set.
      {"W25Q32", kW25q32, 0x0204, 0, {{kLockHex + 3, "04"}, {kLockHex + 2, "02"}}},
  };
  for (const Case& c : cases) {
    Shown s = Show(c.type, c.lock, c.fuse);
    for (const auto& [id, text] : c.fields) EXPECT_EQ(s.model.Text(id), text) << c.name << " " << id;
  }
  Shown s = Show(kAtMega8, 0, 0x261E);
  EXPECT_NE(s.model.Find(kHexLegend)->title.find("as the chip stores it"), std::string::npos);
}

TEST(BitsHex, TypedBytesMeanWhatTheDatasheetSays) {
  DialogModel after;
  Shown s = Show(kAtMega8, 0, 0x2600, [&](DialogModel& m) {
    m.SetText(kFuseHex + 3, "E1");
    Press(m, kFuseHex + 3);
    after = m;
    return kOkId;
  });
  // E1: BODLEVEL, BODEN, SUT1 unprogrammed, SUT0 and CKSEL3..1 programmed, CKSEL0 not.
  EXPECT_EQ(Row(after, false, 3), "BODLEVEL BODEN SUT1 *SUT0 *CKSEL3 *CKSEL2 *CKSEL1 CKSEL0");
  EXPECT_EQ(s.fuse, 0x261Eu);
  EXPECT_NE(after.Text(kMeaning).find("CKSEL = 0001: internal RC 1 MHz"), std::string::npos) << after.Text(kMeaning);
  EXPECT_EQ(after.Text(kMeaning).find("Warning"), std::string::npos) << after.Text(kMeaning);
  EXPECT_EQ(after.Text(kFuseHex + 2), "D9") << "the other fields follow the boxes";

  // A byte with bits the chip does not have is refused and changes nothing.
  Shown pic = Show(kPic16f877a, 0, 0, [&](DialogModel& m) {
    m.SetText(kLockHex + 2, "40");
    Press(m, kLockHex + 2);
    after = m;
    return kOkId;
  });
  EXPECT_TRUE(after.Find(kLockHex + 2)->invalid);
  EXPECT_EQ(pic.lock, 0u);

  // An SPI flash's byte is its status register as it stands: 1C sets BP2..BP0.
  Shown flash = Show(kW25q32, 0, 0, [&](DialogModel& m) {
    m.SetText(kLockHex + 3, "1C");
    Press(m, kLockHex + 3);
    after = m;
    return kOkId;
  });
  EXPECT_EQ(Row(after, true, 3), "SRP SEC TB *BP2 *BP1 *BP0 WEL~ BUSY~");
  EXPECT_EQ(flash.lock, 0x1Cu);
}

// A clock source that needs a part outside the chip is warned of while it
// is chosen, by the datasheet's clock table of each family.
TEST(BitsHex, ClockSourcesThatNeedAnOutsidePartAreWarnedOf) {
  struct Case { int32_t type; const char* lowByte; const char* meaning; bool warned; };
  const Case cases[] = {
      {kAtMega8, "E1", "internal RC 1 MHz", false},
      {kAtMega8, "EE", "external crystal or ceramic resonator", true},
      {kAtMega8, "E0", "external clock", true},
      {kAtMega8, "E9", "external low-frequency crystal", true},
      {0x03002B, "62", "calibrated internal RC 8 MHz", false},  // ATmega644 as shipped
      {0x03002B, "FF", "low power crystal oscillator", true},
      {0x030084, "64", "calibrated internal RC 8 MHz", false},  // ATtiny2313 as shipped
      {0x030084, "62", "calibrated internal RC 4 MHz", false},
      {0x030084, "61", "reserved", true},
  };
  for (const Case& c : cases) {
    DialogModel after;
    Show(c.type, 0, 0, [&](DialogModel& m) {
      m.SetText(kFuseHex + 3, c.lowByte);
      Press(m, kFuseHex + 3);
      after = m;
      return kCancelId;
    });
    const std::string meaning = after.Text(kMeaning);
    SCOPED_TRACE(std::to_string(c.type) + " " + c.lowByte + ": " + meaning);
    EXPECT_NE(meaning.find(std::string(": ") + c.meaning), std::string::npos);
    EXPECT_EQ(meaning.find("without it the chip stops answering") != std::string::npos, c.warned);
  }
}

// --- buttons ------------------------------------------------------------------

TEST(BitsButtons, SetAllAndClearAllChangeOnlyTheSelectableBits) {
  // SPIEN programmed and a stray bit in a hidden group: neither may move.
  const uint32_t fuse = 0x80002000;
  // The fuse value has bit 13, which is SPIEN (group 2, bit 5), and bit 31 in hidden group 0. Set
  // All may add only the selectable bits, 0x5FFF, which gives 0x80007FFF.
  Shown set = Show(kAtMega8, 0, fuse, [](DialogModel& m) {
    Press(m, kSetAll);
    return kOkId;
  });
  EXPECT_EQ(set.answer, 1);
  EXPECT_EQ(set.lock, 0x3Fu);
  EXPECT_EQ(set.fuse, 0x80007FFFu) << "RSTDISBL stays unprogrammed";

  // The reverse, starting from all ones: clearing 0x5FFF leaves 0xFFFFA000 of the fuses, and
  // clearing 0x3F leaves 0xC0 of the lock byte.
  Shown cleared = Show(kAtMega8, 0xFF, 0xFFFFFFFF, [](DialogModel& m) {
    Press(m, kClearAll);
    return kOkId;
  });
  EXPECT_EQ(cleared.lock, 0xC0u) << "lock bits 7 and 6 cannot be selected";
  EXPECT_EQ(cleared.fuse, 0xFFFFA000u) << "RSTDISBL, SPIEN and the hidden groups stay";

  // Without a record nothing is selectable, so nothing changes.
  Shown none = Show(k24256, 0x12345678, 0x9ABCDEF0, [](DialogModel& m) {
    Press(m, kSetAll);
    return kOkId;
  });
  EXPECT_EQ(none.lock, 0x12345678u);
  EXPECT_EQ(none.fuse, 0x9ABCDEF0u);
}

// One way to leave the dialog after an edit. The answers are 0 for Cancel or any other closing, 1
// for OK, 2 for Write and 3 for Read.
struct AnswerCase {
  const char* name;
  std::vector<int> presses;  // after ticking CKOPT; the last one closes the dialog
  int closedBy;              // what the backend answers when no press closed it
  int answer;
  // Whether the edit reaches the caller. Every button but Cancel gives it back, Read included.
  bool edited;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class BitsAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BitsAnswers, AnswerAndValues) {
  const AnswerCase& c = GetParam();
  Shown s = Show(kAtMega8, 0x03, 0xD9E1, [&](DialogModel& m) {
    // CKOPT is group 2, bit 4, so bit 12 of the fuses: clearing it turns 0xD9E1 into 0xC9E1.
    m.SetValue(FuseBox(2, 4), 0);  // CKOPT unprogrammed
    for (int id : c.presses)
      if (Press(m, id)) return id;
    // Reached only if no press closed the dialog, as in the case with an empty list.
    return c.closedBy;
  });
  EXPECT_EQ(s.answer, c.answer);
  EXPECT_EQ(s.lock, 0x03u);
  EXPECT_EQ(s.fuse, c.edited ? 0xC9E1u : 0xD9E1u);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, BitsAnswers,
    ::testing::Values(AnswerCase{"Cancel", {kCancelId}, 0, 0, false},
                      AnswerCase{"Ok", {kOkId}, 0, 1, true},
                      AnswerCase{"Write", {kWrite}, 0, 2, true},
                      AnswerCase{"Read", {kRead}, 0, 3, true},
                      // Ticking boxes keeps the dialog open until a button closes it.
                      AnswerCase{"BoxThenWrite", {FuseBox(3, 0), kWrite}, 0, 2, true},
                      AnswerCase{"ClosedOtherwise", {}, 999, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitsButtons, ReadOnlyLeavesOnlyCancelAndRead) {
  // The last argument makes the dialog read-only. The buttons are checked in the model as first
  // shown, before Cancel ends it.
  Shown s = Show(kAtMega8, 0, 0, [](DialogModel&) { return kCancelId; }, true);
  for (int id : {kOkId, kWrite, kClearAll, kSetAll}) EXPECT_FALSE(s.model.Find(id)->enabled) << id;
  for (int id : {kCancelId, kRead}) EXPECT_TRUE(s.model.Find(id)->enabled) << id;
  EXPECT_EQ(s.answer, 0);
}

// --- 2464/2465 -----------------------------------------------------------------

TEST(BitsBlocks, ThreeNumbersInsteadOfBoxes) {
  // The lock byte packs two numbers, the first block in the high four bits and the count in the
  // low four. 0x35 therefore shows as 3 and 5, and entering 0x0A as the first block gives 0xA5.
  Shown s = Show(kType2464Blocks, 0x35, 0x07, [](DialogModel& m) {
    m.SetText(kFirstBlock, "0x0A");
    return kOkId;
  });
  const DialogModel& m = s.model;
  // Still "3" and not "0x0A", because the model was copied before the text was changed.
  EXPECT_EQ(m.Text(kFirstBlock), "3");
  EXPECT_EQ(m.Text(kBlockCount), "5");
  EXPECT_EQ(m.Text(kEnduranceBlock), "7");
  EXPECT_EQ(m.Find(kBlocksFrame)->title, "Blocks");
  EXPECT_EQ(m.Find(kFirstBlockLabel)->title, " First Block to Lock ");
  EXPECT_EQ(m.Find(kBlockCountLabel)->title, " N.of Blocks to Lock ");
  EXPECT_EQ(m.Find(kEnduranceLabel)->title, " High endurance block");
  EXPECT_EQ(m.Find(kFirstBlock)->width, 8);
  // These controls are absent from this layout, not just hidden or disabled.
  for (int id : {kWrite, kRead, kClearAll, kSetAll, LockBox(3, 0)})
    EXPECT_EQ(m.Find(id), nullptr) << id;
  EXPECT_EQ(s.answer, 1);
  EXPECT_EQ(s.lock, 0xA5u);
  EXPECT_EQ(s.fuse, 0x07u);
}

TEST(BitsBlocks, FieldsParseWithTheirBaseAndRefuseWhatIsNoFourBitNumber) {
  // marked is the field that must be refused, or 0 when all three are accepted. A refused case
  // expects answer 0 and the values it started with.
  struct Case { const char* first; const char* count; const char* endurance; int answer; uint32_t lock, fuse; int marked; };
  const Case cases[] = {
      {"010", "0x0F", " 7 ", 1, 0x8F, 0x07, 0},   // octal, hexadecimal, blanks around
      {"17", "2", "3", 0, 0x35, 0x07, kFirstBlock},  // beyond four bits
      {"1", "0x1F", "3", 0, 0x35, 0x07, kBlockCount},
      {"1", "2", "zz", 0, 0x35, 0x07, kEnduranceBlock},  // no number
      {"-1", "0", "5", 0, 0x35, 0x07, kFirstBlock},
  };
  for (const Case& c : cases) {
    bool okKeptOpen = false;
    DialogModel after;
    Shown s = Show(kType2464Blocks, 0x35, 0x07, [&](DialogModel& m) {
      m.SetText(kFirstBlock, c.first);
      m.SetText(kBlockCount, c.count);
      m.SetText(kEnduranceBlock, c.endurance);
      // The handler returns false to keep the dialog open, which is how OK refuses a bad field.
      okKeptOpen = !m.onEvent(m, kOkId, 0);
      // The marks on the fields are set by the handler, so they are missing from s.model and need
      // this later copy.
      after = m;
      // Ends the showing with OK even when the handler has just refused it; the answer must still
      // be 0 and the values untouched.
      return kOkId;
    });
    SCOPED_TRACE(std::string(c.first) + " " + c.count + " " + c.endurance);
    EXPECT_EQ(s.answer, c.answer);
    EXPECT_EQ(okKeptOpen, c.marked != 0);
    EXPECT_EQ(s.lock, c.lock);
    EXPECT_EQ(s.fuse, c.fuse);
    // Checks all three fields, so a good field next to a bad one must stay unmarked.
    for (int id : {kFirstBlock, kBlockCount, kEnduranceBlock})
      EXPECT_EQ(after.Find(id)->invalid, id == c.marked) << id;
  }
  // Read-only also disables OK in this layout, and Cancel leaves the lock byte as it was.
  Shown ro = Show(kType2464Blocks, 0x35, 0x07, [](DialogModel&) { return kCancelId; }, true);
  EXPECT_FALSE(ro.model.Find(kOkId)->enabled);
  EXPECT_EQ(ro.lock, 0x35u);
}

}  // namespace bitsdialog_test
