// The parallel port's registers by direct I/O, shared by every parallel board
// of the "I/O" interface types. Passing port 1..4 selects (and claims) that
// port; 0 means the port already selected.
#pragma once

#include "boards/portinterface.h"

class LPTIOInterface : public PortInterface {
 public:
  virtual int OutControlMask(int mask, int operation);

  int ReadStatus(int port = 0);
  int WriteData(int value, int port = 0);
  int WriteControl(int value, int port = 0);
  int WriteDataMask(int mask, int operation);
  int LastData() const { return lastData; }
  int LastControl() const { return lastControl; }
  int CurrentPort() const { return currentPort; }
  void Close();

 private:
  int Select(int port);

  int currentPort = 0;
  int lastControl = 0;
  int lastData = 0;
};

// The program's one direct-I/O parallel port object.
LPTIOInterface& SharedLptIO();
