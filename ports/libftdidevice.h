// The FTDI seam on libftdi1. Null when the build has no libftdi1.
#pragma once

#include <memory>

#include "ports/ftdidevice.h"

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice();
