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
  const char* file = doc.GetImageFileName();
  if (file && *file) {
    job.title = file;
    const size_t slash = job.title.find_last_of('/');
    if (slash != std::string::npos) job.title = job.title.substr(slash + 1);
  }
  const int size = std::clamp(doc.GetImageSize(), 0, doc.GetBufSize());
  const int lines = (size + 15) / 16;

  // The dump, with a row where data memory begins after the program memory.
  const int split = doc.GetSplit();
  std::vector<std::string> dump;
  for (int line = 0; line < lines; ++line) {
    if (split > 0 && split < size && line * 16 == split) {
      char marker[80];
      snprintf(marker, sizeof marker, "  ---- Data memory (EEPROM) from %06X ----", split);
      dump.push_back(marker);
    }
    dump.push_back(DumpLine(doc, line));
  }

  const int firstRows = kPrintRowsPerPage - kPrintFirstPageDumpRow;
  const int otherRows = kPrintRowsPerPage - kPrintOtherPageDumpRow;
  const int rest = std::max(0, static_cast<int>(dump.size()) - firstRows);
  const int pageCount = 1 + (rest + otherRows - 1) / otherRows;
  size_t next = 0;
  for (int page = 1; page <= pageCount; ++page) {
    std::vector<std::string> rows;
    char header[80];
    snprintf(header, sizeof header, "Page %d of %d   ---   Korvane by Ruxo", page, pageCount);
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
    for (int row = dumpRow; row < kPrintRowsPerPage && next < dump.size(); ++row) rows.push_back(dump[next++]);
    job.pages.push_back(std::move(rows));
  }
  return job;
}
