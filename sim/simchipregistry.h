// Chip models by part name.
//
// How a model registers: its file (sim/chip<name>.cpp) defines
//
//   void RegisterMyChips(SimChipRegistry& r) {
//     r.Add({"24C02", "24C04"}, [](const SimChipContext& c) { return std::make_unique<...>(c, ...); });
//   }
//
// and sim/simchipmodels.cpp lists RegisterMyChips in its table, one line per
// model file. A table rather than static constructors: the core is a static
// library, and the linker drops an object file nothing refers to, so a
// self-registering model would silently vanish from the program.
//
// Part names compare ignoring case; the SimChip setting names the part.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/simchip.h"

using SimChipFactory = std::function<std::unique_ptr<SimChip>(const SimChipContext&)>;

class SimChipRegistry {
 public:
  // The program's registry, filled from the model table on first use.
  static SimChipRegistry& Instance();

  // A later registration of the same name replaces the earlier one.
  void Add(std::initializer_list<const char*> partNames, const SimChipFactory& factory);
  void Add(const std::string& partName, const SimChipFactory& factory);
  bool Has(const std::string& partName) const;
  // Null for a name without a model.
  std::unique_ptr<SimChip> Make(const std::string& partName, const SimClock& clock,
                                const std::string& chipFile = {}) const;
  std::vector<std::string> Names() const;   // as registered, in order

 private:
  struct Entry {
    std::string name;
    SimChipFactory factory;
  };
  const Entry* Find(const std::string& partName) const;
  std::vector<Entry> entries;
};

// The model table (sim/simchipmodels.cpp).
void RegisterAllSimChips(SimChipRegistry& registry);
