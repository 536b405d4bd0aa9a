// Shared pieces of the Qt tests: a temporary settings file, a watcher that
// answers modal dialogs as a user would, and a fixture with the Qt backend,
// the application and its windows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/e2app.h"
#include "ui/e2cmdwindow.h"
#include "ui/qt/qtbackend.h"
#include "ui/qt/qtwindow.h"

// Answers whatever modal dialog comes up: the next queued answer, or the
// dialog's way out (Escape) when none is queued. Every title and text seen
// is recorded.
class DialogWatcher : public QObject {
 public:
  using Answer = std::function<void(QWidget*)>;
  DialogWatcher() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { Poll(); });
    timer.start();
  }
  void Queue(Answer a) { answers.push_back(std::move(a)); }
  struct Seen {
    QString title, text;
  };
  std::vector<Seen> seen;

  // Helpers for answers.
  static void Type(QWidget* dialog, int controlId, const QString& text) {
    auto* e = dialog->findChild<QLineEdit*>(QString("control%1").arg(controlId));
    ASSERT_NE(e, nullptr) << controlId;
    e->selectAll();
    e->setFocus();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(e, &press);
    }
    if (text.isEmpty()) {
      QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
      QApplication::sendEvent(e, &del);
    }
  }
  static void Click(QWidget* dialog, int controlId) {
    auto* b = dialog->findChild<QAbstractButton*>(QString("control%1").arg(controlId));
    ASSERT_NE(b, nullptr) << controlId;
    b->click();
  }

 private:
  // Qt does not fire a timer again while its slot runs, so an answer that
  // opens a dialog of its own (Probe's notice) runs from a separate timer.
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    for (const QPointer<QWidget>& h : handled)
      if (h == w) {
        // A dialog that nobody closes would hang the test: close it.
        if (++stuckPolls > 1000) {
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject(); else w->close();
        }
        return;
      }
    stuckPolls = 0;
    handled.erase(std::remove_if(handled.begin(), handled.end(),
                                 [](const QPointer<QWidget>& p) { return p.isNull(); }),
                  handled.end());
    handled.push_back(w);
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
    seen.push_back({w->windowTitle(), text});
    Answer a;
    if (!answers.empty()) {
      a = std::move(answers.front());
      answers.pop_front();
    } else {
      a = [](QWidget* d) {
        if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
      };
    }
    QPointer<QWidget> target(w);
    QTimer::singleShot(0, this, [a, target] {
      if (target) a(target);
    });
  }
  QTimer timer;
  std::deque<Answer> answers;
  std::vector<QPointer<QWidget>> handled;
  int stuckPolls = 0;
};

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    settingsFile = dir + "/korvane.ini";
    {
      std::ofstream out(settingsFile);
      // Calibrated and set up: no start-up notices.
      out << "BogoMipsX1000=1000\nPortNumber=1\n" << extraSettings;
    }
    setenv("KORVANE_SETTINGS", settingsFile.c_str(), 1);
    int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    gui = std::make_unique<QtGui>(argc, argv);
    app = std::make_unique<e2App>(gui.get());
    app->SetFileName(settingsFile);
    app->SetScriptMode(true);  // no About box on the first window
    app->SetPowerUpDelay(1);
  }

  void TearDown() override {
    app.reset();
    gui.reset();
    unsetenv("KORVANE_SETTINGS");
    std::filesystem::remove_all(dir);
  }

  e2CmdWindow* Open() {
    e2CmdWindow* w = app->OpenWindow("", 0, 0);
    QApplication::processEvents();
    return w;
  }
  static QtWindowFace& FaceOf(e2CmdWindow* w) { return static_cast<QtWindowFace&>(w->Face()); }

  std::string extraSettings;
  std::string dir, settingsFile;
  DialogWatcher watcher;
  std::unique_ptr<QtGui> gui;
  std::unique_ptr<e2App> app;
};
