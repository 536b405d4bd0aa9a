// A QDialog built from a DialogModel's control table. Frames become group
// boxes; placement hints (right of, below) become grid cells; the dialog's
// own buttons sit in a row at the bottom. Every user change goes into the
// model first, then to its event handler, and the widgets follow the model.
#pragma once

#include <QDialog>
#include <map>

#include "gui/gui.h"

class QGridLayout;
class QHBoxLayout;

// The width a window needs for its title as the title bar shows it
// ("Notice — Korvane"); a narrower one has its title cut ("Noti…ane").
int TitleRoom(const QWidget& window);

class ModelDialog : public QDialog {
  Q_OBJECT
 public:
  ModelDialog(DialogModel& model, QWidget* parent);

  // Runs modally; the id of the control that closed it, kCancelId for the close box.
  int Run();
  // The widget of a control id (tests press buttons and tick boxes through it).
  QWidget* Control(int id) const;

 private:
  struct Cell {
    int row = 0;
    int column = 0;
  };
  struct Container {
    QGridLayout* grid = nullptr;
    int nextRow = 0;
    std::map<int, Cell> cells;
  };

  void Build();
  QWidget* MakeWidget(DialogControl& c);
  void Place(DialogControl& c, QWidget* w);
  void Changed(int id, int value);
  void Pressed(int id);
  void SyncFromModel();

  DialogModel& model;
  std::map<int, QWidget*> widgets;
  std::map<int, Container> containers;  // 0 is the dialog itself
  QHBoxLayout* buttonRow = nullptr;
  bool syncing = false;
};
