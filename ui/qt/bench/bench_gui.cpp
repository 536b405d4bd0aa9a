// Prints how long the desktop window takes: painting one full window of the
// hex view (drawing the rows and the paint itself) on a 32 KiB and a 64 MiB
// image, and opening a new window.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "catalogue/catalogue.h"
#include "ui/e2cmdwindow.h"
#include "ui/menutable.h"
#include "ui/qt/qtbackend.h"
#include "ui/qt/qthexcanvas.h"
#include "ui/qt/qtwindow.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("%-44s n=%-4zu median %8.3f ms   mean %8.3f ms   max %8.3f ms\n", what, ms.size(),
              ms[ms.size() / 2], sum / ms.size(), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char pattern[] = "/tmp/korvane-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string settings = dir + "/korvane.ini";
  std::ofstream(settings) << "BogoMipsX1000=1000\nPortNumber=1\n";
  setenv("KORVANE_SETTINGS", settings.c_str(), 1);

  int result = 0;
  {
    QtGui gui(argc, argv);
    e2App app(&gui);
    app.SetFileName(settings);
    app.SetScriptMode(true);  // no About box

    e2CmdWindow* w = app.OpenWindow("", 1000, 800);
    QApplication::processEvents();
    auto& face = static_cast<QtWindowFace&>(w->Face());
    HexCanvasWidget* canvas = face.HexCanvas();
    // The same paints on a small and on the largest image: only the rows shown are drawn.
    for (const char* chip : {"24256", "W25Q512"}) {
      w->SelectDeviceType(DeviceTypeFromMenuName(chip));
      e2AppWinInfo* doc = w->GetDocument();
      for (int i = 0; i < doc->GetImageSize(); ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i * 13);
      doc->SetBufferValid(true);
      const int lines = doc->GetImageSize() / 16;
      std::printf("hex view: %d rows of %dx%d pixel cells, %s image %d bytes\n", canvas->Rows(),
                  canvas->CellSize().width(), canvas->CellSize().height(), chip, doc->GetImageSize());

      std::vector<double> draw, paint, both;
      for (int i = 0; i < 200; ++i) {
        w->View().SetFirstLine(static_cast<int>((i * 7919LL) % (lines - canvas->Rows())));
        auto t0 = Clock::now();
        w->DrawHexView();
        draw.push_back(MsSince(t0));
        auto t1 = Clock::now();
        canvas->viewport()->repaint();
        paint.push_back(MsSince(t1));
        both.push_back(MsSince(t0));
      }
      Report("DrawHexView (rows into the cell grid)", draw);
      Report("paint of the full viewport", paint);
      Report("one full window of the hex view", both);
    }

    std::vector<double> open;
    for (int i = 0; i < 20; ++i) {
      auto t0 = Clock::now();
      e2CmdWindow* extra = app.OpenWindow("", 0, 0);
      QApplication::processEvents();
      open.push_back(MsSince(t0));
      if (extra == nullptr) result = 1;
    }
    Report("open a new window (menus, bars, document)", open);
    app.ExitApplication();
    QApplication::processEvents();
  }
  std::filesystem::remove_all(dir);
  return result;
}
