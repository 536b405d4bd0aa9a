// The FTDI seam on libftdi1.
#pragma once

#include <memory>

#include "ports/ftdidevice.h"

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice();

// Requests kept in flight at once by a transfer: enough samples on the way
// to cover a millisecond of USB latency each way at 1 MB/s.
inline constexpr int kLibFtdiReadRequest = 128;    // the FT232R's read FIFO
inline constexpr int kLibFtdiRequestsInFlight = 16;
// Bytes kept on the way behind a sample the host waits for (a poll's): one
// read FIFO, about a round trip of the fastest USB latency at 1 MB/s, so
// the chip keeps busy until the next request reaches it and little is left
// to run once a poll answers.
inline constexpr int kLibFtdiLeadBytes = 128;
