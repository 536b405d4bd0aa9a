// The printed hex dump of an image: pages of fixed rows, laid out without any
// printer so that every backend prints the same text.
#pragma once

#include "gui/gui.h"

class e2AppWinInfo;

constexpr int kPrintRowsPerPage = 66;
constexpr int kPrintFirstPageDumpRow = 7;
constexpr int kPrintOtherPageDumpRow = 2;

// Header and information rows, then the dump lines; no pages for an image
// that is not valid (the window says "Nothing to print" first).
PrintJob BuildPrintJob(const e2AppWinInfo& doc);
