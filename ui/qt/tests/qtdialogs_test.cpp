// The control-table dialogs as the Qt renderer shows them: answers typed and
// clicked into real widgets come back through the dialog functions; message
// boxes carry their titles and buttons; printing to PDF keeps the page layout.
#include <filesystem>
#include <fstream>
#include <regex>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTextBrowser>
#include <QRegularExpression>

#include "catalogue/catalogue.h"
#include "guifixture.h"
#include "ui/qt/qtdialog.h"
#include "boards/businterface.h"
#include "ports/portdiscovery.h"
#include "ui/dialogs.h"
#include "ui/dialogs_controls.h"
#include "ui/menutable.h"
#include "ui/printlayout.h"

namespace {

class QtDialogTest : public GuiFixture {};

TEST_F(QtDialogTest, FillAnswersComeBackFromTheFields) {
  watcher.Queue([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Fill Buffer");
    auto* from = d->findChild<QLineEdit*>("control1005");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->text(), "0x0000");
    EXPECT_EQ(from->toolTip(), "From address");
    ASSERT_NE(d->findChild<QGroupBox*>("control1001"), nullptr);
    DialogWatcher::Type(d, 1005, "0x10");
    DialogWatcher::Type(d, 1006, "0x1F");
    DialogWatcher::Type(d, 1007, "0");
    DialogWatcher::Click(d, kOkId);
  });
  FillValues v;
  ASSERT_TRUE(AskFill(*gui, v));
  EXPECT_EQ(v.from, 0x10);
  EXPECT_EQ(v.to, 0x1F);
  EXPECT_EQ(v.value, 0);

  watcher.Queue([](QWidget* d) {
    DialogWatcher::Type(d, 1005, "0x99");
    DialogWatcher::Click(d, kCancelId);
  });
  EXPECT_FALSE(AskFill(*gui, v));
  EXPECT_EQ(v.from, 0x10);
}

TEST_F(QtDialogTest, ByteEditAnswersPreferHexThenDecimalThenCharacter) {
  struct Case {
    QString hex, dec, ch;
    int expected;
  } cases[] = {{"", "", "A", 0x41}, {"7F", "10", "", 0x7F}, {"", "200", "", 200}};
  for (const Case& c : cases) {
    watcher.Queue([&](QWidget* d) {
      if (!c.hex.isEmpty()) DialogWatcher::Type(d, 372, c.hex);
      if (!c.dec.isEmpty()) DialogWatcher::Type(d, 374, c.dec);
      if (!c.ch.isEmpty()) DialogWatcher::Type(d, 376, c.ch);
      DialogWatcher::Click(d, kOkId);
    });
    int value = 0x20;
    ASSERT_TRUE(AskByteEdit(*gui, "Insert the new value", value));
    EXPECT_EQ(value, c.expected);
  }
  watcher.Queue([](QWidget* d) {
    auto* message = d->findChild<QLabel*>("control370");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Insert the new value");
    static_cast<QDialog*>(d)->reject();  // Escape or the close box
  });
  int value = 0x33;
  EXPECT_FALSE(AskByteEdit(*gui, "Insert the new value", value));
  EXPECT_EQ(value, 0x33);
}

TEST_F(QtDialogTest, SetupDialogFollowsItsModelAfterEachClick) {
  app->SelectInterface(kSerixApi);
  app->SetLPTDevice(2, "sim:none");  // the port opens, no board answers the probe
  watcher.Queue([](QWidget* d) {
    auto* parallel = d->findChild<QRadioButton*>("control1005");
    auto* lptCombo = d->findChild<QComboBox*>("control1014");
    auto* comCombo = d->findChild<QComboBox*>("control1007");
    ASSERT_TRUE(parallel && lptCombo && comCombo);
    // USB and GPIO side by side, each in its own frame, under the serial
    // and parallel frames.
    auto* usb = d->findChild<QGroupBox*>("control1028");
    auto* gpio = d->findChild<QGroupBox*>("control1032");
    ASSERT_TRUE(usb && gpio);
    EXPECT_FALSE(usb->geometry().intersects(gpio->geometry()));
    EXPECT_LT(usb->geometry().right(), gpio->geometry().left());
    EXPECT_GT(usb->geometry().top(), d->findChild<QGroupBox*>("control1006")->geometry().bottom());
    EXPECT_EQ(d->findChild<QLineEdit*>("control1037")->parentWidget(), usb);
    EXPECT_EQ(d->findChild<QLineEdit*>("control1041")->parentWidget(), gpio);
    EXPECT_FALSE(lptCombo->isEnabled());
    EXPECT_TRUE(comCombo->isEnabled());
    parallel->click();
    EXPECT_TRUE(lptCombo->isEnabled());
    EXPECT_FALSE(comCombo->isEnabled());
    EXPECT_TRUE(d->findChild<QRadioButton*>("control1017")->isChecked());  // LPT2
    EXPECT_FALSE(d->findChild<QRadioButton*>("control1004")->isChecked());
    lptCombo->setCurrentIndex(4);
    emit lptCombo->activated(4);
    d->findChild<QCheckBox*>("control1023")->click();  // Invert SCKL
    DialogWatcher::Click(d, 1026);  // Probe: a notice on top, answered next
    DialogWatcher::Click(d, kOkId);
  });
  watcher.Queue([](QWidget* box) { static_cast<QDialog*>(box)->accept(); });  // the notice
  RunInterfaceSetup(*gui, *app, "I/O port setup");
  ASSERT_GE(watcher.seen.size(), 2u);
  EXPECT_EQ(watcher.seen[1].title, "Notice");
  EXPECT_EQ(watcher.seen[1].text,
            "Test Failed\nsim:none: the port opens, but no EasyI2C API board answered the test\n"
            "A parallel port is reached through the ppdev kernel module, which may not be loaded (sudo modprobe ppdev)");
  EXPECT_EQ(app->GetInterfaceType(), kEasyI2CApi);
  EXPECT_EQ(app->GetPolarity() & kClockInverted, kClockInverted);
}

TEST_F(QtDialogTest, SetupDialogOffersThePortsThatExistAndTakesATypedDevice) {
  std::filesystem::create_directories(dir + "/root/dev");
  for (const char* n : {"ttyUSB0", "ttyACM3"}) std::ofstream(dir + "/root/dev/" + n) << "";
  SetPortDiscoveryRoot(dir + "/root");
  app->SelectInterface(kSerixApi);
  app->SetPort(2);
  app->SetCOMDevice(2, "/dev/ttyUSB0");
  watcher.Queue([](QWidget* d) {
    auto* device = d->findChild<QComboBox*>("control1034");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isEditable());
    EXPECT_TRUE(device->isEnabled());
    QStringList items;
    for (int i = 0; i < device->count(); ++i) items << device->itemText(i);
    EXPECT_EQ(items, (QStringList{"/dev/ttyUSB0", "/dev/ttyACM3"}));
    EXPECT_EQ(device->currentText(), "/dev/ttyUSB0");
    EXPECT_TRUE(d->findChild<QRadioButton*>("control1010")->isEnabled());  // COM2: its device exists
    EXPECT_FALSE(d->findChild<QComboBox*>("control1035")->isEnabled());
    // Picking a listed port, then typing over it.
    device->setCurrentIndex(1);
    EXPECT_EQ(device->currentText(), "/dev/ttyACM3");
    device->lineEdit()->setText("/dev/rfcomm0");
    DialogWatcher::Click(d, kOkId);
  });
  RunInterfaceSetup(*gui, *app, "I/O port setup");
  SetPortDiscoveryRoot("/");
  EXPECT_EQ(app->GetCOMDevice(2), "/dev/rfcomm0");
  EXPECT_EQ(app->GetPort(), 2);
}

TEST_F(QtDialogTest, MessageBoxesCarryTheirTitlesAndButtons) {
  watcher.Queue([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    QStringList names;
    for (QAbstractButton* b : box->buttons()) names << b->text();
    names.sort();
    EXPECT_EQ(names, (QStringList{"&Abort", "&Ignore", "&Retry"}));
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "&Ignore") b->click();
  });
  EXPECT_EQ(gui->Retry("Missing device (-13)"), RetryReply::Ignore);
  watcher.Queue([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(gui->Retry("Bad parameters"), RetryReply::Abort);  // Escape is Abort
  watcher.Queue([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  EXPECT_EQ(gui->YesNo("Close last window: do you want to exit?", false), YesNoReply::Yes);
  watcher.Queue([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(gui->YesNo("Save?", true), YesNoReply::Cancel);
  // A notice is information, a failure an error; each box is wide enough
  // for its title as the title bar shows it ("Notice — Korvane").
  std::vector<QMessageBox::Icon> icons;
  std::vector<bool> titleFits;
  auto look = [&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    icons.push_back(box->icon());
    QFont bold = box->font();
    bold.setBold(true);
    titleFits.push_back(box->width() >= QFontMetrics(bold).horizontalAdvance(box->windowTitle() + " — Korvane"));
    box->accept();
  };
  watcher.Queue(look);
  gui->Notice("Notice", "Write successful");
  watcher.Queue(look);
  gui->Error("Notice", "Failed");
  watcher.Queue([&](QWidget* w) {
    EXPECT_NE(qobject_cast<QMessageBox*>(w)->informativeText().indexOf("Ignore tries again"), -1);
    static_cast<QDialog*>(w)->reject();
  });
  gui->Retry("Device missing or unknown device (-24)");
  // So is a dialog built from a control table.
  DialogModel small;
  small.title = "Oscillator Calibration Byte";
  small.controls = {dlg::Ok()};
  bool dialogFits = false;
  watcher.Queue([&](QWidget* w) {
    dialogFits = w->width() >= TitleRoom(*w);
    static_cast<QDialog*>(w)->reject();
  });
  gui->RunModalDialog(small);
  EXPECT_TRUE(dialogFits);

  ASSERT_EQ(watcher.seen.size(), 8u);
  EXPECT_EQ(watcher.seen[0].title, "Alert");
  EXPECT_EQ(watcher.seen[0].text, "Missing device (-13)");
  // A question is titled by what it asks.
  EXPECT_EQ(watcher.seen[2].title, "Exit Korvane");
  EXPECT_EQ(watcher.seen[3].title, "Save?");
  EXPECT_EQ(watcher.seen[4].title, "Notice");
  EXPECT_EQ(watcher.seen[4].text, "Write successful");
  EXPECT_EQ(icons, (std::vector<QMessageBox::Icon>{QMessageBox::Information, QMessageBox::Critical}));
  EXPECT_EQ(titleFits, (std::vector<bool>{true, true}));
}

TEST_F(QtDialogTest, FileDialogStartsOnTheGivenFilterAndReturnsTheChosenOne) {
  const std::vector<std::string> filters = {"*.e2p", "*.hex", "*.mot", "*.bin", "*.csm", "*.rom", "*.eep", "*"};
  QStringList shown;
  QString startFilter, title;
  watcher.Queue([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    shown = d->nameFilters();
    startFilter = d->selectedNameFilter();
    d->selectNameFilter(shown.value(6));
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("y");  // typed by the user
    static_cast<QDialog*>(d)->accept();
  });
  FileDialogRequest request;
  request.title = "Save Device Content File As";
  request.save = true;
  request.fileName = dir + "/x.hex";
  request.filters = filters;
  request.filterIndex = 2;
  ASSERT_TRUE(gui->SelectFile(request));
  EXPECT_EQ(title, "Save Device Content File As");
  ASSERT_EQ(shown.size(), 8);
  EXPECT_TRUE(shown[0].contains("*.e2p"));
  EXPECT_TRUE(shown[7].contains("(*)"));
  EXPECT_TRUE(startFilter.contains("*.mot")) << startFilter.toStdString();
  EXPECT_EQ(request.fileName, dir + "/y");
  EXPECT_EQ(request.filterIndex, 6);

  // The window's own filters show their format names and every extension.
  QStringList labelled;
  watcher.Queue([&](QWidget* w) {
    labelled = qobject_cast<QFileDialog*>(w)->nameFilters();
    static_cast<QDialog*>(w)->reject();
  });
  FileDialogRequest named;
  named.filters.assign(std::begin(kImageFileFilters), std::end(kImageFileFilters));
  named.filterLabels.assign(std::begin(kImageFilterLabels), std::end(kImageFilterLabels));
  EXPECT_FALSE(gui->SelectFile(named));
  ASSERT_EQ(labelled.size(), kImageFilterCount);
  EXPECT_EQ(labelled[1], "Intel HEX (*.hex *.ihx)");
  EXPECT_TRUE(labelled[kFilterAllSupported].contains("*.s19") && labelled[kFilterAllSupported].contains("*.srec"));

  // Cancelled: nothing chosen.
  watcher.Queue([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  FileDialogRequest open;
  open.title = "Open device content file";
  open.filters = filters;
  EXPECT_FALSE(gui->SelectFile(open));
}

// --- printing -------------------------------------------------------------------

std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return p.readAllStandardOutput().toStdString();
}

std::string Squeezed(std::string s) {
  QString q = QString::fromStdString(s).trimmed();
  q.replace(QRegularExpression(" +"), " ");
  return q.toStdString();
}

TEST_F(QtDialogTest, PrintMenuToPdfKeepsThePageLayout) {
  if (RunTool("pdftotext", {"-v"}).empty() && QProcess::execute("pdftotext", {"-v"}) != 0)
    GTEST_SKIP() << "pdftotext is not installed";
  e2CmdWindow* w = app->OpenWindow("", 0, 0);
  e2AppWinInfo* doc = w->GetDocument();
  doc->SetDeviceType(kFamilyAt90sxx, 0);
  doc->SetBlockCount(200 * 16 / doc->GetBlockSize());  // 200 lines: four pages
  doc->SetBufferValid(true);
  for (int i = 0; i < 200 * 16; ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i * 7);
  doc->SetNote("printed by the test");
  doc->UpdateCrc();

  const QString pdf = QString::fromStdString(dir + "/dump.pdf");
  gui->PrintToPdfWithoutDialog(pdf);
  FaceOf(w).MenuAction(kMenuPrint)->trigger();
  ASSERT_TRUE(QFile::exists(pdf));

  const PrintJob job = BuildPrintJob(*doc);
  const std::string text = RunTool("pdftotext", {"-layout", pdf, "-"});
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else if (c == '\n') {
      if (!Squeezed(line).empty()) pages.back().push_back(Squeezed(line));
      line.clear();
    } else {
      line += c;
    }
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  ASSERT_EQ(pages.size(), job.pages.size());
  ASSERT_EQ(pages.size(), 4u);
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<std::string> expected;
    for (const std::string& row : job.pages[p])
      if (!Squeezed(row).empty()) expected.push_back(Squeezed(row));
    EXPECT_EQ(pages[p], expected) << "page " << p + 1;
  }
  if (HasFailure()) QFile::copy(pdf, "/tmp/korvane-print-failure.pdf");
  EXPECT_EQ(pages[0][0], "Page 1 of 4 --- Korvane by Ruxo");
  EXPECT_EQ(pages[0][3], "Note : printed by the test");
  EXPECT_EQ(pages[3][0], "Page 4 of 4 --- Korvane by Ruxo");
  // The PDF is titled by the document, not by a fixed name.
  const std::string info = RunTool("pdfinfo", {pdf});
  if (!info.empty())
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +No Name\n"))) << info;
}

// Print opens a preview of every page, titled by the document.
TEST_F(QtDialogTest, PrintShowsAPreviewOfEveryPage) {
  e2CmdWindow* w = app->OpenWindow("", 0, 0);
  e2AppWinInfo* doc = w->GetDocument();
  doc->SetDeviceType(kFamilyAt90sxx, 0);
  doc->SetBlockCount(200 * 16 / doc->GetBlockSize());
  doc->SetBufferValid(true);
  doc->SetImageFileNameOnly((dir + "/board7.hex").c_str());
  int pages = -1;
  QString title;
  watcher.Queue([&](QWidget* d) {
    title = d->windowTitle();
    if (auto* widget = d->findChild<QPrintPreviewWidget*>()) {
      widget->updatePreview();
      pages = widget->pageCount();
    }
    static_cast<QDialog*>(d)->reject();
  });
  FaceOf(w).MenuAction(kMenuPrint)->trigger();
  EXPECT_EQ(title, "Print Preview - board7.hex");
  EXPECT_EQ(pages, 4);
}

// F1 on a desktop without a viewer for the guide (no xdg-open on the
// path): the guide opens in a window of our own.
TEST_F(QtDialogTest, HelpWithoutADesktopViewerShowsTheGuideInAWindow) {
  e2CmdWindow* w = app->OpenWindow("", 0, 0);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(dir));
  FaceOf(w).MenuAction(kMenuHelp)->trigger();
  qputenv("PATH", path);
  QDialog* help = gui->HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Korvane - Serial Device Programmer: User Guide");
  auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("Korvane"));
  EXPECT_TRUE(watcher.seen.empty());  // no notice that nothing could open it
  help->close();
}

TEST_F(QtDialogTest, PrintingAnEmptyImageSaysNothingToPrint) {
  e2CmdWindow* w = app->OpenWindow("", 0, 0);
  w->GetDocument()->SetBufferValid(false);
  const QString pdf = QString::fromStdString(dir + "/none.pdf");
  gui->PrintToPdfWithoutDialog(pdf);
  FaceOf(w).MenuAction(kMenuPrint)->trigger();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].text, "Nothing to print");
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(QtDialogTest, HelpFindsTheUserGuide) {
  const QString found = QtGui::ResolveHelpFile("/nonexistent/korvane.html");
  ASSERT_FALSE(found.isEmpty());
  EXPECT_TRUE(found.endsWith("index.html"));
  QFile f(found);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(f.readAll());
  for (const char* topic : {"Interface Setup", "simulat", "dialout", "Script", "Troubleshooting"})
    EXPECT_TRUE(html.contains(topic, Qt::CaseInsensitive)) << topic;
}

}  // namespace
