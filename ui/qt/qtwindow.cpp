#include "ui/qt/qtwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QApplication>
#include <QStringListModel>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/e2app.h"
#include "ui/menutable.h"
#include "ui/qt/qtbackend.h"
#include "ui/qt/qthexcanvas.h"
#include "ui/qt/qticons.h"
#include "ui/qt/qtstring.h"

namespace {


// "Ctrl-L" as the tables write it, "Ctrl+L" as Qt reads it.
QKeySequence KeyOf(const char* key) {
  QString k = QString::fromLatin1(key);
  k.replace('-', '+');
  return QKeySequence(k);
}

// A combo box or text field is sized to show this many characters.
int CharsWidth(const QWidget* w, int chars) {
  return w->fontMetrics().horizontalAdvance(QString(chars, QChar('M'))) * 3 / 4 + 24;
}

// The room a window's client area has on a screen: its free area less a
// title bar and a frame, so that the whole window, status bar included, is seen.
QSize RoomOnScreen(const QScreen* screen) {
  if (screen == nullptr) return {1 << 20, 1 << 20};
  const QStyle* style = QApplication::style();
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 8;
  const int title = std::max(style->pixelMetric(QStyle::PM_TitleBarHeight), 24) + frame;
  const QSize free = screen->availableSize();
  return {std::max(free.width() - frame, 1), std::max(free.height() - title, 1)};
}

// "x,y,width,height" as the settings keep it; false for anything else.
bool ParseGeometry(const char* text, QRect& rect) {
  const QStringList parts = QString::fromLatin1(text).split(',');
  if (parts.size() != 4) return false;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok, 10);
    if (!ok) return false;
  }
  constexpr int kFar = 100000;
  if (v[0] < -kFar || v[0] > kFar || v[1] < -kFar || v[1] > kFar) return false;
  if (v[2] < 100 || v[2] > kFar || v[3] < 100 || v[3] > kFar) return false;
  rect = QRect(v[0], v[1], v[2], v[3]);
  return true;
}

}  // namespace

bool QtWindowFace::RestoreGeometry() {
  e2App* app = GetE2App();
  const char* stored = app ? app->GetValue(kGeometryKey) : nullptr;
  if (stored == nullptr || *stored == '\0') return false;
  QRect rect;
  if (!ParseGeometry(stored, rect)) {
    geometryProblem = QString("%1=%2 in the settings is not x,y,width,height: the window has its default size")
                          .arg(kGeometryKey, QString::fromLatin1(stored));
    return false;
  }
  // A screen that is gone or smaller now: the window comes back on one, whole.
  QScreen* screen = QGuiApplication::screenAt(rect.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QSize size = rect.size().boundedTo(RoomOnScreen(screen));
  QPoint at = rect.topLeft();
  if (screen) {
    const QRect free = screen->availableGeometry();
    at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - size.width())));
    at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - size.height())));
  }
  window->resize(size);
  window->move(at);
  return true;
}

void KorvaneMainWindow::StoreGeometry() {
  e2App* app = GetE2App();
  // A script's window keeps no place: production runs do not rewrite the settings.
  if (app == nullptr || app->IsScriptMode()) return;
  const QRect r = isMaximized() || isFullScreen() ? normalGeometry() : QRect(pos(), size());
  const QString value = QString("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  app->SetValue(kGeometryKey, value.toLatin1().constData());
}

// --- progress dialog ----------------------------------------------------------

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ProgressDialog");
  setWindowTitle("Status");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  label = new QLabel(QString(35, QChar('X')));
  label->setMinimumWidth(label->sizeHint().width());
  label->setText(QString());
  bar = new QProgressBar;
  bar->setObjectName("ProgressBar");
  bar->setRange(0, 100);
  abortButton = new QPushButton("&Abort");
  abortButton->setObjectName("AbortButton");
  layout->addWidget(label);
  layout->addWidget(bar);
  layout->addWidget(abortButton, 0, Qt::AlignHCenter);
  connect(abortButton, &QPushButton::clicked, this, &ProgressDialog::reject);
}

void ProgressDialog::ShowMessage(const QString& text) {
  if (!text.isEmpty()) label->setText(text);
  bar->setValue(0);
  show();
  raise();
}

void ProgressDialog::SetPercent(int percent) { bar->setValue(std::clamp(percent, 0, 100)); }
int ProgressDialog::Percent() const { return bar->value(); }
QString ProgressDialog::Message() const { return label->text(); }

void ProgressDialog::reject() {
  // The running engine sees the request at its next progress report.
  if (e2App* app = GetE2App()) app->RequestAbort();
  QDialog::reject();
}

// --- main window --------------------------------------------------------------

KorvaneMainWindow::KorvaneMainWindow(CommandWindowLogic* l) : logic(l) {
  setObjectName("KorvaneMainWindow");
  setAcceptDrops(true);
  setWindowIcon(KorvaneIcon("korvane"));
}

void KorvaneMainWindow::CloseByFace() {
  StoreGeometry();
  closingByFace = true;
  close();
  // The window object goes once control is back in the event loop.
  QtGui::ScheduleReap();
}

void KorvaneMainWindow::closeEvent(QCloseEvent* event) {
  if (closingByFace || logic == nullptr) {
    event->accept();
    return;
  }
  // The logic decides, and may destroy this window's face on the way: the
  // window itself is only deleted later, so nothing here is touched after.
  event->ignore();
  logic->CloseRequested();
}

void KorvaneMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void KorvaneMainWindow::dropEvent(QDropEvent* event) {
  e2App* app = GetE2App();
  if (app == nullptr) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) app->OpenDroppedFile(url.toLocalFile().toStdString());
  event->acceptProposedAction();
}

// --- edit history ---------------------------------------------------------------

namespace {

// One change of the image. It is pushed once made, so its first redo has
// nothing to do.
class ImageCommand : public QUndoCommand {
 public:
  ImageCommand(ImageChange c, const EditHistory::Apply* apply)
      : QUndoCommand(QString::fromStdString(c.label)), change(std::move(c)), apply(apply) {}
  void undo() override {
    if (*apply) (*apply)(change, true);
  }
  void redo() override {
    if (pushed && *apply) (*apply)(change, false);
    pushed = true;
  }
  int id() const override { return change.typing ? 1 : -1; }
  bool mergeWith(const QUndoCommand* other) override {
    return MergeTyping(change, static_cast<const ImageCommand*>(other)->change);
  }

 private:
  ImageChange change;
  const EditHistory::Apply* apply;
  bool pushed = false;
};

}  // namespace

QtEditHistory::QtEditHistory() {
  // Each read or load keeps up to two images: bound what the history holds.
  stack.setUndoLimit(100);
}

void QtEditHistory::Push(ImageChange change) { stack.push(new ImageCommand(std::move(change), &apply)); }

// --- face -----------------------------------------------------------------------

QtWindowFace::QtWindowFace(QtGui* g, CommandWindowLogic* l, const std::string& title, int width,
                           int height)
    : gui(g), logic(l) {
  window = new KorvaneMainWindow(logic);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(Q(title));
  BuildMenus();
  auto* bar1 = new QToolBar("Command bar 1", window);
  bar1->setObjectName("CommandBar1");
  auto* bar2 = new QToolBar("Command bar 2", window);
  bar2->setObjectName("CommandBar2");
  for (QToolBar* b : {bar1, bar2}) {
    b->setIconSize(QSize(22, 22));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  BuildCommandBar(1, bar1);
  BuildCommandBar(2, bar2);
  window->addToolBar(Qt::TopToolBarArea, bar1);
  window->addToolBarBreak(Qt::TopToolBarArea);
  window->addToolBar(Qt::TopToolBarArea, bar2);

  canvas = new HexCanvasWidget(window);
  window->setCentralWidget(canvas);
  BuildStatusBar();
  progress = new ProgressDialog(window);


  QSize size(width, height);
  bool placed = false;
  if (width <= 0 || height <= 0) {
    size = window->sizeHint();
    size.setWidth(std::max(size.width(), canvas->sizeHint().width() + 16));
    size.setHeight(std::max(size.height(), 640));
    size = size.boundedTo(RoomOnScreen(QGuiApplication::primaryScreen()));
    placed = RestoreGeometry();
  }
  if (!placed) window->resize(size);
  // Added once the size is set: the log takes its room from the hex pane.
  // Every operation and its result, with the time, instead of a box after each.
  auto* dock = new QDockWidget("Log", window);
  dock->setObjectName("LogDock");
  logView = new QPlainTextEdit(dock);
  logView->setObjectName("LogView");
  logView->setReadOnly(true);
  logView->setTabChangesFocus(true);  // Tab goes on through the window
  logView->setMaximumBlockCount(5000);
  dock->setWidget(logView);
  window->addDockWidget(Qt::BottomDockWidgetArea, dock);
  window->resizeDocks({dock}, {90}, Qt::Vertical);
  window->show();
  if (!geometryProblem.isEmpty()) AppendLog(geometryProblem.toStdString(), true);
  // The logic is still being built: the pane's first size reaches it when
  // it draws, not through an event now.
  canvas->SetLogic(logic);
  canvas->setFocus();
}

QtWindowFace::~QtWindowFace() {
  if (gui) gui->FaceClosed(this);
  if (window) {
    window->ForgetLogic();
    canvas->SetLogic(nullptr);
    window->hide();
    // Perhaps inside one of the window's own event handlers: delete it later.
    window->deleteLater();
  }
}

void QtWindowFace::BuildMenus() {
  QMenuBar* bar = window->menuBar();
  for (const TopMenu& top : MenuBar()) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(top.label));
    for (const MenuEntry& e : top.entries) {
      switch (e.kind) {
        case MenuEntryKind::Separator:
          menu->addSeparator();
          break;
        case MenuEntryKind::Submenu: {
          QMenu* sub = menu->addMenu(QString::fromUtf8(e.label));
          sub->setObjectName(QString("menu%1").arg(e.id));
          submenus[e.id] = sub;
          for (const DeviceMenuRow* row : DeviceSubmenu(e.familyIndex)) {
            QAction* a = sub->addAction(QString::fromUtf8(DeviceEntryLabel(*row)));
            a->setCheckable(true);
            a->setData(row->id);
            menuActions[row->id] = a;
            const int id = row->id;
            QObject::connect(a, &QAction::triggered, window, [this, id] {
              if (logic) logic->WindowCommand(id, 0);
            });
          }
          break;
        }
        case MenuEntryKind::Item:
        case MenuEntryKind::CheckItem: {
          QAction* a = menu->addAction(QString::fromUtf8(e.label));
          a->setData(e.id);
          a->setEnabled(e.enabled);
          a->setCheckable(e.kind == MenuEntryKind::CheckItem);
          if (e.key && *e.key) {
            QList<QKeySequence> keys{KeyOf(e.key)};
            if (e.altKey && *e.altKey) keys << KeyOf(e.altKey);
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WindowShortcut);
          }
          menuActions[e.id] = a;
          const int id = e.id;
          QObject::connect(a, &QAction::triggered, window, [this, id] {
            if (logic) logic->WindowCommand(id, 0);
          });
          break;
        }
      }
    }
  }
}

void QtWindowFace::BuildCommandBar(int barIndex, QToolBar* toolBar) {
  for (const ToolItem& t : CommandBar(barIndex)) {
    const int id = t.id;
    switch (t.kind) {
      case ToolKind::Spacer:
        toolBar->addSeparator();
        break;
      case ToolKind::Button: {
        QAction* a = toolBar->addAction(KorvaneIcon(t.icon), QString::fromUtf8(t.label));
        a->setToolTip(QString::fromUtf8(t.tip));
        a->setData(id);
        a->setObjectName(QString("tool%1").arg(id));
        toolActions[id] = a;
        QObject::connect(a, &QAction::triggered, window, [this, id] {
          if (logic) logic->WindowCommand(id, 0);
        });
        break;
      }
      case ToolKind::Label: {
        auto* label = new QLabel;
        label->setPixmap(KorvaneIcon(t.icon).pixmap(toolBar->iconSize()));
        label->setToolTip(QString::fromUtf8(t.label));
        label->setContentsMargins(6, 0, 2, 0);
        toolActions[id] = toolBar->addWidget(label);
        toolWidgets[id] = label;
        break;
      }
      case ToolKind::Combo: {
        auto* box = new QComboBox;
        box->setObjectName(QString("tool%1").arg(id));
        box->setToolTip(QString::fromUtf8(t.tip));
        box->setMaxVisibleItems(kMaxSubtypeItems);
        box->setMinimumWidth(CharsWidth(box, static_cast<int>(std::strlen(t.sizeText))));
        QObject::connect(box, &QComboBox::activated, window, [this, id](int index) {
          if (logic) logic->WindowCommand(id, index);
        });
        toolActions[id] = toolBar->addWidget(box);
        toolWidgets[id] = box;
        break;
      }
      case ToolKind::TextField: {
        auto* field = new QLineEdit;
        field->setObjectName(QString("tool%1").arg(id));
        field->setReadOnly(true);  // the note is edited through "Edit Note"
        field->setToolTip(QString::fromUtf8(t.tip).trimmed());
        field->setPlaceholderText("Note");
        field->setMinimumWidth(CharsWidth(field, std::min(t.width, 40)));
        toolActions[id] = toolBar->addWidget(field);
        toolWidgets[id] = field;
        break;
      }
      case ToolKind::SearchField: {
        auto* field = new QLineEdit;
        field->setObjectName(QString("tool%1").arg(id));
        field->setToolTip(QString::fromUtf8(t.tip));
        field->setPlaceholderText(QString::fromUtf8(t.label));
        field->setClearButtonEnabled(true);
        field->setMinimumWidth(CharsWidth(field, t.width));
        // The logic decides the choices (a marking is no prefix of a name),
        // so the popup shows them all, unfiltered.
        auto* model = new QStringListModel(field);
        auto* completer = new QCompleter(model, field);
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setMaxVisibleItems(12);
        field->setCompleter(completer);
        QObject::connect(field, &QLineEdit::textEdited, window, [this, model, completer](const QString& text) {
          QStringList items;
          if (logic)
            for (const std::string& c : logic->ChipChoices(text.toStdString())) items << QString::fromStdString(c);
          model->setStringList(items);
          if (items.isEmpty()) {
            completer->popup()->hide();
            return;
          }
          // Wide enough for the longest entry, and the first one current
          // (without selecting it, which would replace the typed text), so
          // that Return takes it.
          QAbstractItemView* popup = completer->popup();
          int width = 0;
          for (const QString& item : items) width = std::max(width, popup->fontMetrics().horizontalAdvance(item));
          width += 2 * popup->fontMetrics().averageCharWidth() + popup->verticalScrollBar()->sizeHint().width() +
                   2 * popup->frameWidth();
          // A minimum, as the line edit opens the popup again at its own width.
          popup->setMinimumWidth(width);
          completer->complete();
          // After the line edit's own opening of the popup, which clears it.
          QTimer::singleShot(0, popup, [completer, popup] {
            if (popup->isVisible() && !popup->currentIndex().isValid())
              popup->selectionModel()->setCurrentIndex(completer->completionModel()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
          });
        });
        QObject::connect(completer, QOverload<const QString&>::of(&QCompleter::activated), window,
                         [this](const QString& text) {
                           if (logic) logic->ChipChosen(text.toStdString());
                         });
        QObject::connect(field, &QLineEdit::returnPressed, window, [this, field, completer] {
          // Return on a popup entry is the completer's activation; with
          // none current the first entry is the one meant.
          if (completer->popup()->isVisible()) {
            if (completer->popup()->currentIndex().isValid()) return;
            const QString first = completer->completionModel()->index(0, 0).data().toString();
            completer->popup()->hide();
            if (logic && !first.isEmpty()) logic->ChipChosen(first.toStdString());
            return;
          }
          if (logic && !field->text().trimmed().isEmpty()) logic->ChipChosen(field->text().toStdString());
        });
        toolActions[id] = toolBar->addWidget(field);
        toolWidgets[id] = field;
        break;
      }
    }
  }
}

void QtWindowFace::BuildStatusBar() {
  QStatusBar* bar = window->statusBar();
  // The fields keep their widths while their texts change, unless the
  // screen is too narrow for them all (a large scale factor): then each
  // gives up the same share, so that none is pushed off the window.
  const int digit = window->fontMetrics().horizontalAdvance(QChar('0'));
  int wanted = 0;
  for (const StatusField& f : StatusFields()) wanted += f.width * digit + 12;
  const int room = RoomOnScreen(QGuiApplication::primaryScreen()).width() - 24;
  const double share = wanted > room ? std::max(0.0, static_cast<double>(room) / wanted) : 1.0;
  for (const StatusField& f : StatusFields()) {
    auto* label = new QLabel(QString::fromUtf8(f.text));
    label->setObjectName(QString("status%1").arg(f.id));
    label->setMinimumWidth(static_cast<int>(f.width * digit * share));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(label, f.id == kStatusSize ? 1 : 0);
    if (f.id == kStatusHint) label->setVisible(false);
    statusLabels[f.id] = label;
  }
}

// --- CommandWindowFace ------------------------------------------------------------

void QtWindowFace::SetTitle(const std::string& title) { window->setWindowTitle(Q(title)); }

void QtWindowFace::SetMenuEnabled(int id, bool enabled) {
  if (QAction* a = MenuAction(id)) a->setEnabled(enabled);
}

void QtWindowFace::SetMenuChecked(int id, bool checked) {
  if (QAction* a = MenuAction(id)) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
}

void QtWindowFace::SetMenuLabel(int id, const std::string& label) {
  if (QAction* a = MenuAction(id)) a->setText(Q(label));
}

void QtWindowFace::SetMenuVisible(int id, bool visible) {
  QAction* a = MenuAction(id);
  if (a == nullptr) return;
  a->setVisible(visible);
  // The separator above a group goes when the group's last entry goes.
  for (QObject* o : a->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(o);
    if (menu == nullptr) continue;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(a);
    qsizetype sep = at - 1;
    while (sep >= 0 && !actions[sep]->isSeparator()) --sep;
    if (sep < 0) continue;
    bool any = false;
    for (qsizetype i = sep + 1; i < actions.size() && !actions[i]->isSeparator(); ++i) any |= actions[i]->isVisible();
    actions[sep]->setVisible(any);
  }
}

void QtWindowFace::SetToolEnabled(int id, bool enabled) {
  if (QAction* a = ToolAction(id)) a->setEnabled(enabled);
  if (QWidget* w = ToolWidget(id)) w->setEnabled(enabled);
}

void QtWindowFace::SetToolVisible(int id, bool visible) {
  if (QAction* a = ToolAction(id)) a->setVisible(visible);
}

void QtWindowFace::SetComboItems(int id, const std::vector<std::string>& items) {
  auto* box = qobject_cast<QComboBox*>(ToolWidget(id));
  if (box == nullptr) return;
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& item : items) box->addItem(Q(item));
}

void QtWindowFace::SetComboIndex(int id, int index) {
  auto* box = qobject_cast<QComboBox*>(ToolWidget(id));
  if (box == nullptr) return;
  const QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

void QtWindowFace::SetNoteText(const std::string& text) {
  if (auto* field = qobject_cast<QLineEdit*>(ToolWidget(kToolNoteField))) field->setText(Q(text));
}

void QtWindowFace::SetStatusField(int id, const std::string& text) {
  QLabel* l = StatusLabel(id);
  if (!l) return;
  l->setText(Q(text));
  // The board hint takes room only when it has something to say.
  if (id == kStatusHint) l->setVisible(!text.empty());
}

TextCanvas& QtWindowFace::Canvas() { return *canvas; }

void QtWindowFace::ShowProgress(const std::string& message) {
  progress->ShowMessage(Q(message));
}

void QtWindowFace::SetProgress(int percent) { progress->SetPercent(percent); }

void QtWindowFace::CloseProgress() { progress->hide(); }

bool QtWindowFace::IsProgressShowing() const { return progress->isVisible(); }

void QtWindowFace::CloseFace() {
  if (window) window->CloseByFace();
}

void QtWindowFace::AppendLog(const std::string& text, bool failure) {
  if (logView == nullptr) return;
  QString line = QTime::currentTime().toString("HH:mm:ss") + "  ";
  if (failure) line += "Error: ";
  line += Q(text).replace('\n', "; ");
  logView->appendPlainText(line);
}

QAction* QtWindowFace::MenuAction(int id) const {
  auto it = menuActions.find(id);
  return it == menuActions.end() ? nullptr : it->second;
}

QMenu* QtWindowFace::Menu(int id) const {
  auto it = submenus.find(id);
  return it == submenus.end() ? nullptr : it->second;
}

QAction* QtWindowFace::ToolAction(int id) const {
  auto it = toolActions.find(id);
  return it == toolActions.end() ? nullptr : it->second;
}

QWidget* QtWindowFace::ToolWidget(int id) const {
  auto it = toolWidgets.find(id);
  return it == toolWidgets.end() ? nullptr : it->second;
}

QLabel* QtWindowFace::StatusLabel(int id) const {
  auto it = statusLabels.find(id);
  return it == statusLabels.end() ? nullptr : it->second;
}
