// The real libftdi device code on the FT232R double, through the window: the
// notice of each way a device fails names it and says what to do, and a
// device pulled out mid-job ends it with that notice, the image untouched.
// The byte clock the double runs is the one the engines plan with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/e2app.h"
#include "base/errors.h"
#include "ports/backends.h"
#include "ports/libftdidevice.h"
#include "ports/portfactory.h"
#include "tests/ftdi/ftdifixture.h"
#include "ui/e2cmdwindow.h"
#include "ui/headless/headlessgui.h"

namespace libftdi_test {

using Strings = std::vector<std::string>;

class FtdiWindow : public FtdiFolder {
 protected:
  void Open(const std::string& part, int32_t type) {
    std::ofstream(folder + "/korvane.ini") << "BogoMipsX1000=1000\nPortNumber=1\nPowerUpDelay=1\n";
    setenv("KORVANE_SETTINGS", (folder + "/korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(folder + "/korvane");
    app->SetSimChip(part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetValue("FTDIDevice", "0403:6001");
    app->SetI2CBusSpeed(3);
    app->SelectInterface(kFtdiTtl);
    app->SetPort(1);
    window = app->OpenWindow("");
    window->SelectDeviceType(type);
    gui.ClearTexts();
  }
  void TearDown() override {
    app.reset();
    unsetenv("KORVANE_SETTINGS");
    FtdiFolder::TearDown();
  }
  e2AppWinInfo* Doc() const { return window->GetDocument(); }
  std::vector<uint8_t> Image() const { return {Doc()->GetBufPtr(), Doc()->GetBufPtr() + Doc()->GetSize()}; }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
};

constexpr const char* kPortNotAvailable = "Communication port not available (-16)\n";

TEST_F(FtdiWindow, EachWayAnOpenFailsHasItsOwnNotice) {
  const struct {
    ftdidouble::Plug plug;
    const char* reason;
  } cases[] = {
      {ftdidouble::Plug::kAbsent, "FTDIDevice=0403:6001: no such FTDI device is plugged in (libftdi: device not found)"},
      {ftdidouble::Plug::kBusy,
       "FTDIDevice=0403:6001: the device is busy: another program, or the kernel's ftdi_sio driver, holds it "
       "(libftdi: unable to claim usb device. Make sure the default FTDI driver is not in use)"},
      {ftdidouble::Plug::kNoPermission,
       "FTDIDevice=0403:6001: no permission to open the USB device: join the plugdev group (sudo usermod -aG "
       "plugdev $USER, then log in again) and install the udev rules 60-korvane.rules (sudo udevadm control "
       "--reload, then replug the device) (libftdi: libusb_open() failed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ftdidouble::Reset();
    ftdidouble::Settings().plug = c.plug;
    Open("24C02", 0x010001);
    EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(gui.TextsOf("notice"), Strings{std::string(kPortNotAvailable) + c.reason});
    app.reset();
  }
}

// With no product named, the reason is the most telling of the products
// tried, not the "not found" of the last one.
TEST_F(FtdiWindow, AnyFtdiProductKeepsTheReasonOfTheOneThatIsThere) {
  ftdidouble::Settings().plug = ftdidouble::Plug::kBusy;
  Open("24C02", 0x010001);
  app->SetValue("FTDIDevice", "");
  EXPECT_EQ(window->Ops().DoRead(kAllMem), E2ERR_PORTNOTAVAILABLE);
  ASSERT_EQ(gui.TextsOf("notice").size(), 1u);
  EXPECT_NE(gui.TextsOf("notice")[0].find("FTDIDevice=(first FTDI device): the device is busy"), std::string::npos)
      << gui.TextsOf("notice")[0];
}

// The device goes after a number of USB transfers, in the middle of the job.
TEST_F(FtdiWindow, ADevicePulledOutMidJobEndsItWithTheUnpluggedNotice) {
  const struct {
    const char* part;
    int32_t type;
    bool write;
    int transfers;   // before the device goes
  } cases[] = {
      {"24C256", 0x020080, true, 60},
      {"24C256", 0x020080, true, 1000},    // in a page's ready poll
      {"24C256", 0x020080, false, 3000},   // a part of the chip read
      {"ATmega8", 0x03001A, true, 200},
      {"ATmega8", 0x03001A, false, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.write ? " write" : " read") + " after " + std::to_string(c.transfers));
    ftdidouble::Reset();
    Open(c.part, c.type);
    const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(Doc()->GetSize()), 7);
    memcpy(Doc()->GetBufPtr(), image.data(), image.size());
    Doc()->SetBufferValid(true);
    ftdidouble::Settings().transfersLeft = c.transfers;
    int r = 0;
    if (c.write) {
      gui.QueueYesNo(YesNoReply::Yes);
      r = window->Ops().DoWrite(kAllMem, true);
    } else {
      r = window->Ops().DoRead(kAllMem);
    }
    EXPECT_EQ(r, E2ERR_PORTNOTAVAILABLE);
    const Strings notices = gui.TextsOf("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::string(kPortNotAvailable) +
                              "FTDIDevice=0403:6001: the device was unplugged or stopped answering in the "
                              "middle of the job (libftdi: a USB request could not be submitted)");
    for (const std::string& line : gui.TextsOf("log")) EXPECT_EQ(line.find("successful"), std::string::npos) << line;
    const std::vector<uint8_t> now = Image();
    ASSERT_EQ(now.size(), image.size()) << "the image in the window changed its size";
    size_t diff = 0;
    while (diff < image.size() && now[diff] == image[diff]) ++diff;
    EXPECT_EQ(diff, image.size()) << "the image in the window changed from byte " << diff;
    // Plugged in again, the next job opens it afresh and goes through.
    ftdidouble::Settings().plug = ftdidouble::Plug::kPresent;
    ftdidouble::Settings().transfersLeft = -1;
    gui.ClearTexts();
    EXPECT_EQ(window->Ops().DoRead(kAllMem), 0);
    EXPECT_TRUE(gui.TextsOf("notice").empty()) << gui.TextsOf("notice")[0];
    app.reset();
  }
}

// The rate the device sets is the byte time the engines plan with, and the
// holds they ask for last at least that long on the chip's own clock.
TEST_F(FtdiFolder, TheByteClockIsTheOneTheEnginesPlan) {
  const struct {
    const char* rate;
    int64_t periodNs;   // the FT232R's: 3 MHz / divisor, 16 bytes a baud
  } cases[] = {{"1000000", 1000}, {"3000000", 333}, {"250000", 4000}, {"777777", 1286}, {"3000", 339674}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ftdidouble::Reset();
    FtdiSetup s;
    s.part = "24C02";
    s.byteRate = c.rate;
    s.libftdi = true;
    FtdiRun run(folder, s);
    PinBoard* f = run.Ftdi();
    ASSERT_NE(f, nullptr);
    f->ClosePort();
    ASSERT_EQ(f->OpenPort(1), 0);
    const int64_t chipPs = ftdidouble::BytePeriodPs();
    EXPECT_EQ(run.Lines()->BytePeriodNs(), chipPs / 1000) << "planned against the chip's " << chipPs << " ps";
    EXPECT_GE(chipPs, 1000000000000LL / std::atoll(c.rate)) << "faster than asked";
    EXPECT_NEAR(static_cast<double>(run.Lines()->BytePeriodNs()), static_cast<double>(c.periodNs), 1.0);
    // A hold of 37 µs between two edges.
    ftdidouble::KeepTrace(true);
    f->SetClockLine(1);
    f->HoldMicroseconds(37);
    f->SetClockLine(0);
    ASSERT_EQ(f->FlushLines(), 0);
    const auto& trace = ftdidouble::Trace();
    const int clockPin = f->Pins().pin[PinMap::kClock];
    int64_t rose = -1, fell = -1;
    for (const auto& b : trace) {
      const bool high = (b.byte >> clockPin) & 1;
      if (high && rose < 0) rose = b.ns;
      if (!high && rose >= 0 && fell < 0) fell = b.ns;
    }
    ASSERT_GE(rose, 0);
    ASSERT_GT(fell, rose);
    EXPECT_GE(fell - rose, 37000) << "the clock was high " << fell - rose << " ns";
  }
}

// A 24C02 on the double at 1 ms a transfer, its interface opened afresh:
// for driving the lines by hand.
std::unique_ptr<FtdiRun> LinesOnTheDouble(const std::string& folder) {
  FtdiSetup s;
  s.part = "24C02";
  s.libftdi = true;
  s.transferUs = "1000";
  auto run = std::make_unique<FtdiRun>(folder, s);
  if (PinBoard* f = run->Ftdi()) {
    f->ClosePort();
    f->OpenPort(1);
  }
  return run;
}

// A long sequence goes out with many requests in flight, each no larger
// than the FIFO it serves, and every sample comes back in its place.
TEST_F(FtdiFolder, ALongSequenceKeepsRequestsInFlightSizedToTheFifos) {
  const auto run = LinesOnTheDouble(folder);
  PinBoard* f = run->Ftdi();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->IsOpen());
  ftdidouble::Stats() = ftdidouble::Counts{};
  std::vector<LineSample> samples;
  for (int i = 0; i < 4096; ++i) {
    f->SetClockLine(i & 1);
    samples.push_back(f->SampleDataLine());
  }
  ASSERT_EQ(f->FlushLines(), 0);
  for (const LineSample& sample : samples) ASSERT_GE(f->SampleValue(sample), 0);
  const ftdidouble::Counts& c = ftdidouble::Stats();
  EXPECT_EQ(c.mostReadsInFlight, kLibFtdiRequestsInFlight);
  EXPECT_LE(c.largestRead, 128) << "the FT232R's read FIFO";
  EXPECT_LE(c.largestWrite, 256) << "the FT232R's write FIFO";
  EXPECT_EQ(c.readsInFlight, 0) << "every request was waited for";
}

// Lines posted while earlier ones are on the way follow them on the chip
// without a pause, and a sample waits only for what was posted up to it.
TEST_F(FtdiFolder, PostedLinesFollowOnTheChipWithoutARoundTrip) {
  const auto run = LinesOnTheDouble(folder);
  PinBoard* f = run->Ftdi();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->IsOpen());
  ftdidouble::KeepTrace(true);
  const size_t from = ftdidouble::Trace().size();
  LineSample middle;
  for (int i = 0; i < 300; ++i) {
    f->SetClockLine(i & 1);
    if (i == 150) middle = f->SampleDataLine();
  }
  ASSERT_EQ(f->PostLines(), 0);
  for (int i = 0; i < 300; ++i) f->SetClockLine(i & 1);
  ASSERT_EQ(f->PostLines(), 0);
  EXPECT_GE(f->SampleValue(middle), 0);
  EXPECT_GT(ftdidouble::Stats().readsInFlight, 0) << "the sample waited for the lines posted after it";
  ASSERT_EQ(f->FlushLines(), 0);
  const auto& t = ftdidouble::Trace();
  ASSERT_GT(t.size() - from, 590u);
  int64_t longest = 0;
  for (size_t i = from + 1; i < t.size(); ++i) longest = std::max(longest, t[i].ns - t[i - 1].ns);
  EXPECT_EQ(longest, run->Lines()->BytePeriodNs()) << "the chip waited between the two posts";
}

// The frames an AVR was sent on the double's trace: each frame's first
// byte and the time of its first clock edge.
struct AvrFrame {
  int op;
  int64_t ns;
};
std::vector<AvrFrame> AvrFrames(const PinMap& pins) {
  std::vector<AvrFrame> frames;
  const auto level = [&pins](uint8_t b, PinMap::Role r) { return ((b >> pins.pin[r]) & 1) != pins.inverted[r]; };
  bool clock = false, reset = false;
  int bits = 0, op = 0;
  int64_t start = 0;
  for (const auto& b : ftdidouble::Trace()) {
    if (level(b.byte, PinMap::kReset) != reset) bits = 0;   // every reset starts the frames again
    reset = level(b.byte, PinMap::kReset);
    const bool rose = level(b.byte, PinMap::kClock) && !clock;
    clock = level(b.byte, PinMap::kClock);
    if (!rose) continue;
    if (bits == 0) start = b.ns, op = 0;
    if (bits < 8) op = op << 1 | level(b.byte, PinMap::kDataOut);
    if (++bits == 32) frames.push_back({op, start}), bits = 0;
  }
  return frames;
}

// While a flash page is being written the libftdi device keeps polls on the
// way, so the chip is read again at once instead of a round trip later, and
// the next page waits for the answer that the page is done.
TEST_F(FtdiFolder, APageBeingWrittenIsReadAgainWithoutARoundTrip) {
  ClearAvrModelRecords();
  constexpr int64_t kTransferNs = 125000;
  FtdiSetup s;
  s.part = "ATmega8";
  s.libftdi = true;
  s.transferUs = std::to_string(kTransferNs / 1000);
  FtdiRun run(folder, s);
  run.Select(0x03001A);
  const std::vector<uint8_t> image = RandomBytes(128, 8);   // two pages
  memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
  memcpy(run.Image(), image.data(), image.size());
  ftdidouble::KeepTrace(true);
  ASSERT_GT(run.doc->WriteDevice(kProgMem).count, 0);
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
  EXPECT_TRUE(AvrModelViolations().empty()) << AvrModelViolations().front();
  const std::vector<AvrFrame> frames = AvrFrames(ftdidouble::Settings().wiring);
  int pages = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].op != 0x4C) continue;
    ++pages;
    // Frames back to back start this far apart: the write after the page's last load.
    const int64_t pitch = frames[i].ns - frames[i - 1].ns;
    int polls = 0;
    int64_t idle = 0;
    for (size_t j = i + 1; j < frames.size() && frames[j].op == 0x20; ++j, ++polls)
      idle = std::max(idle, frames[j].ns - frames[j - 1].ns - pitch);
    EXPECT_GT(polls, 1);
    EXPECT_LT(idle, kTransferNs) << "a poll waited a round trip for the one before it";
  }
  EXPECT_EQ(pages, 2);
}

// The simulated FTDI device charges a job what the libftdi device takes on
// the double: the same requests in flight, the same byte clock.
TEST_F(FtdiFolder, TheSimulatedDeviceChargesWhatTheLibftdiDeviceTakes) {
  const struct {
    const char* part;
    int32_t type;
    int mem;
    const char* transferUs;
  } cases[] = {
      {"24C256", 0x020080, kAllMem, "125"},
      {"ATmega8", 0x03001A, kProgMem, "1000"},
      {"25256", 0x090080, kAllMem, "125"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " at " + c.transferUs + " us");
    double seconds[2] = {};
    for (bool libftdi : {false, true}) {
      ftdidouble::Reset();
      FtdiSetup s;
      s.part = c.part;
      s.transferUs = c.transferUs;
      s.libftdi = libftdi;
      FtdiRun run(folder, s);
      run.Select(c.type);
      const int64_t start = libftdi ? ftdidouble::Now() : SimFtdiClock().Now();
      ASSERT_GT(run.doc->ReadDevice(c.mem).count, 0);
      seconds[libftdi] = static_cast<double>((libftdi ? ftdidouble::Now() : SimFtdiClock().Now()) - start) * 1e-9;
    }
    EXPECT_NEAR(seconds[0], seconds[1], seconds[1] * 0.03) << "simulated " << seconds[0] << " s, libftdi " << seconds[1] << " s";
  }
}

// Probe's list of devices comes from libftdi: what is plugged in, or nothing.
TEST_F(FtdiFolder, ProbeListsTheDevicesPluggedIn) {
  std::string error;
  EXPECT_EQ(FtdiDeviceListText(GetPortFactory().ListFtdiDevices("", &error), error),
            "FTDI devices:\n  0403:6001 FTDI FT232R USB UART, serial DBL00001");
  ftdidouble::Settings().plug = ftdidouble::Plug::kAbsent;
  EXPECT_EQ(FtdiDeviceListText(GetPortFactory().ListFtdiDevices("", &error), error),
            "No FTDI device is plugged in (or none may be opened by this user)");
}

TEST(PortBackends, TheBuildHasLibftdiAndTheProgramLinksIt) {
  const auto names = CompiledPortBackends();
  EXPECT_NE(std::find(names.begin(), names.end(), "libftdi"), names.end());
  FILE* p = popen("ldd '" KORVANE_BINARY "'", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("libftdi1.so"), std::string::npos) << "ldd " KORVANE_BINARY ":\n" << out;
}

}  // namespace libftdi_test
