#include "ui/qt/qtdialog.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/qt/qticons.h"
#include "ui/qt/qtstring.h"

namespace {


// Titles carry the blanks that padded them in a fixed-width layout; a
// proportional layout does not need them.
QString Trimmed(const std::string& s) { return Q(s).trimmed(); }

bool IsDialogButton(const DialogControl& c) {
  return c.parent == 0 && (c.kind == ControlKind::Button || c.kind == ControlKind::OkButton ||
                           c.kind == ControlKind::CancelButton);
}

}  // namespace

int TitleRoom(const QWidget& window) {
  const QString shown =
      window.windowTitle() + QString::fromUtf8(" \u2014 ") + QApplication::applicationDisplayName();
  QFont bold = window.font();
  bold.setBold(true);
  // The title bar's font is often bold and larger; its buttons take room too.
  return QFontMetrics(bold).horizontalAdvance(shown) * 5 / 4 + 150;
}

ModelDialog::ModelDialog(DialogModel& m, QWidget* parent) : QDialog(parent), model(m) {
  setWindowTitle(Q(model.title));
  setObjectName("ModelDialog");
  Build();
  setMinimumWidth(std::max(minimumSizeHint().width(), TitleRoom(*this)));
  SyncFromModel();
  for (const DialogControl& c : model.controls)
    if (auto* e = qobject_cast<QLineEdit*>(Control(c.id)); e && c.selectText) {
      e->setFocus(Qt::OtherFocusReason);
      e->selectAll();
      break;
    }
}

void ModelDialog::Build() {
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  containers[0].grid = grid;
  buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  outer->addLayout(buttonRow);

  for (DialogControl& c : model.controls) {
    QWidget* w = MakeWidget(c);
    if (w == nullptr) continue;
    w->setObjectName(QString("control%1").arg(c.id));
    widgets[c.id] = w;
    if (!c.tip.empty()) w->setToolTip(Q(c.tip));
    if (IsDialogButton(c))
      buttonRow->addWidget(w);
    else
      Place(c, w);
  }
  // Radio buttons of one parent form one exclusive group.
  std::map<int, QButtonGroup*> groups;
  for (const DialogControl& c : model.controls) {
    if (c.kind != ControlKind::RadioButton) continue;
    QButtonGroup*& g = groups[c.parent];
    if (g == nullptr) g = new QButtonGroup(this);
    g->addButton(static_cast<QRadioButton*>(widgets[c.id]));
  }
}

QWidget* ModelDialog::MakeWidget(DialogControl& c) {
  const int id = c.id;
  switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::Spacer:
      return new QLabel(c.isMessage ? Q(model.message) : Trimmed(c.title));
    case ControlKind::MultiLineText: {
      auto* l = new QLabel(Q(c.text.empty() ? c.title : c.text));
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      return l;
    }
    case ControlKind::Icon: {
      auto* l = new QLabel;
      l->setPixmap(KorvaneIcon(c.text.c_str()).pixmap(48, 48));
      return l;
    }
    case ControlKind::Frame: {
      auto* box = new QGroupBox(Trimmed(c.title));
      auto* grid = new QGridLayout(box);
      containers[id].grid = grid;
      return box;
    }
    case ControlKind::TextField:
    case ControlKind::ReadOnlyText: {
      auto* e = new QLineEdit(Q(c.text));
      e->setReadOnly(c.kind == ControlKind::ReadOnlyText);
      if (c.width > 0)
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(c.width + 1, QChar('0'))));
      connect(e, &QLineEdit::textEdited, this, [this, id](const QString& t) {
        if (DialogControl* mc = model.Find(id)) mc->text = t.toStdString();
        Changed(id, 0);
      });
      return e;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(Trimmed(c.title));
      connect(b, &QCheckBox::clicked, this, [this, id](bool on) {
        model.SetValue(id, on ? 1 : 0);
        Changed(id, on ? 1 : 0);
      });
      return b;
    }
    case ControlKind::RadioButton: {
      auto* b = new QRadioButton(Trimmed(c.title));
      connect(b, &QRadioButton::clicked, this, [this, id](bool on) {
        if (!on) return;
        const DialogControl* mc = model.Find(id);
        for (DialogControl& other : model.controls)
          if (other.kind == ControlKind::RadioButton && mc && other.parent == mc->parent)
            other.value = other.id == id ? 1 : 0;
        Changed(id, 1);
      });
      return b;
    }
    case ControlKind::ComboBox: {
      auto* box = new QComboBox;
      for (const std::string& item : c.items) box->addItem(Q(item));
      if (c.editable) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setEditText(Q(c.text));
        box->setToolTip(Q(c.tip));
        if (c.width > 0)
          box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(c.width + 4, QChar('0'))));
        connect(box, &QComboBox::currentTextChanged, this, [this, id](const QString& t) {
          if (syncing) return;
          if (DialogControl* mc = model.Find(id)) mc->text = t.toStdString();
          Changed(id, 0);
        });
        return box;
      }
      connect(box, &QComboBox::activated, this, [this, id](int index) {
        model.SetValue(id, index);
        Changed(id, index);
      });
      return box;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar;
      bar->setRange(0, 100);
      return bar;
    }
    case ControlKind::Button:
    case ControlKind::OkButton:
    case ControlKind::CancelButton: {
      auto* b = new QPushButton(Trimmed(c.title));
      b->setAutoDefault(false);
      if (c.kind == ControlKind::OkButton) b->setDefault(true);
      connect(b, &QPushButton::clicked, this, [this, id] { Pressed(id); });
      return b;
    }
  }
  return nullptr;
}

// Right of a control: its row, the next column. Below a control: the next
// row, its column. Neither: a new row. Hints naming another container are
// ignored.
void ModelDialog::Place(DialogControl& c, QWidget* w) {
  auto it = containers.find(c.parent);
  Container& box = it != containers.end() ? it->second : containers[0];
  auto cellOf = [&](int ref) -> const Cell* {
    auto f = box.cells.find(ref);
    return (ref != 0 && f != box.cells.end()) ? &f->second : nullptr;
  };
  const Cell* right = cellOf(c.rightOf);
  const Cell* below = cellOf(c.below);
  Cell cell;
  cell.row = below ? below->row + 1 : (right ? right->row : box.nextRow);
  cell.column = right ? right->column + 1 : (below ? below->column : 0);
  box.grid->addWidget(w, cell.row, cell.column);
  box.cells[c.id] = cell;
  box.nextRow = std::max(box.nextRow, cell.row + 1);
}

void ModelDialog::Changed(int id, int value) {
  if (syncing) return;
  bool close = false;
  if (model.onEvent) close = model.onEvent(model, id, value);
  SyncFromModel();
  if (close) done(id);
}

void ModelDialog::Pressed(int id) {
  if (syncing) return;
  bool close = true;
  if (model.onEvent) close = model.onEvent(model, id, 0);
  SyncFromModel();
  if (close) done(id);
}

// The widgets follow the model after every event; only what differs is
// touched, so a field being typed in keeps its cursor.
void ModelDialog::SyncFromModel() {
  syncing = true;
  for (const DialogControl& c : model.controls) {
    auto it = widgets.find(c.id);
    if (it == widgets.end()) continue;
    QWidget* w = it->second;
    if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);
    if (w->isHidden() != c.hidden) w->setHidden(c.hidden);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (e->text().toStdString() != c.text) e->setText(Q(c.text));
      const QString mark = c.invalid ? QString("QLineEdit { background: #ffd0d0; }") : QString();
      if (e->styleSheet() != mark) e->setStyleSheet(mark);
      e->setToolTip(c.invalid ? QString("Not a number in range") : Q(c.tip));
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
      if (r->isChecked() != (c.value != 0)) r->setChecked(c.value != 0);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
      if (b->isChecked() != (c.value != 0)) b->setChecked(c.value != 0);
    } else if (auto* box = qobject_cast<QComboBox*>(w); box && c.editable) {
      QStringList items;
      for (const std::string& item : c.items) items << Q(item);
      QStringList shown;
      for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
      if (shown != items) {
        box->clear();
        box->addItems(items);
      }
      if (box->currentText().toStdString() != c.text) box->setEditText(Q(c.text));
      const QString mark = c.invalid ? QString("QComboBox { background: #ffd0d0; }") : QString();
      if (box->styleSheet() != mark) box->setStyleSheet(mark);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      if (box->count() != static_cast<int>(c.items.size())) {
        box->clear();
        for (const std::string& item : c.items) box->addItem(Q(item));
      }
      if (box->currentIndex() != c.value) box->setCurrentIndex(c.value);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
      if (bar->value() != c.value) bar->setValue(c.value);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (c.isMessage && l->text() != Q(model.message)) l->setText(Q(model.message));
      if (c.kind == ControlKind::MultiLineText && !c.text.empty() && l->text() != Q(c.text))
        l->setText(Q(c.text));
    }
  }
  syncing = false;
}

int ModelDialog::Run() {
  const int result = exec();
  return result == QDialog::Rejected ? kCancelId : result;
}

QWidget* ModelDialog::Control(int id) const {
  auto it = widgets.find(id);
  return it == widgets.end() ? nullptr : it->second;
}
