#include "ports/libftdidevice.h"

#include <ftdi.h>
#include <libusb.h>

#include <cerrno>
#include <sys/time.h>

#include <cstdio>
#include <iterator>

#include "ports/wait.h"

namespace {

// The bit-bang parts an FTDI vendor id may stand for when no product is named.
constexpr int kFtdiProducts[] = {0x6001, 0x6015, 0x6010, 0x6014, 0x6011};
constexpr int kUsbTimeoutMs = 2000;

// libftdi's open results: which failure explains the most when several
// products were tried. Not found only when every one was not found.
int OpenRank(int r) { return r == -4 ? 3 : r == -5 ? 2 : r == -3 ? 0 : 1; }

int OpenErrno(int r) {
  switch (r) {
    case -3: return -ENODEV;    // device not found
    case -4: return -EACCES;    // libusb_open() failed: almost always permissions
    case -5: return -EBUSY;     // unable to claim: another program or ftdi_sio
    default: return -EIO;
  }
}

class LibFtdiDevice : public FtdiDevice {
 public:
  ~LibFtdiDevice() override { Close(); }

  int Open(const FtdiSelector& which) override {
    Close();
    ctx = ftdi_new();
    if (!ctx) return -ENOMEM;
    // The kernel's serial driver is detached while we own the device and
    // attached again at close.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    ctx->usb_read_timeout = kUsbTimeoutMs;
    ctx->usb_write_timeout = kUsbTimeoutMs;
    const char* serial = which.serial.empty() ? nullptr : which.serial.c_str();
    const std::vector<int> products =
        which.product != 0 ? std::vector<int>{which.product} : std::vector<int>(std::begin(kFtdiProducts), std::end(kFtdiProducts));
    int worst = -3;
    std::string worstText;
    bool opened = false;
    for (int p : products) {
      const int r = ftdi_usb_open_desc_index(ctx, which.vendor, p, nullptr, serial, static_cast<unsigned>(which.index));
      if (r == 0) {
        opened = true;
        break;
      }
      if (worstText.empty() || OpenRank(r) > OpenRank(worst)) {
        worst = r;
        worstText = ftdi_get_error_string(ctx);
      }
    }
    if (!opened) {
      error = "libftdi: " + worstText;
      ftdi_free(ctx);
      ctx = nullptr;
      return OpenErrno(worst);
    }
    open = true;
    failed = 0;
    posted = completed = 0;
    ftdi_set_latency_timer(ctx, 1);
    ftdi_tcioflush(ctx);
    return 0;
  }

  void Close() override {
    if (!ctx) return;
    CancelInFlight();
    if (open) {
      ftdi_set_bitmode(ctx, 0, BITMODE_RESET);
      ftdi_usb_close(ctx);
    }
    ftdi_free(ctx);
    ctx = nullptr;
    open = false;
  }

  int SetSyncBitBang(uint8_t outputs) override {
    if (!open) return -EBADF;
    if (ftdi_set_bitmode(ctx, outputs, BITMODE_SYNCBB) != 0) return Fail(-EIO);
    return 0;
  }

  int64_t SetByteRate(int bytesPerSecond) override {
    if (!open) return 0;
    // Bit-bang must be on first: libftdi scales the rate only then.
    const Ft232rByteClock clock = Ft232rByteClockFor(bytesPerSecond);
    if (clock.libftdiBaud <= 0 || ftdi_set_baudrate(ctx, clock.libftdiBaud) != 0) {
      Fail(-EIO);
      return 0;
    }
    return clock.periodPs / 1000;
  }

  // Several read and write requests in flight, kept across calls: the chip
  // clocks the bytes of one while the host waits for another or queues the
  // next, so the USB latency is paid about once per wait instead of once
  // per FIFO. Each read waits for one FIFO of samples; its bytes go out
  // after it was submitted, so the chip never finds its read FIFO full with
  // no request to empty it.
  int Post(const uint8_t* out, uint8_t* in, int n) override {
    if (!open) return -EBADF;
    if (failed) return failed;
    for (int at = 0; at < n;) {
      if (count == kLibFtdiRequestsInFlight)
        if (int r = FinishOldest()) return r;
      Pending& p = ring[(head + count) % kLibFtdiRequestsInFlight];
      p.size = n - at < kLibFtdiReadRequest ? n - at : kLibFtdiReadRequest;
      p.read = ftdi_read_data_submit(ctx, in + at, p.size);
      p.write = p.read ? ftdi_write_data_submit(ctx, const_cast<uint8_t*>(out + at), p.size) : nullptr;
      ++count;
      if (!p.read || !p.write) {
        error = "libftdi: a USB request could not be submitted";
        return Failed(-EIO);
      }
      posted += p.size;
      at += p.size;
    }
    return 0;
  }

  int AwaitSamples(int64_t samples) override {
    if (!open) return -EBADF;
    while (!failed && completed < samples && count > 0)
      if (int r = FinishOldest()) return r;
    if (failed) return failed;
    return completed >= samples ? 0 : -EINVAL;
  }

  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (int r = Post(out, in, n)) return r;
    return AwaitSamples(posted);
  }

  int LeadBytes() const override { return kLibFtdiLeadBytes; }

  int ChunkBytes() const override { return 256; }   // the FT232R's write FIFO
  void Idle(long us) override {
    if (us >= 1000)
      Wait::DelayMilliseconds((us + 999) / 1000);
    else
      Wait::DelayMicroseconds(us);
  }
  std::string LastError() const override { return error; }

 private:
  struct Pending {
    ftdi_transfer_control* read = nullptr;
    ftdi_transfer_control* write = nullptr;
    int size = 0;
  };

  int Fail(int code) {
    if (ctx) error = std::string("libftdi: ") + ftdi_get_error_string(ctx);
    return code;
  }

  // libftdi keeps no error text for requests: the reason is our own words.
  int FinishOldest() {
    Pending& p = ring[head];
    int r = 0;
    if (p.write) {
      const int w = ftdi_transfer_data_done(p.write);
      if (w != p.size) {
        r = -EIO;
        error = "libftdi: a USB write of " + std::to_string(p.size) + " bytes failed";
      }
    }
    if (p.read) {
      const int g = ftdi_transfer_data_done(p.read);
      if (g != p.size && r == 0) {
        r = g < 0 ? -EIO : -ETIMEDOUT;
        error = "libftdi: a USB read of " + std::to_string(p.size) + " samples " +
                (g < 0 ? std::string("failed") : "ended after " + std::to_string(g));
      }
    }
    completed += p.size;
    p = Pending{};
    head = (head + 1) % kLibFtdiRequestsInFlight;
    --count;
    return r ? Failed(r) : 0;
  }

  // A failure sticks; what is still in flight is called off (libftdi waits
  // for each to end), so no buffer outlives the request.
  int Failed(int code) {
    failed = code;
    CancelInFlight();
    return code;
  }

  void CancelInFlight() {
    for (; count > 0; --count, head = (head + 1) % kLibFtdiRequestsInFlight) {
      Pending& p = ring[head];
      timeval patience = {0, 100000};
      if (p.write) ftdi_transfer_data_cancel(p.write, &patience);
      if (p.read) ftdi_transfer_data_cancel(p.read, &patience);
      p = Pending{};
    }
  }

  Pending ring[kLibFtdiRequestsInFlight];
  int head = 0, count = 0;
  int64_t posted = 0, completed = 0;
  int failed = 0;

  ftdi_context* ctx = nullptr;
  bool open = false;
  std::string error;
};

}  // namespace

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice() { return std::make_unique<LibFtdiDevice>(); }

std::vector<FtdiDeviceInfo> ListFtdiDevices(std::string* error) {
  std::vector<FtdiDeviceInfo> found;
  ftdi_context* ctx = ftdi_new();
  if (!ctx) {
    if (error) *error = "out of memory";
    return found;
  }
  ftdi_device_list* list = nullptr;
  const int n = ftdi_usb_find_all(ctx, &list, 0, 0);
  if (n < 0) {
    if (error) *error = ftdi_get_error_string(ctx);
  } else {
    for (ftdi_device_list* d = list; d; d = d->next) {
      FtdiDeviceInfo info;
      char m[128] = "", desc[128] = "", ser[128] = "";
      ftdi_usb_get_strings(ctx, d->dev, m, sizeof m, desc, sizeof desc, ser, sizeof ser);
      info.manufacturer = m;
      info.description = desc;
      info.serial = ser;
      libusb_device_descriptor dd{};
      if (libusb_get_device_descriptor(d->dev, &dd) == 0) {
        info.vendor = dd.idVendor;
        info.product = dd.idProduct;
      }
      found.push_back(info);
    }
    ftdi_list_free(&list);
  }
  ftdi_free(ctx);
  return found;
}
