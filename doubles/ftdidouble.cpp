#include "doubles/ftdidouble.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "sim/simclock.h"
#include "sim/simftdiwiring.h"

namespace ftdidouble {
namespace {

constexpr int kWriteFifo = 256;
constexpr int kReadFifo = 128;
constexpr int64_t kRing = 1 << 16;   // bytes whose times are kept
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kTimeoutNs = 1000000000;   // what a request that cannot finish waits

// The time the chip models read: the time of the byte being clocked.
class ChipClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  SimTime now = 1;
};

struct ReadRequest {
  uint8_t* buf = nullptr;
  int want = 0, got = 0;
  int64_t submit = 0, last = 0;
};

struct WriteRequest {
  int64_t submit = 0;
  int64_t lastIndex = -1;   // the global index of its last byte
  int size = 0;
};

struct Pending {
  bool read = false;
  std::shared_ptr<ReadRequest> r;
  WriteRequest w;
};

struct Handle {
  bool open = false;
  bool bitbang = false;
  std::string error;
};

class Model {
 public:
  Config config;
  Counts counts;
  bool keepTrace = false;
  std::vector<Clocked> trace;
  int64_t offset = 0;
  ftdi_context* owner = nullptr;
  std::map<ftdi_context*, Handle> handles;
  std::map<ftdi_transfer_control*, Pending> transfers;
  ChipClock chipClock;
  std::unique_ptr<SimFtdiWiring> wiring;
  int64_t periodPs = 0, carry = 0;
  int64_t chipNext = 0, stallRelease = 0;
  int64_t clocked = 0;
  struct Byte {
    uint8_t v;
    int64_t arrival;
  };
  std::deque<Byte> unclocked;
  std::vector<int64_t> consumed = std::vector<int64_t>(kRing);   // clock time of recent bytes, by index
  std::vector<int64_t> entered = std::vector<int64_t>(kRing);    // when they entered the write FIFO
  struct Sample {
    uint8_t v;
    int64_t t;
  };
  std::deque<Sample> readFifo;                    // samples no request has taken
  std::deque<std::shared_ptr<ReadRequest>> reads; // async reads with room, in order
  int64_t lastReadDone = 0, lastWriteDone = 0;

  bool hostTime = true;
  int64_t Clock() const { return (hostTime ? SimClock::Monotonic() : 0) + offset; }
  void WaitUntil(int64_t t) {
    const int64_t now = Clock();
    if (t > now) offset += t - now;
  }
  int64_t Half() const { return config.transferNs / 2; }

  bool Gone() const { return config.plug != Plug::kPresent; }
  // One bulk transfer more: false once the device is gone.
  bool Bulk(bool read) {
    (read ? counts.reads : counts.writes)++;
    if (Gone()) return false;
    if (config.transfersLeft == 0) {
      config.plug = Plug::kAbsent;
      return false;
    }
    if (config.transfersLeft > 0) --config.transfersLeft;
    return true;
  }
  bool Control() {
    ++counts.controls;
    WaitUntil(Clock() + config.transferNs);
    return !Gone();
  }

  void Deliver(uint8_t v, int64_t t) {
    while (!reads.empty() && reads.front()->got >= reads.front()->want) reads.pop_front();
    if (!reads.empty()) {
      ReadRequest& r = *reads.front();
      r.buf[r.got++] = v;
      r.last = std::max(t, r.submit);
      return;
    }
    readFifo.push_back({v, t});
  }

  bool RoomForSample() {
    while (!reads.empty() && reads.front()->got >= reads.front()->want) reads.pop_front();
    return readFifo.size() < static_cast<size_t>(kReadFifo) || !reads.empty();
  }

  int64_t EntryOf(int64_t index, int64_t arrival) const {
    if (index < kWriteFifo) return arrival;
    return std::max(arrival, consumed[(index - kWriteFifo) % kRing]);
  }

  // Clocks every byte the FIFOs let through.
  void Run() {
    while (!unclocked.empty() && wiring && periodPs > 0) {
      if (!RoomForSample()) break;   // read FIFO full: the chip waits for a request
      const Byte b = unclocked.front();
      const int64_t entry = EntryOf(clocked, b.arrival);
      const int64_t t = std::max({chipNext, entry, stallRelease});
      chipClock.now = std::max(chipClock.now, t);
      const uint8_t sample = wiring->Clock(b.v, t);
      consumed[clocked % kRing] = t;
      entered[clocked % kRing] = entry;
      ++clocked;
      ++counts.bytes;
      if (keepTrace) trace.push_back({b.v, t});
      unclocked.pop_front();
      carry += periodPs;
      chipNext = t + carry / 1000;
      carry %= 1000;
      Deliver(sample, t);
    }
  }

  // When the write FIFO took byte `index`, kNever if it cannot.
  int64_t Entered(int64_t index) const {
    if (index < clocked) return entered[index % kRing];
    if (index >= kWriteFifo && index - kWriteFifo >= clocked) return kNever;
    return EntryOf(index, unclocked[static_cast<size_t>(index - clocked)].arrival);
  }

  void Submit(const uint8_t* data, int n, int64_t at, WriteRequest* w) {
    w->submit = at;
    w->size = n;
    for (int i = 0; i < n; ++i) unclocked.push_back({data[i], at + Half()});
    w->lastIndex = clocked + static_cast<int64_t>(unclocked.size()) - 1;
    Run();
  }

  // When a write completes, kNever if its bytes cannot all enter.
  int64_t WriteDone(const WriteRequest& w) {
    Run();
    const int64_t e = w.size > 0 ? Entered(w.lastIndex) : w.submit;
    if (e == kNever) return kNever;
    int64_t done = std::max(w.submit + config.transferNs, e + Half());
    done = std::max(done, lastWriteDone);
    lastWriteDone = done;
    return done;
  }

  void TakeInto(ReadRequest& r, int64_t until) {
    bool wasFull = readFifo.size() >= static_cast<size_t>(kReadFifo);
    while (r.got < r.want && !readFifo.empty() && readFifo.front().t <= until) {
      r.buf[r.got++] = readFifo.front().v;
      r.last = std::max(readFifo.front().t, r.submit);
      readFifo.pop_front();
    }
    if (wasFull && readFifo.size() < static_cast<size_t>(kReadFifo)) stallRelease = std::max(stallRelease, r.submit);
  }

  void OpenChip() {
    wiring = std::make_unique<SimFtdiWiring>(config.wiring);
    chipClock.now = std::max(chipClock.now, Clock());
    chipNext = chipClock.now;
    if (wiring->Attach(chipClock) != 0) wiring.reset();
    periodPs = 0;
    unclocked.clear();
    readFifo.clear();
    reads.clear();
  }
  void CloseChip() {
    if (wiring) wiring->Detach(std::max(chipClock.now, Clock()));
    wiring.reset();
    unclocked.clear();
    readFifo.clear();
    reads.clear();
    owner = nullptr;
  }
  int64_t PinTime() {
    chipClock.now = std::max({chipClock.now, Clock() + Half()});
    return chipClock.now;
  }
};

Model& M() {
  static Model* m = new Model;
  return *m;
}

Handle& H(ftdi_context* ctx) { return M().handles[ctx]; }

int Fail(ftdi_context* ctx, int code, const char* text) {
  H(ctx).error = text;
  return code;
}

bool Usable(ftdi_context* ctx) { return ctx && M().owner == ctx && H(ctx).open; }

// libftdi's divisor, in eighths of 3 MHz, for a baud rate; the baud it gives.
int64_t DivisorEighths(int64_t baud, int64_t* best) {
  if (baud >= 3000000) return *best = 3000000, 8;
  if (baud >= 2000000) return *best = 2000000, 12;
  if (baud >= 1500000) return *best = 1500000, 16;
  int64_t d = 48000000 / baud;
  d = d & 1 ? d / 2 + 1 : d / 2;
  if (d > 0x20000) d = 0x1FFFF;
  int64_t b = 48000000 / d;
  *best = b & 1 ? b / 2 + 1 : b / 2;
  return d;
}

}  // namespace

Config& Settings() { return M().config; }
Counts& Stats() { return M().counts; }
void Reset() {
  Model& m = M();
  m.CloseChip();
  for (auto& [ctx, h] : m.handles) h.open = false;
  m.config = Config{};
  CountHostTime(true);
  m.counts = Counts{};
  m.trace.clear();
  m.keepTrace = false;
}
int64_t Now() { return M().Clock(); }
void Pass(int64_t ns) {
  if (ns > 0) M().offset += ns;
}
void CountHostTime(bool on) {
  Model& m = M();
  // The clock never runs back, whichever time it counts next.
  const int64_t now = std::max(m.Clock(), m.chipClock.now);
  m.hostTime = on;
  m.offset = now - (on ? SimClock::Monotonic() : 0);
}
int64_t BytePeriodPs() { return M().periodPs; }
void KeepTrace(bool on) { M().keepTrace = on; }
const std::vector<Clocked>& Trace() { return M().trace; }

}  // namespace ftdidouble

using ftdidouble::M;
using ftdidouble::Plug;

extern "C" {

// The context is left as the caller allocated it: a program built against
// another libftdi version has a context of another size.
int ftdi_init(struct ftdi_context* ftdi) {
  if (!ftdi) return -1;
  ftdidouble::H(ftdi) = ftdidouble::Handle{};
  return 0;
}

struct ftdi_context* ftdi_new(void) {
  auto* ctx = static_cast<ftdi_context*>(calloc(1, sizeof(ftdi_context)));
  if (ctx) ftdi_init(ctx);
  return ctx;
}

int ftdi_usb_close(struct ftdi_context* ftdi) {
  if (!ftdi) return -3;
  if (M().owner == ftdi) M().CloseChip();
  ftdidouble::H(ftdi).open = false;
  return 0;
}

void ftdi_deinit(struct ftdi_context* ftdi) {
  if (!ftdi) return;
  ftdi_usb_close(ftdi);
  M().handles.erase(ftdi);
}

void ftdi_free(struct ftdi_context* ftdi) {
  ftdi_deinit(ftdi);
  free(ftdi);
}

int ftdi_set_interface(struct ftdi_context*, enum ftdi_interface) { return 0; }

const char* ftdi_get_error_string(struct ftdi_context* ftdi) {
  if (!ftdi) return "";
  return ftdidouble::H(ftdi).error.c_str();
}

int ftdi_usb_open_desc_index(struct ftdi_context* ftdi, int vendor, int product, const char* description,
                             const char* serial, unsigned int index) {
  using ftdidouble::Fail;
  if (!ftdi) return -11;
  ftdidouble::Model& m = M();
  const ftdidouble::Config& c = m.config;
  if (c.plug == Plug::kAbsent || vendor != c.vendor || product != c.product || index != 0 ||
      (serial && c.serial != serial) || (description && std::strcmp(description, "FT232R USB UART") != 0))
    return Fail(ftdi, -3, "device not found");
  if (c.plug == Plug::kNoPermission) return Fail(ftdi, -4, "libusb_open() failed");
  if (c.plug == Plug::kBusy || (m.owner && m.owner != ftdi))
    return Fail(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
  m.owner = ftdi;
  ftdidouble::H(ftdi).open = true;
  ftdidouble::H(ftdi).bitbang = false;
  m.OpenChip();
  if (!m.wiring) {
    m.owner = nullptr;
    ftdidouble::H(ftdi).open = false;
    return Fail(ftdi, -4, "the double has no chip socket (SimChip)");
  }
  return 0;
}

int ftdi_usb_open_desc(struct ftdi_context* ftdi, int vendor, int product, const char* description,
                       const char* serial) {
  return ftdi_usb_open_desc_index(ftdi, vendor, product, description, serial, 0);
}

int ftdi_usb_open(struct ftdi_context* ftdi, int vendor, int product) {
  return ftdi_usb_open_desc_index(ftdi, vendor, product, nullptr, nullptr, 0);
}

int ftdi_set_latency_timer(struct ftdi_context* ftdi, unsigned char latency) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -3, "USB device unavailable");
  if (latency < 1) return ftdidouble::Fail(ftdi, -1, "latency out of range. Only valid for 1-255");
  return M().Control() ? 0 : ftdidouble::Fail(ftdi, -2, "unable to set latency timer");
}

static int Purge(struct ftdi_context* ftdi) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -3, "USB device unavailable");
  ftdidouble::Model& m = M();
  if (!m.Control() || !m.Control()) return ftdidouble::Fail(ftdi, -1, "FTDI purge of RX buffer failed");
  m.readFifo.clear();
  m.unclocked.clear();
  return 0;
}

int ftdi_tcioflush(struct ftdi_context* ftdi) { return Purge(ftdi); }
int ftdi_usb_purge_buffers(struct ftdi_context* ftdi) { return Purge(ftdi); }

int ftdi_set_bitmode(struct ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -2, "USB device unavailable");
  if (mode != BITMODE_RESET && mode != BITMODE_SYNCBB)
    return ftdidouble::Fail(ftdi, -1, "the FT232R double models synchronous bit-bang only");
  ftdidouble::Model& m = M();
  if (!m.Control()) return ftdidouble::Fail(ftdi, -1, "unable to enter bitbang mode. Perhaps not a BM type chip?");
  m.Run();
  // A change of mode empties the chip's FIFOs.
  m.unclocked.clear();
  m.readFifo.clear();
  if (m.wiring) m.wiring->SetMode(mode == BITMODE_SYNCBB, bitmask, m.PinTime());
  ftdidouble::H(ftdi).bitbang = mode != BITMODE_RESET;
  return 0;
}

int ftdi_set_baudrate(struct ftdi_context* ftdi, int baudrate) {
  using ftdidouble::Fail;
  if (!ftdidouble::Usable(ftdi)) return Fail(ftdi, -3, "USB device unavailable");
  // As libftdi: bit-bang rates are multiplied by 4 before the divisor is chosen.
  int64_t baud = baudrate;
  if (ftdidouble::H(ftdi).bitbang) baud *= 4;
  if (baud <= 0) return Fail(ftdi, -1, "Silly baudrate <= 0.");
  int64_t best = 0;
  const int64_t eighths = ftdidouble::DivisorEighths(baud, &best);
  if (best * 2 < baud || (best < baud ? best * 21 < baud * 20 : baud * 21 < best * 20))
    return Fail(ftdi, -1, "Unsupported baudrate. Note: bitbang baudrates are automatically multiplied by 4");
  ftdidouble::Model& m = M();
  if (!m.Control()) return Fail(ftdi, -2, "Setting new baudrate failed");
  m.Run();
  // The chip: baud = 3 MHz / divisor, 16 bytes a baud in bit-bang.
  m.periodPs = eighths * 1000000000000LL / (3000000LL * 8 * 16);
  return 0;
}

int ftdi_read_pins(struct ftdi_context* ftdi, unsigned char* pins) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -1, "read pins failed");
  ftdidouble::Model& m = M();
  m.Run();
  const int64_t t = m.PinTime();
  if (!m.Control()) return ftdidouble::Fail(ftdi, -1, "read pins failed");
  *pins = m.wiring ? m.wiring->Read(t) : 0xFF;
  return 0;
}

int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf, int size) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -666, "USB device unavailable");
  ftdidouble::Model& m = M();
  const int64_t s = m.Clock();
  if (!m.Bulk(false)) {
    m.WaitUntil(s + m.config.transferNs);
    return ftdidouble::Fail(ftdi, -1, "usb bulk write failed");
  }
  ftdidouble::WriteRequest w;
  m.Submit(buf, size, s, &w);
  const int64_t done = m.WriteDone(w);
  if (done == ftdidouble::kNever) {
    m.WaitUntil(s + ftdidouble::kTimeoutNs);
    return ftdidouble::Fail(ftdi, -1, "usb bulk write failed");
  }
  m.WaitUntil(done);
  return size;
}

int ftdi_read_data(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  if (!ftdidouble::Usable(ftdi)) return ftdidouble::Fail(ftdi, -666, "USB device unavailable");
  ftdidouble::Model& m = M();
  const int64_t s = m.Clock();
  if (!m.Bulk(true)) {
    m.WaitUntil(s + m.config.transferNs);
    return ftdidouble::Fail(ftdi, -1, "usb bulk read failed");
  }
  ftdidouble::ReadRequest r;
  r.buf = buf;
  r.want = size;
  r.submit = s;
  // What the chip sampled by the time the request reaches it.
  for (int before = -1; r.got != before;) {
    before = r.got;
    m.Run();
    m.TakeInto(r, s + m.Half());
  }
  m.WaitUntil(s + m.config.transferNs);
  return r.got;
}

// A request's control block, or null when the device is gone.
static ftdi_transfer_control* NewTransfer(struct ftdi_context* ftdi, unsigned char* buf, int size, bool read) {
  if (!ftdidouble::Usable(ftdi)) return nullptr;
  if (!M().Bulk(read)) {
    ftdidouble::H(ftdi).error = read ? "usb bulk read failed" : "usb bulk write failed";
    return nullptr;
  }
  auto* tc = static_cast<ftdi_transfer_control*>(calloc(1, sizeof(ftdi_transfer_control)));
  tc->buf = buf;
  tc->size = size;
  tc->ftdi = ftdi;
  ftdidouble::Counts& c = M().counts;
  if (read) {
    c.mostReadsInFlight = std::max(c.mostReadsInFlight, ++c.readsInFlight);
    c.largestRead = std::max(c.largestRead, size);
  } else {
    c.largestWrite = std::max(c.largestWrite, size);
  }
  return tc;
}

struct ftdi_transfer_control* ftdi_write_data_submit(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  ftdi_transfer_control* tc = NewTransfer(ftdi, buf, size, false);
  if (!tc) return nullptr;
  ftdidouble::Model& m = M();
  ftdidouble::Pending p;
  m.Submit(buf, size, m.Clock(), &p.w);
  m.transfers[tc] = p;
  return tc;
}

struct ftdi_transfer_control* ftdi_read_data_submit(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  ftdi_transfer_control* tc = NewTransfer(ftdi, buf, size, true);
  if (!tc) return nullptr;
  ftdidouble::Model& m = M();
  ftdidouble::Pending p;
  p.read = true;
  p.r = std::make_shared<ftdidouble::ReadRequest>();
  p.r->buf = buf;
  p.r->want = size;
  p.r->submit = m.Clock();
  m.TakeInto(*p.r, ftdidouble::kNever);
  if (p.r->got < size) m.reads.push_back(p.r);
  m.Run();
  m.transfers[tc] = p;
  return tc;
}

int ftdi_transfer_data_done(struct ftdi_transfer_control* tc) {
  if (!tc) return -1;
  ftdidouble::Model& m = M();
  auto it = m.transfers.find(tc);
  if (it == m.transfers.end()) return -1;
  ftdidouble::Pending p = it->second;
  m.transfers.erase(it);
  if (p.read) --m.counts.readsInFlight;
  int result = -1;
  if (p.read) {
    m.Run();
    ftdidouble::ReadRequest& r = *p.r;
    if (r.got == r.want) {
      int64_t done = std::max({r.submit + m.config.transferNs, r.last + m.Half(), m.lastReadDone});
      m.lastReadDone = done;
      m.WaitUntil(done);
    } else {
      m.WaitUntil(r.submit + ftdidouble::kTimeoutNs);
      std::erase(m.reads, p.r);
    }
    result = r.got;
  } else {
    const int64_t done = m.WriteDone(p.w);
    if (done == ftdidouble::kNever) {
      m.WaitUntil(p.w.submit + ftdidouble::kTimeoutNs);
    } else {
      m.WaitUntil(done);
      result = p.w.size;
    }
  }
  free(tc);
  return result;
}

void ftdi_transfer_data_cancel(struct ftdi_transfer_control* tc, struct timeval*) {
  if (!tc) return;
  auto it = M().transfers.find(tc);
  if (it != M().transfers.end()) {
    if (it->second.read) {
      std::erase(M().reads, it->second.r);
      --M().counts.readsInFlight;
    }
    M().transfers.erase(it);
  }
  free(tc);
}

// One device on the bus; its libusb_device is this token.
static char deviceToken;

int ftdi_usb_find_all(struct ftdi_context* ftdi, struct ftdi_device_list** devlist, int vendor, int product) {
  if (!devlist) return -1;
  *devlist = nullptr;
  const ftdidouble::Config& c = M().config;
  const bool match = vendor == 0 && product == 0 ? true : vendor == c.vendor && product == c.product;
  if (c.plug == Plug::kAbsent || !match) return 0;
  auto* d = static_cast<ftdi_device_list*>(calloc(1, sizeof(ftdi_device_list)));
  d->dev = reinterpret_cast<libusb_device*>(&deviceToken);
  *devlist = d;
  return 1;
}

void ftdi_list_free(struct ftdi_device_list** devlist) {
  if (!devlist) return;
  for (ftdi_device_list* d = *devlist; d;) {
    ftdi_device_list* next = d->next;
    free(d);
    d = next;
  }
  *devlist = nullptr;
}

static void Copy(char* to, int size, const std::string& text) {
  if (to && size > 0) snprintf(to, static_cast<size_t>(size), "%s", text.c_str());
}

int ftdi_usb_get_strings(struct ftdi_context* ftdi, struct libusb_device* dev, char* manufacturer, int mnf_len,
                         char* description, int desc_len, char* serial, int serial_len) {
  if (dev != reinterpret_cast<libusb_device*>(&deviceToken)) return -1;
  Copy(manufacturer, mnf_len, "FTDI");
  Copy(description, desc_len, "FT232R USB UART");
  Copy(serial, serial_len, M().config.serial);
  return 0;
}

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc) {
  if (dev != reinterpret_cast<libusb_device*>(&deviceToken) || !desc) return LIBUSB_ERROR_INVALID_PARAM;
  *desc = libusb_device_descriptor{};
  desc->idVendor = static_cast<uint16_t>(M().config.vendor);
  desc->idProduct = static_cast<uint16_t>(M().config.product);
  desc->bcdDevice = 0x0600;   // FT232R
  return 0;
}

}  // extern "C"
