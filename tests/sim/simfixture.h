// An application whose settings live in a temporary folder, with COM1 and
// LPT1 on the simulated programmer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/e2app.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "tests/harness/simrun.h"
#include "ui/headless/headlessgui.h"

class SimFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty()) << "no temporary folder";
    app.SetFileName(dir + "/k.ini");
    app.SetAutoDetectPorts(false);
    app.SetCOMDevice(1, "sim");
    app.SetLPTDevice(1, "sim");
    app.SetSimChipFile(dir + "/chip.dat");
    app.SetSimTraceFile("");
  }
  void TearDown() override {
    for (int t = 1; t <= 9; ++t) app.GetInterfaceObject(t)->ClosePort();
    SharedLpt().Close();
    SharedLptIO().Close();
    app.SetSimTraceFile("");
  }

  harness::TempDir temp{"sim"};
  const std::string dir = temp.path;
  HeadlessGui gui;
  e2App app{&gui};
};
