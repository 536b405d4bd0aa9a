#include "gui/gui.h"

DialogControl* DialogModel::Find(int id) {
  for (auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

const DialogControl* DialogModel::Find(int id) const {
  for (const auto& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

int DialogModel::Value(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->value : 0;
}

std::string DialogModel::Text(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->text : std::string();
}

void DialogModel::SetValue(int id, int value) {
  if (DialogControl* c = Find(id)) c->value = value;
}

void DialogModel::SetText(int id, const std::string& text) {
  if (DialogControl* c = Find(id)) c->text = text;
}

void DialogModel::SetEnabled(int id, bool enabled) {
  if (DialogControl* c = Find(id)) c->enabled = enabled;
}
