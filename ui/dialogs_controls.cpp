#include "ui/dialogs_controls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace dlg {

namespace {
DialogControl Make(int id, ControlKind kind, const std::string& title, Place at) {
  DialogControl c;
  c.id = id;
  c.kind = kind;
  c.title = title;
  c.parent = at.parent;
  c.rightOf = at.rightOf;
  c.below = at.below;
  return c;
}
}  // namespace

DialogControl Message(int id) {
  DialogControl c = Make(id, ControlKind::Label, "X", {});
  c.isMessage = true;
  return c;
}

DialogControl Label(int id, const std::string& title, Place at) {
  return Make(id, ControlKind::Label, title, at);
}

DialogControl Frame(int id, const std::string& title, Place at) {
  return Make(id, ControlKind::Frame, title, at);
}

DialogControl Field(int id, const std::string& text, int width, const std::string& tip, Place at) {
  DialogControl c = Make(id, ControlKind::TextField, "", at);
  c.text = text;
  c.width = width;
  c.tip = tip;
  return c;
}

DialogControl ReadOnly(int id, const std::string& text, int width, const std::string& tip,
                       Place at) {
  DialogControl c = Field(id, text, width, tip, at);
  c.kind = ControlKind::ReadOnlyText;
  return c;
}

DialogControl Check(int id, const std::string& title, bool on, const std::string& tip, Place at) {
  DialogControl c = Make(id, ControlKind::CheckBox, title, at);
  c.value = on ? 1 : 0;
  c.tip = tip;
  return c;
}

DialogControl Radio(int id, const std::string& title, bool on, const std::string& tip, Place at) {
  DialogControl c = Check(id, title, on, tip, at);
  c.kind = ControlKind::RadioButton;
  return c;
}

DialogControl Combo(int id, const std::string& title, std::vector<std::string> items, int index,
                    Place at) {
  DialogControl c = Make(id, ControlKind::ComboBox, title, at);
  c.items = std::move(items);
  c.value = index;
  return c;
}

DialogControl EditCombo(int id, const std::string& text, std::vector<std::string> items,
                        const std::string& tip, Place at) {
  DialogControl c = Make(id, ControlKind::ComboBox, "", at);
  c.items = std::move(items);
  c.text = text;
  c.tip = tip;
  c.editable = true;
  c.width = 18;
  return c;
}

DialogControl Button(int id, const std::string& title, const std::string& tip, Place at) {
  DialogControl c = Make(id, ControlKind::Button, title, at);
  c.tip = tip;
  return c;
}

DialogControl Spacer(int id, Place at) { return Make(id, ControlKind::Spacer, "  ", at); }

DialogControl Cancel() { return Make(kCancelId, ControlKind::CancelButton, " &Cancel ", {}); }

DialogControl Ok() { return Make(kOkId, ControlKind::OkButton, " &OK ", {}); }

long ParseAuto(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

bool ParseNumber(const std::string& text, long min, long max, long& value) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  const std::string t = text.substr(first, last - first + 1);
  if (t[0] == '-' || t[0] == '+') return false;  // addresses, sizes and bytes have no sign
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 0);
  if (errno == ERANGE || end == t.c_str() || *end != '\0') return false;
  if (v < min || v > max) return false;
  value = v;
  return true;
}

bool CheckNumberFields(DialogModel& m, std::initializer_list<NumberField> fields) {
  bool good = true;
  for (const NumberField& f : fields) {
    DialogControl* c = m.Find(f.id);
    if (c == nullptr) continue;
    long v = 0;
    c->invalid = !ParseNumber(c->text, f.min, f.max, v);
    good = good && !c->invalid;
  }
  return good;
}

std::string Printf(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

void SetRadio(DialogModel& m, int id) {
  const DialogControl* on = m.Find(id);
  if (on == nullptr) return;
  const int parent = on->parent;
  for (DialogControl& c : m.controls)
    if (c.kind == ControlKind::RadioButton && c.parent == parent) c.value = c.id == id ? 1 : 0;
}

}  // namespace dlg
