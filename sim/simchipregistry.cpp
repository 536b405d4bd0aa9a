#include "sim/simchipregistry.h"

#include <strings.h>

SimChipRegistry& SimChipRegistry::Instance() {
  static SimChipRegistry* registry = [] {
    auto* r = new SimChipRegistry;
    RegisterAllSimChips(*r);
    return r;
  }();
  return *registry;
}

void SimChipRegistry::Add(std::initializer_list<const char*> partNames, const SimChipFactory& factory) {
  for (const char* name : partNames) Add(std::string(name), factory);
}

void SimChipRegistry::Add(const std::string& partName, const SimChipFactory& factory) {
  for (Entry& e : entries)
    if (strcasecmp(e.name.c_str(), partName.c_str()) == 0) {
      e.factory = factory;
      return;
    }
  entries.push_back({partName, factory});
}

const SimChipRegistry::Entry* SimChipRegistry::Find(const std::string& partName) const {
  for (const Entry& e : entries)
    if (strcasecmp(e.name.c_str(), partName.c_str()) == 0) return &e;
  return nullptr;
}

bool SimChipRegistry::Has(const std::string& partName) const { return Find(partName) != nullptr; }

std::unique_ptr<SimChip> SimChipRegistry::Make(const std::string& partName, const SimClock& clock,
                                               const std::string& chipFile) const {
  const Entry* e = Find(partName);
  if (e == nullptr || !e->factory) return nullptr;
  SimChipContext context{e->name, &clock, chipFile};
  return e->factory(context);
}

std::vector<std::string> SimChipRegistry::Names() const {
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  return names;
}
