// The FTDI seam on libftdi1.
#pragma once

#include <memory>

#include "ports/ftdidevice.h"

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice();

// Requests kept in flight at once by a transfer: enough samples on the way
// to cover a millisecond of USB latency each way at 1 MB/s.
inline constexpr int kLibFtdiReadRequest = 128;    // the FT232R's read FIFO
inline constexpr int kLibFtdiRequestsInFlight = 16;
