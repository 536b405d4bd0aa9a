// The Qt 6 desktop backend of the GUI layer. Only this header is seen by the
// program's entry point; it includes no Qt header.
#pragma once

#include <memory>

class GuiBackend;

// Creates the Qt application on the command line (Qt removes its own
// options from argc/argv) and the backend that drives it.
std::unique_ptr<GuiBackend> CreateQtGui(int& argc, char** argv);
