#include "ui/printlayout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "document/e2appwininfo.h"

namespace {

// The whole dump line, as the hex view's three pieces joined.
std::string DumpLine(const e2AppWinInfo& doc, int line) {
  const long offset = static_cast<long>(line) * 16;
  if (offset + 16 > doc.GetBufSize()) return {};
  const uint8_t* p = doc.GetBufPtr() + offset;
  char text[17];
  for (int i = 0; i < 16; ++i) text[i] = std::isprint(p[i]) ? static_cast<char>(p[i]) : '.';
  text[16] = '\0';
  char out[128];
  snprintf(out, sizeof out,
           "  %06lX) %02X %02X %02X %02X %02X %02X %02X %02X - "
           "%02X %02X %02X %02X %02X %02X %02X %02X    %s",
           offset, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
           p[12], p[13], p[14], p[15], text);
  return out;
}

std::string Format(const char* format, const char* text) {
  char out[512];
  snprintf(out, sizeof out, format, text ? text : "");
  return out;
}

}  // namespace

PrintJob BuildPrintJob(const e2AppWinInfo& doc) {
  PrintJob job;
  if (!doc.IsBufferValid()) return job;
  const int size = std::clamp(doc.GetImageSize(), 0, doc.GetBufSize());
  const int lines = (size + 15) / 16;

  int line = 0;
  for (int page = 1; page == 1 || line < lines; ++page) {
    std::vector<std::string> rows;
    char header[64];
    snprintf(header, sizeof header, "Page %d   ---   Korvane by Ruxo", page);
    rows.push_back(header);
    if (page == 1) {
      rows.push_back("");
      rows.push_back(Format("File  : %s", doc.GetImageFileName()));
      rows.push_back(Format("Device: %s", doc.GetDeviceName()));
      rows.push_back(Format("Note  : %s", doc.GetNote()));
      char sizeRow[96];
      snprintf(sizeRow, sizeof sizeRow, "Size  : %ld Bytes    CRC: %04X",
               static_cast<long>(doc.GetSize()), doc.GetCrc());
      rows.push_back(sizeRow);
    }
    const int dumpRow = page == 1 ? kPrintFirstPageDumpRow : kPrintOtherPageDumpRow;
    rows.resize(dumpRow);
    for (int row = dumpRow; row < kPrintRowsPerPage && line < lines; ++row, ++line)
      rows.push_back(DumpLine(doc, line));
    job.pages.push_back(std::move(rows));
  }
  return job;
}
