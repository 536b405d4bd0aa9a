// The main window on Qt: the menu tree and command bars against the tables,
// the enabling rules per device, busy state in every window, the hex view
// pane's drawing, scrolling and editing, and the progress dialog.
#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QImageReader>
#include <QDir>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>

#include "boards/businterface.h"
#include "catalogue/catalogue.h"
#include "guifixture.h"
#include "ui/menutable.h"
#include "ui/qt/qthexcanvas.h"
#include "ui/qt/qticons.h"

namespace {

QKeySequence KeyOf(const char* key) {
  QString k = QString::fromLatin1(key);
  k.replace('-', '+');
  return QKeySequence(k);
}

class QtWindowTest : public GuiFixture {
 protected:
  // A window whose image is byte i = i & 0xFF over a chip chosen by name.
  e2CmdWindow* OpenWith(const char* device) {
    e2CmdWindow* w = Open();
    Select(w, device);
    e2AppWinInfo* doc = w->GetDocument();
    for (int i = 0; i < doc->GetBufSize(); ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
    doc->SetBufferValid(true);
    doc->UpdateCrc();
    w->RefreshStatus();
    w->DrawHexView();
    return w;
  }
  // Chooses a device through its Device menu entry.
  const DeviceMenuRow* Select(e2CmdWindow* w, const char* device) {
    const DeviceMenuRow* row = FindDeviceRowByType(DeviceTypeFromMenuName(device));
    EXPECT_NE(row, nullptr) << device;
    if (row == nullptr) return nullptr;
    QAction* a = FaceOf(w).MenuAction(row->id);
    EXPECT_NE(a, nullptr);
    if (a) a->trigger();
    return row;
  }
  static QPoint CellCentre(HexCanvasWidget* c, int row, int column) {
    const QSize cell = c->CellSize();
    return {qRound((column + 0.5) * c->CellWidth()), row * cell.height() + cell.height() / 2};
  }
  // A double click: the byte or text editor of the cell.
  static void DoubleClickCell(HexCanvasWidget* c, int row, int column) {
    const QPoint at = CellCentre(c, row, column);
    QMouseEvent press(QEvent::MouseButtonDblClick, at, c->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c->viewport(), &press);
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(QtWindowTest, MenuTreeEqualsTheTable) {
  QtWindowFace& face = FaceOf(Open());
  const QList<QAction*> tops = face.Window()->menuBar()->actions();
  const auto table = MenuBar();
  ASSERT_EQ(tops.size(), static_cast<qsizetype>(table.size()));
  int items = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].label);
    EXPECT_EQ(tops[i]->text(), QString::fromUtf8(table[i].label));
    const QList<QAction*> actions = tops[i]->menu()->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(table[i].entries.size()));
    for (size_t j = 0; j < table[i].entries.size(); ++j) {
      const MenuEntry& e = table[i].entries[j];
      QAction* a = actions[j];
      SCOPED_TRACE(e.label);
      switch (e.kind) {
        case MenuEntryKind::Separator:
          EXPECT_TRUE(a->isSeparator());
          break;
        case MenuEntryKind::Submenu: {
          ASSERT_NE(a->menu(), nullptr);
          EXPECT_EQ(a->text(), QString::fromUtf8(e.label));
          const auto rows = DeviceSubmenu(e.familyIndex);
          const QList<QAction*> devices = a->menu()->actions();
          ASSERT_EQ(devices.size(), static_cast<qsizetype>(rows.size()));
          for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(devices[k]->data().toInt(), rows[k]->id);
            EXPECT_EQ(devices[k]->text(), QString::fromUtf8(DeviceEntryLabel(*rows[k])));
            EXPECT_TRUE(devices[k]->isCheckable());
          }
          break;
        }
        case MenuEntryKind::Item:
        case MenuEntryKind::CheckItem:
          ++items;
          EXPECT_EQ(a->data().toInt(), e.id);
          // The recent-file entries and Run carry what the window put there.
          if (e.id != kMenuLastFile && e.id != kMenuPreviousFile && e.id != kMenuRunScript &&
              !(e.id >= kMenuRecentFile3 && e.id <= kMenuRecentFile8)) {
            EXPECT_EQ(a->text(), QString::fromUtf8(e.label));
          }
          EXPECT_EQ(a->shortcut(), KeyOf(e.key));
          EXPECT_EQ(a->isCheckable(), e.kind == MenuEntryKind::CheckItem);
          break;
      }
    }
  }
  EXPECT_GT(items, 40);
  EXPECT_EQ(face.MenuAction(kMenuReload)->shortcut(), QKeySequence("Ctrl+L"));
}

// Every key a desktop program gives its standard actions, on this
// platform: none of them reaches a command that changes the image or the
// chip, and the file standards reach their own entries.
// Without recent files the File menu ends with Exit: no empty rows, no
// separator above nothing; a file loaded shows up there.
TEST_F(QtWindowTest, FileMenuShowsNoEmptyRecentRows) {
  e2CmdWindow* w = Open();
  QMenu* file = FaceOf(w).Window()->menuBar()->actions().front()->menu();
  auto visible = [file] {
    QStringList out;
    for (QAction* a : file->actions())
      if (a->isVisible()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
  };
  EXPECT_EQ(visible().back(), "E&xit");
  const std::string path = dir + "/one.hex";
  std::ofstream(path) << ":0400000001020304F2\n:00000001FF\n";
  ASSERT_EQ(w->Ops().DoOpen(kAllMem, path.c_str()), 0);
  EXPECT_EQ(visible().mid(visible().size() - 3), (QStringList{"E&xit", "-", "one.hex"}));
}

TEST_F(QtWindowTest, NoStandardKeyReachesADestructiveCommand) {
  QtWindowFace& face = FaceOf(Open());
  const int destructive[] = {kMenuWriteAll, kMenuWriteProg, kMenuWriteData, kMenuErase, kMenuProgram,
                             kMenuBits, kMenuClearBuffer, kMenuFillBuffer, kMenuDoubleBank, kMenuByteSwap,
                             kMenuSerialNumber, kMenuReadAll, kMenuReadCalibration, kMenuVerifyAll,
                             kMenuLoadAndRun, kMenuReload};
  QList<QKeySequence> standard;
  const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
  for (int i = 0; i < keys.keyCount(); ++i)
    standard += QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(keys.value(i)));
  ASSERT_TRUE(standard.contains(QKeySequence("Ctrl+C")));
  for (int id : destructive) {
    const QKeySequence key = face.MenuAction(id)->shortcut();
    if (key.isEmpty()) continue;
    EXPECT_FALSE(standard.contains(key)) << id << " " << key.toString().toStdString();
  }
  struct Standard {
    QKeySequence::StandardKey key;
    int id;
  };
  const Standard own[] = {{QKeySequence::New, kMenuNewWindow},   {QKeySequence::Open, kMenuOpen},
                          {QKeySequence::Save, kMenuSave},       {QKeySequence::SaveAs, kMenuSaveAs},
                          {QKeySequence::Print, kMenuPrint},     {QKeySequence::Close, kMenuClose},
                          {QKeySequence::Quit, kMenuExit},       {QKeySequence::HelpContents, kMenuHelp}};
  for (const Standard& s : own) {
    const QKeySequence key = face.MenuAction(s.id)->shortcut();
    // Quit and Save As have no binding on some platforms: the usual keys then.
    const QList<QKeySequence> bound = QKeySequence::keyBindings(s.key);
    if (!bound.isEmpty()) {
      EXPECT_TRUE(bound.contains(key)) << s.id << " " << key.toString().toStdString();
    } else {
      EXPECT_FALSE(key.isEmpty()) << s.id;
    }
  }
  // No two entries share a key.
  QSet<QString> seen;
  for (QAction* a : face.Window()->findChildren<QAction*>()) {
    if (a->shortcut().isEmpty()) continue;
    EXPECT_FALSE(seen.contains(a->shortcut().toString())) << a->shortcut().toString().toStdString();
    seen.insert(a->shortcut().toString());
  }
}

TEST_F(QtWindowTest, CommandBarsAndStatusFieldsFollowTheTables) {
  QtWindowFace& face = FaceOf(Open());
  for (int bar : {1, 2}) {
    auto* toolBar = face.Window()->findChild<QToolBar*>(QString("CommandBar%1").arg(bar));
    ASSERT_NE(toolBar, nullptr);
    const QList<QAction*> actions = toolBar->actions();
    const auto items = CommandBar(bar);
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == ToolKind::Spacer) {
        EXPECT_TRUE(actions[i]->isSeparator()) << i;
      } else if (items[i].kind == ToolKind::Button) {
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(items[i].tip));
        EXPECT_FALSE(actions[i]->icon().isNull()) << items[i].icon;
      }
    }
  }
  EXPECT_EQ(face.StatusLabel(kStatusLabel)->text(), "Korvane   ");
  EXPECT_TRUE(face.StatusLabel(kStatusSize)->text().startsWith("    Size "));
}

TEST_F(QtWindowTest, EnablingRulesFollowTheDevice) {
  struct Case {
    const char* device;
    bool erase;        // PIC12 parts have no erase
    bool separate;     // program and data memory entries
    bool bits;         // security and configuration bits
    bool calibration;  // an oscillator calibration byte to read
  } cases[] = {{"24256", false, false, false, false},     {"AT90S8515", true, true, true, false},
               {"PIC12C508", false, false, true, false},  {"9346", true, false, false, false},
               {"ATmega8", true, true, true, true},       {"2464/2465", false, false, true, false},
               {"AT89S8252", true, true, true, false}};
  e2CmdWindow* w = Open();
  QtWindowFace& face = FaceOf(w);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const DeviceMenuRow* row = Select(w, c.device);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(face.MenuAction(kMenuErase)->isEnabled(), c.erase);
    EXPECT_EQ(face.ToolAction(kToolErase)->isVisible(), c.erase);
    EXPECT_EQ(face.MenuAction(kMenuBits)->isEnabled(), c.bits);
    EXPECT_EQ(face.ToolAction(kToolBits)->isVisible(), c.bits);
    EXPECT_EQ(face.MenuAction(kMenuReadCalibration)->isEnabled(), c.calibration);
    for (int id : SplitMenuEntries()) EXPECT_EQ(face.MenuAction(id)->isEnabled(), c.separate) << id;
    for (int id : SplitToolButtons()) EXPECT_EQ(face.ToolAction(id)->isVisible(), c.separate) << id;
    EXPECT_TRUE(face.MenuAction(row->id)->isChecked());
    auto* family = qobject_cast<QComboBox*>(face.ToolWidget(kToolFamilyCombo));
    auto* type = qobject_cast<QComboBox*>(face.ToolWidget(kToolTypeCombo));
    EXPECT_EQ(family->currentIndex(), row->familyIndex);
    EXPECT_EQ(type->currentText(), QString::fromUtf8(DeviceEntryLabel(*row)));
    EXPECT_EQ(type->count(), static_cast<int>(DeviceSubmenu(row->familyIndex).size()));
    EXPECT_EQ(face.StatusLabel(kStatusDevice)->text(), QString::fromUtf8(DeviceEntryLabel(*row)));
  }
  // Only the last choice carries the check mark.
  EXPECT_FALSE(face.MenuAction(FindDeviceRowByType(DeviceTypeFromMenuName("24256"))->id)->isChecked());
  // Ctrl-S of a greyed Bits entry reaches nothing.
  Select(w, "24256");
  face.MenuAction(kMenuBits)->trigger();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtWindowTest, ChipSearchSelectsThePartAMarkingNames) {
  e2CmdWindow* w = Open();
  QtWindowFace& face = FaceOf(w);
  auto* field = qobject_cast<QLineEdit*>(face.ToolWidget(kToolChipSearch));
  ASSERT_NE(field, nullptr);
  QCompleter* completer = field->completer();
  ASSERT_NE(completer, nullptr);
  auto type = [&](const QString& text) {
    field->clear();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  };
  auto choices = [&] {
    QStringList items;
    for (int r = 0; r < completer->model()->rowCount(); ++r)
      items << completer->model()->index(r, 0).data().toString();
    return items;
  };
  auto* family = qobject_cast<QComboBox*>(face.ToolWidget(kToolFamilyCombo));
  auto* subtype = qobject_cast<QComboBox*>(face.ToolWidget(kToolTypeCombo));

  // A marking with speed grade and package, confirmed with Return.
  type("atmega8-16pu");
  EXPECT_EQ(choices(), QStringList{"ATmega8  (AVR micro)"});
  completer->popup()->hide();
  Key(field, Qt::Key_Return);
  EXPECT_EQ(subtype->currentText(), "ATmega8");
  EXPECT_EQ(w->GetDocument()->GetDeviceType(), 0x03001A);

  // Two organisations fit a 93C46: the list entry chosen decides.
  type("93C46");
  ASSERT_EQ(choices(), (QStringList{"9346  (MicroWire16 eeprom)", "9346  (MicroWire8 eeprom)"}));
  completer->complete();
  completer->popup()->setCurrentIndex(completer->completionModel()->index(1, 0));
  Key(completer->popup(), Qt::Key_Return);
  EXPECT_EQ(family->currentText(), "MicroWire8 eeprom");
  EXPECT_EQ(w->GetDocument()->GetDeviceType(), 0x0D0004);

  // Part of a name lists the parts that hold it; a wrong marking changes nothing.
  type("877");
  EXPECT_EQ(choices(), (QStringList{"PIC16F877  (PIC 16 micro)", "PIC16F877A  (PIC 16 micro)"}));
  type("PIC16F628A");
  EXPECT_TRUE(choices().isEmpty());
  Key(field, Qt::Key_Return);
  EXPECT_EQ(w->GetDocument()->GetDeviceType(), 0x0D0004);
  EXPECT_TRUE(face.LogView()->toPlainText().contains("No catalogued chip is marked \"PIC16F628A\""));

  // With the list open, the first Return takes the first entry, which is
  // highlighted; the list shows its entries whole.
  field->setFocus();
  type("877");
  QApplication::processEvents();
  QAbstractItemView* popup = completer->popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(field->text(), "877") << "the typed text stays";
  EXPECT_EQ(popup->currentIndex().row(), 0);
  EXPECT_GE(popup->width(), popup->fontMetrics().horizontalAdvance("PIC16F877A  (PIC 16 micro)"));
  Key(popup, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(w->GetDocument()->GetDeviceType(), DeviceTypeFromMenuName("PIC16F877"));
}

TEST_F(QtWindowTest, StatusLineNamesTheBoardAFamilyNeeds) {
  e2CmdWindow* w = Open();
  QtWindowFace& face = FaceOf(w);
  QLabel* hint = face.StatusLabel(kStatusHint);
  ASSERT_NE(hint, nullptr);
  app->SelectInterface(kEasyI2CApi);
  Select(w, "24256");
  EXPECT_TRUE(hint->isHidden());
  Select(w, "PIC16F84A");
  EXPECT_FALSE(hint->isHidden());
  EXPECT_EQ(hint->text(), "PIC 16 micro needs a Serix or JDM board");
  app->SelectInterface(kJdmApi);
  Select(w, "PIC12C508");
  EXPECT_TRUE(hint->isHidden());
}

TEST_F(QtWindowTest, FamilyComboSelectsTheFamilysFirstType) {
  e2CmdWindow* w = Open();
  QtWindowFace& face = FaceOf(w);
  auto* family = qobject_cast<QComboBox*>(face.ToolWidget(kToolFamilyCombo));
  ASSERT_EQ(family->count(), kDeviceFamilyCount);
  family->setCurrentIndex(6);
  emit family->activated(6);
  auto* type = qobject_cast<QComboBox*>(face.ToolWidget(kToolTypeCombo));
  EXPECT_EQ(type->currentText(), "AVR  Auto");
  EXPECT_EQ(type->count(), static_cast<int>(DeviceSubmenu(6).size()));
  type->setCurrentIndex(9);
  emit type->activated(9);
  EXPECT_EQ(face.StatusLabel(kStatusDevice)->text(), "AT90S8515");
}

TEST_F(QtWindowTest, BusyDisablesTheListedControlsInEveryWindow) {
  // A chip with bits, so that the bits button is shown.
  e2CmdWindow* a = OpenWith("AT90S8515");
  e2CmdWindow* b = OpenWith("ATmega8");
  app->SetBusy();
  for (e2CmdWindow* w : {a, b}) {
    QtWindowFace& face = FaceOf(w);
    for (int id : BusyControls()) EXPECT_FALSE(face.ToolAction(id)->isEnabled()) << id;
    EXPECT_FALSE(face.ToolWidget(kToolFamilyCombo)->isEnabled());
    EXPECT_FALSE(face.ToolWidget(kToolTypeCombo)->isEnabled());
    EXPECT_TRUE(face.ToolAction(kToolNew)->isEnabled());  // not in the list
  }
  app->ClearBusy();
  for (e2CmdWindow* w : {a, b}) {
    QtWindowFace& face = FaceOf(w);
    for (int id : BusyControls()) EXPECT_TRUE(face.ToolAction(id)->isEnabled()) << id;
    EXPECT_TRUE(face.ToolWidget(kToolTypeCombo)->isEnabled());
  }
}

TEST_F(QtWindowTest, HexPaneShowsTheDocumentsLinesInTheirColours) {
  e2CmdWindow* w = OpenWith("AT90S8515");  // 8K program memory, data memory after it
  QtWindowFace& face = FaceOf(w);
  HexCanvasWidget* canvas = face.HexCanvas();
  e2AppWinInfo* doc = w->GetDocument();
  ASSERT_GT(canvas->Rows(), 3);
  for (int r = 0; r < canvas->Rows() - 1; ++r) {
    std::string line = doc->GetHexLine(r, 0);
    line.pop_back();
    EXPECT_EQ(canvas->RowText(r).toStdString(), line) << r;
  }
  EXPECT_TRUE(canvas->RowText(canvas->Rows() - 1).isEmpty());
  EXPECT_EQ(canvas->AttrAt(0, 3), static_cast<int>(TextAttr::Address));
  EXPECT_EQ(canvas->AttrAt(0, 20), static_cast<int>(TextAttr::ProgBytes));
  EXPECT_EQ(canvas->AttrAt(0, 70), static_cast<int>(TextAttr::Text));
  EXPECT_EQ(HexCanvasWidget::ColourOf(static_cast<int>(TextAttr::DataBytes)), QColor(0, 0, 127));

  // Data memory starts at the split: its first line is drawn in the data colour.
  w->View().SetFirstLine(doc->GetSplit() / 16 - 1);
  w->DrawHexView();
  EXPECT_EQ(canvas->AttrAt(0, 20), static_cast<int>(TextAttr::ProgBytes));
  EXPECT_EQ(canvas->AttrAt(1, 20), static_cast<int>(TextAttr::DataBytes));

  // A partial repaint paints only the rows it exposes.
  const QSize cell = canvas->CellSize();
  QApplication::processEvents();  // the pending updates of the draw
  canvas->viewport()->repaint(QRect(0, 2 * cell.height(), 100, cell.height()));
  EXPECT_EQ(canvas->LastPaintedRows(), 1);
  canvas->viewport()->repaint();
  EXPECT_EQ(canvas->LastPaintedRows(), canvas->Rows());
}

TEST_F(QtWindowTest, KeysWheelAndScrollBarMoveTheView) {
  e2CmdWindow* w = OpenWith("24256");  // 2048 lines
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  HexView& view = w->View();
  const int rows = canvas->Rows();
  EXPECT_TRUE(canvas->verticalScrollBar()->isVisible() ||
              canvas->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);

  // The keys move the cursor; the view follows it. Ctrl+Up and Down scroll.
  Key(canvas, Qt::Key_Down);
  EXPECT_EQ(view.GetCursorByte(), 16);
  EXPECT_EQ(view.GetFirstLine(), 0);
  Key(canvas, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(view.GetFirstLine(), 1);
  Key(canvas, Qt::Key_PageDown);
  EXPECT_EQ(view.GetCursorByte(), 16 + (rows - 2) * 16);
  EXPECT_EQ(view.GetFirstLine(), 1 + rows - 2);
  Key(canvas, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.GetCursorByte(), 0x7FFF);
  EXPECT_EQ(view.GetFirstLine(), 2048 - rows + 1);
  EXPECT_TRUE(canvas->RowText(rows - 2).startsWith("  007FF0)"));
  Key(canvas, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view.GetFirstLine(), 0);
  EXPECT_EQ(view.GetCursorByte(), 0);

  QWheelEvent wheel(QPointF(10, 10), canvas->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas->viewport(), &wheel);
  EXPECT_EQ(view.GetFirstLine(), 3);

  canvas->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(view.GetFirstLine(), 2048 - rows + 1);
  EXPECT_EQ(canvas->verticalScrollBar()->value(), canvas->verticalScrollBar()->maximum());
  canvas->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(view.GetFirstLine(), 2048 - rows);
}

TEST_F(QtWindowTest, DoubleClicksAndReturnEditThroughTheDialogs) {
  e2CmdWindow* w = OpenWith("AT90S8515");
  QtWindowFace& face = FaceOf(w);
  HexCanvasWidget* canvas = face.HexCanvas();
  e2AppWinInfo* doc = w->GetDocument();

  DoubleClickCell(canvas, 1, 13);  // editing is off: nothing opens
  QApplication::processEvents();
  EXPECT_TRUE(watcher.seen.empty());

  face.MenuAction(kMenuEditBuffer)->trigger();
  EXPECT_TRUE(face.MenuAction(kMenuEditBuffer)->isChecked());
  EXPECT_TRUE(canvas->CursorShown());

  watcher.Queue([](QWidget* d) {
    DialogWatcher::Type(d, 372, "5A");
    DialogWatcher::Click(d, kOkId);
  });
  DoubleClickCell(canvas, 1, 13);  // line 1, byte 1
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, "Edit Buffer");
  EXPECT_EQ(doc->GetBufPtr()[17], 0x5A);
  EXPECT_TRUE(canvas->RowText(1).startsWith("  000010) 10 5A 12"));
  EXPECT_TRUE(face.StatusLabel(kStatusSize)->text().trimmed().endsWith("*"));
  EXPECT_EQ(canvas->CursorCell(), QPoint(16, 1));

  watcher.Queue([](QWidget* d) {
    DialogWatcher::Type(d, 376, "A");
    DialogWatcher::Click(d, kOkId);
  });
  Key(canvas, Qt::Key_Return);  // at the cursor: byte 18
  EXPECT_EQ(doc->GetBufPtr()[18], 0x41);

  watcher.Queue([](QWidget* d) {
    DialogWatcher::Type(d, 377, "Hello");
    DialogWatcher::Click(d, kOkId);
  });
  DoubleClickCell(canvas, 2, 63);  // text column of byte 32
  EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->GetBufPtr()) + 32, 5), "Hello");
  EXPECT_TRUE(canvas->RowText(2).endsWith("Hello%&'()*+,-./"));
}

TEST_F(QtWindowTest, ProgressDialogReceivesBroadcastPercentagesAndAborts) {
  e2CmdWindow* a = Open();
  e2CmdWindow* b = Open();
  QtWindowFace& face = FaceOf(a);
  face.ShowProgress("Reading...");
  EXPECT_TRUE(face.IsProgressShowing());
  EXPECT_EQ(face.Progress()->windowTitle(), "Status");
  EXPECT_EQ(face.Progress()->Message(), "Reading...");
  app->BroadcastProgress(40);
  EXPECT_EQ(face.Progress()->Percent(), 40);
  EXPECT_EQ(FaceOf(b).Progress()->Percent(), 40);  // every window hears it
  app->BroadcastProgress(85);
  EXPECT_EQ(face.Progress()->Percent(), 85);

  face.Progress()->AbortButton()->click();
  EXPECT_FALSE(face.IsProgressShowing());
  EXPECT_EQ(app->TakeAbortRequest(), 1);
  EXPECT_EQ(app->TakeAbortRequest(), 0);
}

TEST_F(QtWindowTest, DroppedFileOpensInANewWindow) {
  e2CmdWindow* first = Open();
  Select(first, "2402");
  const std::string path = dir + "/dropped.hex";
  std::ofstream(path) << ":0400000001020304F2\n:00000001FF\n";
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  // As a desktop delivers it: the drag enters, then the drop.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FaceOf(first).Window(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FaceOf(first).Window(), &drop);
  QApplication::processEvents();
  ASSERT_EQ(app->GetOpenWindowCount(), 2);
  e2CmdWindow* second = app->OpenWindows().back();
  ASSERT_NE(second, first);
  EXPECT_EQ(FaceOf(second).Window()->windowTitle(), QString::fromStdString(path));
  EXPECT_EQ(second->GetDocument()->GetBufPtr()[3], 0x04);
  EXPECT_EQ(first->GetDocument()->GetBufPtr()[3], 0xFF);
}

// Verify after Write is one setting for the application: every window's
// menu shows it, whichever window changed it.
TEST_F(QtWindowTest, VerifyAfterWriteShowsInEveryWindow) {
  e2CmdWindow* a = Open();
  e2CmdWindow* b = Open();
  const bool before = app->GetVerifyAfterWrite();
  FaceOf(a).MenuAction(kMenuVerifyAfterWrite)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(app->GetVerifyAfterWrite(), !before);
  EXPECT_EQ(FaceOf(a).MenuAction(kMenuVerifyAfterWrite)->isChecked(), !before);
  EXPECT_EQ(FaceOf(b).MenuAction(kMenuVerifyAfterWrite)->isChecked(), !before);
}

TEST_F(QtWindowTest, CloseMenuClosesOneOfTwoWindowsWithoutAsking) {
  e2CmdWindow* a = Open();
  Open();
  QPointer<KorvaneMainWindow> window = FaceOf(a).Window();
  FaceOf(a).MenuAction(kMenuClose)->trigger();
  for (int i = 0; i < 20 && window; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(app->GetOpenWindowCount(), 1);
  EXPECT_EQ(gui->Faces().size(), 1u);
  EXPECT_TRUE(watcher.seen.empty());
}


// The last window's place and size come back with the next window; a stored
// value that is no geometry leaves the default size and says so.
class QtWindowGeometryTest : public QtWindowTest {
 protected:
  void SetUp() override {
    extraSettings = "WindowGeometry=40,30,700,500\n";
    QtWindowTest::SetUp();
  }
};

TEST_F(QtWindowGeometryTest, WindowPlaceAndSizeAreRemembered) {
  e2CmdWindow* a = Open();
  KorvaneMainWindow* window = FaceOf(a).Window();
  EXPECT_EQ(window->size(), QSize(700, 500));
  EXPECT_EQ(window->pos(), QPoint(40, 30));
  e2CmdWindow* b = Open();
  FaceOf(b).Window()->resize(650, 450);
  FaceOf(b).Window()->move(20, 10);
  app->SetScriptMode(false);
  ASSERT_TRUE(app->CloseWindow(b));
  EXPECT_STREQ(app->GetValue("WindowGeometry"), "20,10,650,450");

  for (const char* bad : {"zz", "1,2,3", "10,10,50,50", "10,10,99999999999,500"}) {
    SCOPED_TRACE(bad);
    app->SetValue("WindowGeometry", bad);
    e2CmdWindow* c = Open();
    EXPECT_NE(FaceOf(c).Window()->size(), QSize(650, 450));
    EXPECT_TRUE(FaceOf(c).LogView()->toPlainText().contains(
        QString("Error: WindowGeometry=%1 in the settings is not x,y,width,height").arg(bad)));
    ASSERT_TRUE(app->CloseWindow(c));
  }
  // A place off every screen comes back on one, whole.
  app->SetValue("WindowGeometry", "5000,4000,700,500");
  KorvaneMainWindow* moved = FaceOf(Open()).Window();
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(free.contains(QRect(moved->pos(), moved->size()))) << moved->pos().x() << "," << moved->pos().y();
}


// The window opens whole on the screen, status bar included, also when the
// desktop scales everything up (QT_SCALE_FACTOR=2 has its own ctest run).
TEST_F(QtWindowTest, WindowFitsTheScreenWithItsStatusBar) {
  KorvaneMainWindow* window = FaceOf(Open()).Window();
  QApplication::processEvents();
  const QRect free = window->screen()->availableGeometry();
  EXPECT_LE(window->width(), free.width());
  EXPECT_LE(window->height(), free.height() - 24);  // a title bar above it
  QStatusBar* status = window->statusBar();
  ASSERT_TRUE(status->isVisible());
  EXPECT_LE(status->geometry().bottom(), window->height());
  EXPECT_GE(status->height(), status->sizeHint().height());
  // Every status field has the room to show what it says.
  for (QLabel* label : status->findChildren<QLabel*>())
    if (label->isVisible()) EXPECT_LE(label->geometry().right(), status->width()) << label->objectName().toStdString();
}


// On a dark palette an icon's whole outline shows: the pixels that stand
// out from the tool bar span the icon (a dark chip body on a dark bar showed
// only its pins).
TEST_F(QtWindowTest, IconsShowTheirOutlineOnADarkPalette) {
  if (!QImageReader::supportedImageFormats().contains("svg")) GTEST_SKIP() << "no SVG image plugin";
  auto luminance = [](QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; };
  const QStringList icons = QDir(":/icons").entryList({"*.svg"});
  ASSERT_FALSE(icons.isEmpty());
  const QPalette before = QApplication::palette();
  for (const QColor bar : {QColor(0x2b, 0x2b, 0x2b), QColor(0x31, 0x36, 0x3b)}) {
    QPalette dark;
    dark.setColor(QPalette::Window, bar);
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    QApplication::setPalette(dark);
    for (const QString& file : icons) {
      const QString name = QFileInfo(file).baseName();
      if (name == "korvane") continue;  // the program's tile has its own ground
      SCOPED_TRACE(name.toStdString() + " on " + bar.name().toStdString());
      const QIcon icon = KorvaneIcon(name.toLatin1().constData());
      QImage shape(24, 24, QImage::Format_ARGB32);
      shape.fill(Qt::transparent);
      QPainter shapePainter(&shape);
      icon.paint(&shapePainter, shape.rect());
      shapePainter.end();
      QImage image(24, 24, QImage::Format_ARGB32);
      image.fill(bar);
      QPainter painter(&image);
      painter.drawImage(0, 0, shape);
      painter.end();
      QRect painted, seen;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          if (qAlpha(shape.pixel(x, y)) > 64) painted |= QRect(x, y, 1, 1);
          if (std::abs(luminance(image.pixel(x, y)) - luminance(bar.rgb())) > 0.25) seen |= QRect(x, y, 1, 1);
        }
      ASSERT_FALSE(painted.isEmpty());
      // Within a pixel on every side (edges are smoothed).
      EXPECT_LE(std::max({std::abs(seen.top() - painted.top()), std::abs(seen.bottom() - painted.bottom()),
                          std::abs(seen.left() - painted.left()), std::abs(seen.right() - painted.right())}),
                1)
          << "painted " << painted.top() << "-" << painted.bottom() << ", seen " << seen.top() << "-" << seen.bottom();
    }
  }
  QApplication::setPalette(before);
}
}  // namespace
