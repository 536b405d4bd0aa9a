#include "ports/libftdidevice.h"

#include <cerrno>

#include "ports/wait.h"

#ifdef KORVANE_HAVE_LIBFTDI
#include <ftdi.h>
#include <libusb.h>

namespace {

// The bit-bang parts an FTDI vendor id may stand for when no product is named.
constexpr int kFtdiProducts[] = {0x6001, 0x6015, 0x6010, 0x6014, 0x6011};
// libftdi writes in chunks and reads back what the chip sampled; the FIFO
// toward the host is the smaller of the FT232R's two (128 bytes).
constexpr int kChunkBytes = 128;
constexpr int kReadTimeoutMs = 2000;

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
    ctx->usb_read_timeout = kReadTimeoutMs;
    ctx->usb_write_timeout = kReadTimeoutMs;
    const char* serial = which.serial.empty() ? nullptr : which.serial.c_str();
    int r = -1;
    if (which.product != 0) {
      r = ftdi_usb_open_desc_index(ctx, which.vendor, which.product, nullptr, serial, static_cast<unsigned>(which.index));
    } else {
      for (int p : kFtdiProducts) {
        r = ftdi_usb_open_desc_index(ctx, which.vendor, p, nullptr, serial, static_cast<unsigned>(which.index));
        if (r == 0) break;
      }
    }
    if (r != 0) {
      error = ftdi_get_error_string(ctx);
      ftdi_free(ctx);
      ctx = nullptr;
      return r == -3 || r == -8 ? -ENODEV : (r == -4 ? -EACCES : -EIO);
    }
    open = true;
    ftdi_set_latency_timer(ctx, 1);
    ftdi_tcioflush(ctx);
    return 0;
  }

  void Close() override {
    if (!ctx) return;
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
    // In bit-bang mode libftdi scales the rate it is given by 4 and the chip
    // clocks 16 bytes per baud-rate tick.
    int baud = bytesPerSecond / 16;
    if (baud < 1) baud = 1;
    if (ftdi_set_baudrate(ctx, baud) != 0) return 0;
    return 1000000000LL / (int64_t{baud} * 16);
  }

  int Transfer(const uint8_t* out, uint8_t* in, int n) override {
    if (!open) return -EBADF;
    for (int done = 0; done < n;) {
      const int k = n - done < kChunkBytes ? n - done : kChunkBytes;
      if (ftdi_write_data(ctx, out + done, k) != k) return Fail(-EIO);
      int got = 0;
      while (got < k) {
        const int r = ftdi_read_data(ctx, in + done + got, k - got);
        if (r < 0) return Fail(-EIO);
        if (r == 0 && ++idleReads > 1000) return Fail(-ETIMEDOUT);
        if (r > 0) idleReads = 0;
        got += r;
      }
      done += k;
    }
    return 0;
  }

  int ChunkBytes() const override { return kChunkBytes; }
  void Idle(long us) override {
    if (us >= 1000)
      Wait::DelayMilliseconds((us + 999) / 1000);
    else
      Wait::DelayMicroseconds(us);
  }
  std::string LastError() const override { return error; }

 private:
  int Fail(int code) {
    if (ctx) error = ftdi_get_error_string(ctx);
    return code;
  }

  ftdi_context* ctx = nullptr;
  bool open = false;
  int idleReads = 0;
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

#else

std::unique_ptr<FtdiDevice> MakeLibFtdiDevice() { return nullptr; }

std::vector<FtdiDeviceInfo> ListFtdiDevices(std::string* error) {
  if (error) *error = "this build has no USB library for FTDI devices (libftdi1)";
  return {};
}

#endif
