// The FTDI seam on libftdi1.
#pragma once

#include <memory>

#include "ports/ftdidevice.h"

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice();

// Requests kept in flight at once by a transfer: enough samples on the way
// to cover a millisecond of USB latency each way at 1 MB/s.
inline constexpr int kLibFtdiReadRequest = 128;    // the FT232R's read FIFO
inline constexpr int kLibFtdiRequestsInFlight = 16;
// Bytes kept on the way ahead of a sample the host waits for (polls): about
// a round trip's worth at the fastest USB latency, short of the FT232R's
// 256-byte write FIFO, so that little is left to run once one answers.
inline constexpr int kLibFtdiLeadBytes = 128;
