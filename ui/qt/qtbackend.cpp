#include "ui/qt/qtbackend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/e2app.h"
#include "gui/titles.h"
#include "ui/qt/qtdialog.h"
#include "ui/qt/qtgui.h"
#include "ui/qt/qticons.h"
#include "ui/qt/qtwindow.h"
#include "ui/qt/qtstring.h"

#ifdef KORVANE_HAVE_QTMULTIMEDIA
#include <QSoundEffect>
#endif

namespace {

int& FakeArgc() {
  static int argc = 1;
  return argc;
}

// A window manager cuts a title wider than its box ("Noti…ane"): the box
// is made wide enough for the title as the title bar shows it.
void FitTitle(QMessageBox& box) {
  const int width = TitleRoom(box);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
}  // namespace

// The icons live in a static library: their resource must be registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(korvane_icons); }

std::unique_ptr<GuiBackend> CreateQtGui(int& argc, char** argv) {
  return std::make_unique<QtGui>(argc, argv);
}

QtGui::QtGui(int& argc, char** argv) {
  if (QCoreApplication::instance() == nullptr) {
    static char name[] = "korvane";
    static char* fallback[] = {name, nullptr};
    if (argv == nullptr || argc < 1) argv = fallback;
    ownApp = std::make_unique<QApplication>(argv == fallback ? FakeArgc() : argc, argv);
  }
  InitIconResources();
  QApplication::setApplicationName("korvane");
  QApplication::setApplicationDisplayName("Korvane");
  QApplication::setWindowIcon(KorvaneIcon("korvane"));
  // The windows' own close questions decide when the program ends.
  QApplication::setQuitOnLastWindowClosed(true);
}

QtGui::~QtGui() {
  delete helpWindow;  // a window of its own, without a parent
  // Windows closed during the run are deleted on the event loop; finish that.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int QtGui::pumpDepth = 0;

void QtGui::ProcessPendingEvents() {
  ++pumpDepth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --pumpDepth;
}

void QtGui::ScheduleReap(int delayMs) {
  QTimer::singleShot(delayMs, QCoreApplication::instance(), [] {
    // Inside an operation's event pump or a modal dialog: try again later.
    if (pumpDepth > 0 || QThread::currentThread()->loopLevel() > 1) {
      ScheduleReap(50);
      return;
    }
    if (e2App* app = GetE2App()) app->ReapClosedWindows();
  });
}

QWidget* QtGui::DialogParent() const {
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (auto it = faces.rbegin(); it != faces.rend(); ++it)
    if ((*it)->Window() && (*it)->Window()->isVisible()) return (*it)->Window();
  return nullptr;
}

void QtGui::Notice(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Information, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box.setObjectName("NoticeBox");
  FitTitle(box);
  box.exec();
}

void QtGui::Error(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box.setObjectName("NoticeBox");
  FitTitle(box);
  box.exec();
}

YesNoReply QtGui::YesNo(const std::string& text, bool withCancel) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, Q(QuestionTitle(text)), Q(text), buttons, DialogParent());
  box.setObjectName("YesNoBox");
  FitTitle(box);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
  box.exec();
  // The close box clicks no button: it counts as Cancel where there is one.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Yes)) return YesNoReply::Yes;
  if (clicked == box.button(QMessageBox::No)) return YesNoReply::No;
  return withCancel ? YesNoReply::Cancel : YesNoReply::No;
}

YesNoReply QtGui::SaveDiscardCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, Q(QuestionTitle(text)), Q(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
  box.setObjectName("SaveDiscardBox");
  FitTitle(box);
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Save)) return YesNoReply::Yes;
  if (clicked == box.button(QMessageBox::Discard)) return YesNoReply::No;
  return YesNoReply::Cancel;  // Cancel, Escape and the close box keep the image
}

RetryReply QtGui::Retry(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, "Alert", Q(text), QMessageBox::NoButton, DialogParent());
  box.setObjectName("RetryBox");
  box.setInformativeText(Q(kRetryChoices));
  FitTitle(box);
  // Each button says what it answers; Escape and the close box answer Abort.
  RetryReply reply = RetryReply::Abort;
  auto add = [&](const char* title, QMessageBox::ButtonRole role, RetryReply answer) {
    QPushButton* b = box.addButton(title, role);
    QObject::connect(b, &QPushButton::clicked, &box, [&reply, answer] { reply = answer; });
    return b;
  };
  QPushButton* abort = add("&Abort", QMessageBox::RejectRole, RetryReply::Abort);
  add("&Retry", QMessageBox::AcceptRole, RetryReply::Retry);
  add("&Ignore", QMessageBox::DestructiveRole, RetryReply::Ignore);
  box.setDefaultButton(abort);
  box.setEscapeButton(abort);
  box.exec();
  return reply;
}

int QtGui::RunModalDialog(DialogModel& dialog) {
  ModelDialog d(dialog, DialogParent());
  return d.Run();
}

bool QtGui::SelectFile(FileDialogRequest& request) {
  QStringList filters;
  for (size_t i = 0; i < request.filters.size(); ++i) {
    const std::string& f = request.filters[i];
    if (i < request.filterLabels.size() && !request.filterLabels[i].empty())
      filters << Q(request.filterLabels[i]);
    else
      filters << (f == "*"                           ? QString("All files (*)")
                  : f.find(' ') != std::string::npos ? QString("All supported files (%1)").arg(Q(f))
                                                     : QString("%1 (%1)").arg(Q(f)));
  }
  QFileDialog d(DialogParent(), Q(request.title));
  d.setObjectName("FileDialog");
  d.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d.setNameFilters(filters);
  // The caller asks about the final name, once its extension is added.
  if (request.save) d.setOption(QFileDialog::DontConfirmOverwrite);
  if (request.filterIndex >= 0 && request.filterIndex < filters.size())
    d.selectNameFilter(filters[request.filterIndex]);
  if (!request.fileName.empty()) {
    QFileInfo initial(Q(request.fileName));
    if (initial.dir().exists()) d.setDirectory(initial.dir());
    d.selectFile(initial.fileName());
  }
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
  request.fileName = d.selectedFiles().front().toStdString();
  request.filterIndex = std::max<int>(0, filters.indexOf(d.selectedNameFilter()));
  return true;
}

std::unique_ptr<CommandWindowFace> QtGui::CreateWindowFace(CommandWindowLogic* logic,
                                                           const std::string& title, int width,
                                                           int height) {
  auto face = std::make_unique<QtWindowFace>(this, logic, title, width, height);
  faces.push_back(face.get());
  return face;
}

void QtGui::FaceClosed(QtWindowFace* face) {
  faces.erase(std::remove(faces.begin(), faces.end(), face), faces.end());
}

int QtGui::RunMessageLoop() {
  if (faces.empty()) return 0;
  return QApplication::exec();
}

void QtGui::QuitMessageLoop() { QCoreApplication::quit(); }

QString QtGui::ResolveHelpFile(const std::string& path) {
  QStringList candidates;
  if (!path.empty()) candidates << Q(path);
  const QString exeDir = QCoreApplication::applicationDirPath();
  candidates << exeDir + "/../share/doc/korvane/html/index.html";
#ifdef KORVANE_DOC_INSTALL_DIR
  candidates << QString(KORVANE_DOC_INSTALL_DIR) + "/index.html";
#endif
#ifdef KORVANE_DOC_SOURCE_DIR
  candidates << QString(KORVANE_DOC_SOURCE_DIR) + "/index.html";
#endif
  for (const QString& c : candidates)
    if (QFileInfo(c).isFile()) return QFileInfo(c).absoluteFilePath();
  return {};
}

namespace {
// Raw bytes travel beside their hex text, for this program and for others
// that take binary data.
constexpr const char* kRawMime = "application/octet-stream";
}  // namespace

void QtGui::SetClipboard(const std::string& text, const std::vector<uint8_t>& raw) {
  auto* mime = new QMimeData;
  mime->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  mime->setData(kRawMime, QByteArray(reinterpret_cast<const char*>(raw.data()), static_cast<qsizetype>(raw.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
}

void QtGui::GetClipboard(std::string& text, std::vector<uint8_t>& raw, bool& hasRaw) {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  text.clear();
  raw.clear();
  hasRaw = false;
  if (mime == nullptr) return;
  if (mime->hasFormat(kRawMime)) {
    const QByteArray b = mime->data(kRawMime);
    raw.assign(b.begin(), b.end());
    hasRaw = !raw.empty();
  }
  if (mime->hasText()) text = mime->text().toLatin1().toStdString();
}

void QtGui::OpenHelp(const std::string& path) {
  const QString file = ResolveHelpFile(path);
  if (file.isEmpty()) {
    Notice("Notice", "The user guide was not found:\n" + path);
    return;
  }
  // Without a desktop viewer (no xdg-open, a bare window manager) the
  // guide opens in a window of our own.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) ShowHelpWindow(file);
}

void QtGui::ShowHelpWindow(const QString& file) {
  if (helpWindow == nullptr) {
    helpWindow = new QDialog(nullptr);
    helpWindow->setObjectName("HelpWindow");
    helpWindow->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(helpWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(helpWindow);
    browser->setObjectName("HelpBrowser");
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    QSize size(820, 700);
    if (QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize() * 9 / 10);
    helpWindow->resize(size);
  }
  auto* browser = helpWindow->findChild<QTextBrowser*>("HelpBrowser");
  browser->setSource(QUrl::fromLocalFile(file));
  const QString title = browser->documentTitle();
  helpWindow->setWindowTitle(title.isEmpty() ? QString("Korvane User Guide") : title);
  helpWindow->show();
  helpWindow->raise();
  helpWindow->activateWindow();
}

void QtGui::PlaySound(const std::string& path) {
#ifdef KORVANE_HAVE_QTMULTIMEDIA
  if (!QFileInfo(Q(path)).isFile()) return;
  static QSoundEffect* effect = nullptr;
  if (effect == nullptr) effect = new QSoundEffect(QCoreApplication::instance());
  effect->setSource(QUrl::fromLocalFile(Q(path)));
  effect->play();
#else
  (void)path;  // without Qt Multimedia there is no sound
#endif
}
