// The GUI layer as the core sees it: abstract services that the Qt backend
// and the headless backend both supply. No toolkit header may appear here.
#pragma once

#include <string>

enum class YesNoReply { Yes, No, Cancel };
enum class RetryReply { Abort = 0, Retry = 1, Ignore = 2 };

class GuiBackend {
 public:
  virtual ~GuiBackend() = default;

  // Runs the handlers of pending window events (abort clicks, close requests).
  virtual void ProcessPendingEvents() = 0;

  virtual void Notice(const std::string& title, const std::string& text) = 0;
  virtual YesNoReply YesNo(const std::string& text, bool withCancel) = 0;
  // The "Alert" dialog with Abort, Retry and Ignore.
  virtual RetryReply Retry(const std::string& text) = 0;
};
