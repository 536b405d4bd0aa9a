// Construction of the application's interface objects and the extra
// step each type needs when it becomes the current interface.
#pragma once

#include <array>
#include <memory>

#include "boards/businterface.h"

// Slot i holds the object of interface type id i + 1 (types 3/4, 5/6 and 7/8
// are separate objects of the same board class: port API and direct I/O).
void CreateInterfaces(std::array<std::unique_ptr<BusInterface>, kInterfaceTerminator - 1>& slots);

// Access mode and closing for the parallel boards; JDM command delay.
void PrepareSelectedInterface(BusInterface* iface, int type, int jdmCommandDelay);
