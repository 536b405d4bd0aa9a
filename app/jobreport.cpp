#include "app/jobreport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string Indented(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    text.insert(at + 1, "  ");
  return text;
}

}  // namespace

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

Reporter::Reporter(bool json) : json(json), bar(!json && isatty(STDERR_FILENO)) {}

void Reporter::Message(const std::string& text) {
  EndBar();
  if (json)
    std::printf("{\"type\":\"message\",\"text\":%s}\n", JsonText(text).c_str());
  else
    std::fprintf(stderr, "korvane: %s\n", Indented(text).c_str());
  std::fflush(json ? stdout : stderr);
}

void Reporter::Done(const std::string& text) {
  EndBar();
  if (json)
    std::printf("{\"type\":\"step\",\"text\":%s}\n", JsonText(text).c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(json ? stdout : stderr);
}

void Reporter::Result(int code, const std::string& text, bool unsaid) {
  EndBar();
  if (json) {
    std::printf("{\"type\":\"result\",\"code\":%d,\"text\":%s}\n", code, JsonText(text).c_str());
    std::fflush(stdout);
  } else if (code != 0 && unsaid) {
    std::fprintf(stderr, "korvane: %s\n", Indented(text).c_str());
  }
}

void Reporter::BeginProgress(const std::string& label, long bytes) {
  EndBar();
  progressLabel = label;
  progressBytes = bytes;
  lastPercent = -1;
  started = std::chrono::steady_clock::now();
}

void Reporter::Progress(int percent) {
  if (progressLabel.empty() || percent == lastPercent) return;
  lastPercent = percent;
  if (json) {
    std::printf("{\"type\":\"progress\",\"operation\":%s,\"percent\":%d}\n", JsonText(progressLabel).c_str(),
                percent);
    std::fflush(stdout);
    return;
  }
  if (!bar) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int filled = std::clamp(percent, 0, 100) * 30 / 100;
  std::string text = "\r" + progressLabel + " [" + std::string(filled, '#') + std::string(30 - filled, '.') + "] ";
  char tail[96];
  if (percent > 0 && seconds > 0.05) {
    const double rate = progressBytes * (percent / 100.0) / seconds;
    const double left = seconds * (100 - percent) / percent;
    std::snprintf(tail, sizeof tail, "%3d%%  %.1f KiB/s  %.0f s left ", percent, rate / 1024, left);
  } else {
    std::snprintf(tail, sizeof tail, "%3d%% ", percent);
  }
  std::fprintf(stderr, "%s%s", text.c_str(), tail);
  std::fflush(stderr);
  barShown = true;
}

void Reporter::EndProgress() {
  EndBar();
  progressLabel.clear();
}

void Reporter::EndBar() {
  if (barShown) std::fputc('\n', stderr);
  barShown = false;
}

RetryReply JobGui::Retry(const std::string& text) {
  out.Message(text);
  return RetryReply::Abort;
}

RetryReply JobObserver::AskRetry(const std::string& text) {
  out.Message(text);
  return RetryReply::Abort;
}

void JobObserver::ShowProgress(const char* text) {
  std::string label = text ? text : "";
  while (!label.empty() && label.back() == '.') label.pop_back();
  out.BeginProgress(label, doc.GetSize());
  showing = true;
}

void JobObserver::CloseProgress() {
  out.EndProgress();
  showing = false;
}

void JobObserver::WindowCommand(int id, int value) {
  if (id == kCmdProgress) out.Progress(value);
}
