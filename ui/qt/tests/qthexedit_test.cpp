// The hex view as an editor on Qt: typing at the cursor, selection with keys
// and mouse, the clipboard, find and go to, undo and redo of edits and of the
// fill, load and read that replace the image, the changed-byte marks, the
// palette, the font, the memory boundary and the horizontal scroll bar.
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFontInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>

#include "catalogue/catalogue.h"
#include "guifixture.h"
#include "ui/menutable.h"
#include "ui/qt/qthexcanvas.h"

namespace {

constexpr int kFindField = 381;
constexpr int kGoToField = 385;

class QtHexEditTest : public GuiFixture {
 protected:
  // A window on a chip chosen by name whose image is byte i = i & 0xFF.
  e2CmdWindow* OpenWith(const char* device, bool editing = true) {
    e2CmdWindow* w = Open();
    w->SelectDeviceType(DeviceTypeFromMenuName(device));
    e2AppWinInfo* doc = w->GetDocument();
    for (int i = 0; i < doc->GetBufSize(); ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
    doc->SetBufferValid(true);
    doc->UpdateCrc();
    w->DrawHexView();
    if (editing) FaceOf(w).MenuAction(kMenuEditBuffer)->trigger();
    return w;
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
  }
  static void Type(QWidget* w, const QString& text) {
    for (QChar c : text) Key(w, 0, Qt::NoModifier, QString(c));
  }
  static void Mouse(HexCanvasWidget* c, QEvent::Type type, int row, int column,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at(qRound((column + 0.5) * c->CellWidth()) - c->horizontalScrollBar()->value(),
                    row * c->CellSize().height() + c->CellSize().height() / 2);
    QMouseEvent e(type, at, c->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Qt::LeftButton, mods);
    QApplication::sendEvent(c->viewport(), &e);
  }
  static void Trigger(e2CmdWindow* w, int id) { FaceOf(w).MenuAction(id)->trigger(); }
  static std::vector<uint8_t> Bytes(e2CmdWindow* w, int from, int count) {
    const uint8_t* b = w->GetDocument()->GetBufPtr();
    return {b + from, b + from + count};
  }
  // Answers the next dialog: text into its first line edit, the radio button
  // with this label on (if any), OK.
  void AnswerText(int field, const QString& text, const QString& radio = {}) {
    watcher.Queue([field, text, radio](QWidget* d) {
      DialogWatcher::Type(d, field, text);
      if (!radio.isEmpty())
        for (QRadioButton* b : d->findChildren<QRadioButton*>())
          if (b->text() == radio) b->click();
      DialogWatcher::Click(d, kOkId);
    });
  }
  std::vector<QString> Titles() const {
    std::vector<QString> t;
    for (const auto& s : watcher.seen) t.push_back(s.title);
    return t;
  }
};

TEST_F(QtHexEditTest, EditEntriesCarryTheStandardKeys) {
  QtWindowFace& face = FaceOf(Open());
  const struct {
    int id;
    std::vector<QKeySequence> keys;
  } cases[] = {
      {kMenuUndo, {QKeySequence("Ctrl+Z")}},
      {kMenuRedo, {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
      {kMenuCut, {QKeySequence("Ctrl+X")}},
      {kMenuCopy, {QKeySequence("Ctrl+C")}},
      {kMenuPaste, {QKeySequence("Ctrl+V")}},
      {kMenuSelectAll, {QKeySequence("Ctrl+A")}},
      {kMenuFind, {QKeySequence("Ctrl+F")}},
      {kMenuFindNext, {QKeySequence("F3")}},
      {kMenuGoTo, {QKeySequence("Ctrl+G")}},
  };
  for (const auto& c : cases) {
    QAction* a = face.MenuAction(c.id);
    ASSERT_NE(a, nullptr) << c.id;
    EXPECT_EQ(a->shortcuts(), QList<QKeySequence>(c.keys.begin(), c.keys.end())) << c.id;
  }
  // No other entry shares one of these keys.
  for (const TopMenu& top : MenuBar())
    for (const MenuEntry& e : top.entries) {
      if (e.id == 0 || !face.MenuAction(e.id)) continue;
      for (const auto& c : cases)
        if (c.id != e.id)
          for (const QKeySequence& k : c.keys)
            EXPECT_FALSE(face.MenuAction(e.id)->shortcuts().contains(k)) << e.label;
    }
}

TEST_F(QtHexEditTest, TypedDigitsAndCharactersOverwriteAndUndoAsOneStep) {
  e2CmdWindow* w = OpenWith("2402");
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  HexView& view = w->View();
  EXPECT_FALSE(FaceOf(w).MenuAction(kMenuUndo)->isEnabled());

  Mouse(canvas, QEvent::MouseButtonPress, 0, 13);  // byte 1, first digit
  EXPECT_EQ(view.GetCursorByte(), 1);
  EXPECT_EQ(canvas->CursorCell(), QPoint(13, 0));
  Type(canvas, "5");
  EXPECT_EQ(canvas->CursorCell(), QPoint(14, 0));  // on the second digit
  Type(canvas, "ag");  // g is no hex digit
  EXPECT_EQ(Bytes(w, 1, 1), std::vector<uint8_t>{0x5A});
  EXPECT_EQ(view.GetCursorByte(), 2);
  Key(canvas, Qt::Key_Tab);
  EXPECT_TRUE(view.InTextColumn());
  EXPECT_EQ(canvas->CursorCell(), QPoint(65, 0));
  Type(canvas, "Hi");
  EXPECT_EQ(Bytes(w, 0, 5), (std::vector<uint8_t>{0x00, 0x5A, 'H', 'i', 0x04}));
  EXPECT_TRUE(canvas->RowText(0).startsWith("  000000) 00 5A 48 69 04"));
  EXPECT_TRUE(w->GetDocument()->IsModified());
  // Changed bytes are marked in both columns; the others are not.
  EXPECT_TRUE(canvas->MarksAt(0, 13) & kMarkChanged);
  EXPECT_TRUE(canvas->MarksAt(0, 64) & kMarkChanged);
  EXPECT_FALSE(canvas->MarksAt(0, 10) & kMarkChanged);

  ASSERT_TRUE(FaceOf(w).MenuAction(kMenuUndo)->isEnabled());
  Trigger(w, kMenuUndo);
  EXPECT_EQ(Bytes(w, 0, 5), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(FaceOf(w).MenuAction(kMenuUndo)->isEnabled());
  EXPECT_TRUE(FaceOf(w).MenuAction(kMenuRedo)->isEnabled());
  Trigger(w, kMenuRedo);
  EXPECT_EQ(Bytes(w, 0, 5), (std::vector<uint8_t>{0x00, 0x5A, 'H', 'i', 0x04}));

  // With editing off the keys still move the cursor, but change nothing.
  Trigger(w, kMenuEditBuffer);
  Key(canvas, Qt::Key_Tab);
  Key(canvas, Qt::Key_Home, Qt::ControlModifier);
  Type(canvas, "FF");
  EXPECT_EQ(Bytes(w, 0, 1), std::vector<uint8_t>{0});
  ASSERT_FALSE(watcher.seen.empty());
  EXPECT_EQ(watcher.seen.back().title, "Notice");
}

// Tab goes from the digits to the characters and then out of the view, on
// through the chip search, the device boxes and the note; Shift+Tab back.
TEST_F(QtHexEditTest, TabLeavesTheViewSoTheRestOfTheWindowIsReachedByKeyboard) {
  e2CmdWindow* w = OpenWith("2402");
  QtWindowFace& face = FaceOf(w);
  HexCanvasWidget* canvas = face.HexCanvas();
  QApplication::setActiveWindow(face.Window());
  canvas->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), canvas);
  Key(canvas, Qt::Key_Tab);
  EXPECT_TRUE(w->View().InTextColumn());
  EXPECT_EQ(QApplication::focusWidget(), canvas);
  QSet<QString> reached;
  for (int i = 0; i < 30; ++i) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    Key(f, Qt::Key_Tab);
    if (QApplication::focusWidget() == canvas) break;
    reached << QApplication::focusWidget()->objectName();
  }
  for (int id : {kToolChipSearch, kToolFamilyCombo, kToolTypeCombo, kToolNoteField})
    EXPECT_TRUE(reached.contains(QString("tool%1").arg(id))) << id;
  // Back in the view on the digits; Shift+Tab goes back the same way.
  EXPECT_EQ(QApplication::focusWidget(), canvas);
  EXPECT_FALSE(w->View().InTextColumn());
  Key(canvas, Qt::Key_Tab);
  Key(canvas, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(w->View().InTextColumn());
  EXPECT_EQ(QApplication::focusWidget(), canvas);
  Key(canvas, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), canvas);
}

TEST_F(QtHexEditTest, SelectionCopyPasteAndCut) {
  e2CmdWindow* w = OpenWith("2402");
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  HexView& view = w->View();

  for (int i = 0; i < 3; ++i) Key(canvas, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0, 3));
  EXPECT_TRUE(canvas->MarksAt(0, 11) & kMarkSelected);
  EXPECT_TRUE(canvas->MarksAt(0, 12) & kMarkSelected);  // the blank between selected bytes
  EXPECT_FALSE(canvas->MarksAt(0, 19) & kMarkSelected);
  Trigger(w, kMenuCopy);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), "00 01 02");
  EXPECT_EQ(mime->data("application/octet-stream"), QByteArray("\x00\x01\x02", 3));

  Mouse(canvas, QEvent::MouseButtonPress, 1, 10);  // byte 16
  Trigger(w, kMenuPaste);
  EXPECT_EQ(Bytes(w, 16, 4), (std::vector<uint8_t>{0, 1, 2, 19}));

  // A drag selects from the pressed byte to the one under the pointer.
  Mouse(canvas, QEvent::MouseButtonPress, 2, 22);   // byte 36
  Mouse(canvas, QEvent::MouseMove, 2, 28);          // byte 38
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(36, 39));
  Trigger(w, kMenuCut);
  EXPECT_EQ(Bytes(w, 35, 5), (std::vector<uint8_t>{35, 0xFF, 0xFF, 0xFF, 39}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "24 25 26");

  // Hex text from another program; text that is no hex changes nothing.
  QGuiApplication::clipboard()->setText("de,AD 0x01");
  Mouse(canvas, QEvent::MouseButtonPress, 3, 10);  // byte 48
  Trigger(w, kMenuPaste);
  EXPECT_EQ(Bytes(w, 48, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0x01, 51}));
  QGuiApplication::clipboard()->setText("hello");
  Mouse(canvas, QEvent::MouseButtonPress, 4, 10);
  Trigger(w, kMenuPaste);
  EXPECT_EQ(Bytes(w, 64, 1), std::vector<uint8_t>{64});
  EXPECT_EQ(watcher.seen.back().title, "Notice");
  // In the text column the same text goes in as characters.
  Key(canvas, Qt::Key_Tab);
  Trigger(w, kMenuPaste);
  EXPECT_EQ(Bytes(w, 64, 5), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));

  // Every paste and the cut undo one at a time, newest first.
  for (int i = 0; i < 4; ++i) Trigger(w, kMenuUndo);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(Bytes(w, i, 1)[0], i) << i;

  Trigger(w, kMenuSelectAll);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0, 256));
}

TEST_F(QtHexEditTest, FindBytesOrTextAndGoToAnAddress) {
  e2CmdWindow* w = OpenWith("24256", false);  // finding needs no editing
  HexView& view = w->View();

  AnswerText(kFindField, "41 42");
  Trigger(w, kMenuFind);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0x41, 0x43));
  Trigger(w, kMenuFindNext);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0x141, 0x143));
  AnswerText(kFindField, "AB", "&Text");
  Trigger(w, kMenuFind);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0x241, 0x243));
  const QString line = FaceOf(w).HexCanvas()->RowText(0x24 - view.GetFirstLine());
  EXPECT_TRUE(line.startsWith("  000240)")) << line.toStdString();

  const size_t before = watcher.seen.size();
  AnswerText(kFindField, "41 43", "&Hex bytes");
  Trigger(w, kMenuFind);
  ASSERT_EQ(watcher.seen.size(), before + 2);
  EXPECT_EQ(watcher.seen.back().text, "\"41 43\" not found");
  AnswerText(kFindField, "4", "&Hex bytes");
  Trigger(w, kMenuFind);
  EXPECT_TRUE(watcher.seen.back().text.contains("odd number")) << watcher.seen.back().text.toStdString();

  AnswerText(kGoToField, "1F0");
  Trigger(w, kMenuGoTo);
  EXPECT_EQ(view.GetCursorByte(), 0x1F0);
  AnswerText(kGoToField, "0x7fff");
  Trigger(w, kMenuGoTo);
  EXPECT_EQ(view.GetCursorByte(), 0x7FFF);
  EXPECT_EQ(view.GetFirstLine(), 2048 - FaceOf(w).HexCanvas()->Rows() + 1);
  AnswerText(kGoToField, "8000");
  Trigger(w, kMenuGoTo);
  EXPECT_TRUE(watcher.seen.back().text.contains("beyond")) << watcher.seen.back().text.toStdString();
  EXPECT_EQ(view.GetCursorByte(), 0x7FFF);
}

// Go to Address opens with the old address selected and focused: typing
// replaces it.
TEST_F(QtHexEditTest, GoToAddressTypingReplacesTheOldAddress) {
  e2CmdWindow* w = OpenWith("24256", false);
  w->View().GoTo(0x150);
  QString selected, shown;
  watcher.Queue([&](QWidget* d) {
    auto* e = d->findChild<QLineEdit*>(QString("control%1").arg(kGoToField));
    ASSERT_NE(e, nullptr);
    shown = e->text();
    selected = e->selectedText();
    EXPECT_EQ(d->focusWidget(), e);
    Type(e, "1000");
    DialogWatcher::Click(d, kOkId);
  });
  Trigger(w, kMenuGoTo);
  EXPECT_EQ(shown, "150");
  EXPECT_EQ(selected, "150");
  EXPECT_EQ(w->View().GetCursorByte(), 0x1000);
}

class QtHexEditSimTest : public QtHexEditTest {
 protected:
  QtHexEditSimTest() : chipFile("/tmp/korvane-hexedit-chip-" + std::to_string(getpid()) + ".txt") {
    extraSettings = "InterfaceType=SerixAPI\nCOM1Device=sim\nCOM2Device=sim\nCOM3Device=sim\nCOM4Device=sim\nSimChip=24C02\nI2CBusSpeed=TURBO\n"
                    "SimChipFile=" + chipFile + "\n";
  }
  ~QtHexEditSimTest() override { std::filesystem::remove(chipFile); }
  std::string chipFile;
};

TEST_F(QtHexEditSimTest, UndoAndRedoCoverFillLoadAndRead) {
  e2CmdWindow* w = OpenWith("2402");
  e2AppWinInfo* doc = w->GetDocument();
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  const std::vector<uint8_t> pattern = Bytes(w, 0, 256);

  // Fill 0x10..0x1F with 0.
  watcher.Queue([](QWidget* d) {
    DialogWatcher::Type(d, 1005, "0x10");
    DialogWatcher::Type(d, 1006, "0x1F");
    DialogWatcher::Type(d, 1007, "0");
    DialogWatcher::Click(d, kOkId);
  });
  // The range holds data: Yes to overwriting it.
  watcher.Queue([](QWidget* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  });
  Trigger(w, kMenuFillBuffer);
  ASSERT_EQ(Bytes(w, 16, 16), std::vector<uint8_t>(16, 0));
  EXPECT_TRUE(canvas->MarksAt(1, 10) & kMarkChanged);
  const std::vector<uint8_t> filled = Bytes(w, 0, 256);

  // Load an Intel HEX file over it.
  const std::string path = dir + "/four.hex";
  std::ofstream(path) << ":0400000001020304F2\n:00000001FF\n";
  // "Save it before opening?" No; then the file.
  watcher.Queue([](QWidget* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
  });
  watcher.Queue([path](QWidget* d) {
    auto* f = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(f, nullptr);
    auto* name = f->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));  // typed by the user
    static_cast<QDialog*>(f)->accept();
  });
  Trigger(w, kMenuOpen);
  ASSERT_EQ(Bytes(w, 0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  const std::vector<uint8_t> loaded = Bytes(w, 0, 256);
  // A load makes the image the file's again: nothing is marked.
  EXPECT_FALSE(canvas->MarksAt(1, 10) & kMarkChanged);

  // Read the simulated chip, which is erased.
  Trigger(w, kMenuReadAll);
  ASSERT_EQ(Bytes(w, 0, 256), std::vector<uint8_t>(256, 0xFF)) << watcher.seen.back().text.toStdString();

  Trigger(w, kMenuUndo);
  EXPECT_EQ(Bytes(w, 0, 256), loaded);
  Trigger(w, kMenuUndo);
  EXPECT_EQ(Bytes(w, 0, 256), filled);
  Trigger(w, kMenuUndo);
  EXPECT_EQ(Bytes(w, 0, 256), pattern);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(FaceOf(w).MenuAction(kMenuUndo)->isEnabled());
  Trigger(w, kMenuRedo);
  Trigger(w, kMenuRedo);
  EXPECT_EQ(Bytes(w, 0, 256), loaded);
  Trigger(w, kMenuRedo);
  EXPECT_EQ(Bytes(w, 0, 256), std::vector<uint8_t>(256, 0xFF));
  EXPECT_EQ(doc->GetCrc(), [&] {
    e2AppWinInfo copy(nullptr, nullptr);
    copy.SetDeviceType(doc->GetDeviceFamily(), doc->GetDeviceSubtype());
    std::copy(doc->GetBufPtr(), doc->GetBufPtr() + doc->GetBufSize(), copy.GetBufPtr());
    copy.UpdateCrc();
    return copy.GetCrc();
  }());

  // Redone up to what was read: nothing is changed, nothing is to save.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(canvas->MarksAt(0, 10) & kMarkChanged);
  EXPECT_FALSE(FaceOf(w).StatusLabel(kStatusSize)->text().contains('*'));
  // One step back, the bytes that differ from it are marked until the image is saved.
  Trigger(w, kMenuUndo);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(canvas->MarksAt(0, 10) & kMarkChanged);
  EXPECT_TRUE(FaceOf(w).StatusLabel(kStatusSize)->text().contains('*'));
  w->GetDocument()->SetImageFileName(path.c_str());
  Trigger(w, kMenuSave);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(canvas->MarksAt(0, 10) & kMarkChanged);
}

TEST_F(QtHexEditTest, FollowsADarkPaletteWithAFixedPitchFont) {
  e2CmdWindow* w = OpenWith("AT90S8515", false);
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  EXPECT_TRUE(QFontInfo(canvas->CellFont()).fixedPitch()) << QFontInfo(canvas->CellFont()).family().toStdString();

  QPalette dark = canvas->palette();
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(220, 220, 220));
  canvas->setPalette(dark);
  for (TextAttr a : {TextAttr::Address, TextAttr::ProgBytes, TextAttr::DataBytes, TextAttr::Text})
    EXPECT_GT(canvas->Colour(static_cast<int>(a)).lightness(), 128) << static_cast<int>(a);
  const QImage shot = canvas->viewport()->grab().toImage();
  const QColor corner = shot.pixelColor(shot.width() - 2, shot.height() - 2);
  EXPECT_LT(corner.lightness(), 64);
}

TEST_F(QtHexEditTest, DataMemoryBoundaryIsMarked) {
  e2CmdWindow* w = OpenWith("AT90S8515", false);  // data memory from 0x2000
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  EXPECT_EQ(canvas->BoundaryRow(), -1);
  w->View().SetFirstLine(0x2000 / 16 - 2);
  w->DrawHexView();
  EXPECT_EQ(canvas->BoundaryRow(), 2);
  EXPECT_TRUE(canvas->RowText(2).startsWith("  002000)"));
}

TEST_F(QtHexEditTest, NarrowWindowScrollsSideways) {
  e2CmdWindow* w = OpenWith("2402", false);
  HexCanvasWidget* canvas = FaceOf(w).HexCanvas();
  QScrollBar* bar = canvas->horizontalScrollBar();
  EXPECT_EQ(bar->maximum(), 0);
  FaceOf(w).Window()->resize(300, 400);
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // A press on the last character lands on byte 15 in the text column.
  Mouse(canvas, QEvent::MouseButtonPress, 0, 78);
  EXPECT_EQ(w->View().GetCursorByte(), 15);
  EXPECT_TRUE(w->View().InTextColumn());
}

}  // namespace
