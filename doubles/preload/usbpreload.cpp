// The simulated CH341A as a shared object for another program's libusb-1.0
// (LD_PRELOAD): the calls a CH341A SPI programmer makes, synchronous and
// asynchronous, answered by the simulated device on its simulated bus.
// Set up from the environment:
//   KORVANE_DOUBLE_CHIP       the part in the socket (a SimChip name)
//   KORVANE_DOUBLE_CHIPFILE   its memory file (SimChipFile)
//   SimCH341TransferUs        the cost of a bulk transfer (default 125 µs)
//   KORVANE_DOUBLE_REPORT     a file that receives, at exit, the modelled
//                             nanoseconds since it was loaded and the counts
// Asynchronous transfers run when the program handles events: the OUT
// transfers first, in the order submitted, then the IN transfers take the
// device's answers in their order; an IN with nothing to take stays queued
// for the next OUT, or times out when no OUT came. A cancelled transfer's
// callback runs at the next event handling, as libusb's does. Set the
// report on the program alone: each process that loads the double writes it.
#include <libusb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "base/systemreason.h"
#include "doubles/preload/envsettings.h"
#include "sim/simch341.h"
#include "sim/simnativebus.h"

namespace {

// The device's settings (SimCH341TransferUs) from variables of their names.
class UsbEnvSettings : public EnvSettings {
 public:
  std::string Value(const char* key) override { return Env(key); }
};

struct Counts {
  long long outs = 0, ins = 0, bytes = 0;
};

Counts counts;
int64_t startNs = 0;
libusb_device_handle* openHandle = nullptr;
libusb_device* theDevice = nullptr;
std::deque<libusb_transfer*> queued, cancelled;

void Report() {
  const std::string path = Env("KORVANE_DOUBLE_REPORT");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "%lld %lld %lld %lld\n", static_cast<long long>(SimNativeBusClock().Now() - startNs), counts.outs,
                 counts.ins, counts.bytes);
    std::fclose(f);
  } else {
    std::fprintf(stderr, "KORVANE_DOUBLE_REPORT=%s: %s\n", path.c_str(), std::strerror(errno));
  }
}

__attribute__((constructor)) void SetUp() {
  static UsbEnvSettings settings;
  RegisterSimulatedProgrammer(&settings);
  startNs = SimNativeBusClock().Now();
  std::atexit(Report);
}

int Bulk(libusb_device_handle* h, unsigned char ep, unsigned char* data, int length, int* done, unsigned timeout) {
  const int r = SimCh341Usb().BulkTransfer(h, ep, data, length, done, timeout);
  ((ep & LIBUSB_ENDPOINT_IN) ? counts.ins : counts.outs) += 1;
  counts.bytes += *done;
  return r;
}

void Complete(libusb_transfer* t, libusb_transfer_status status) {
  t->status = status;
  if (t->callback) t->callback(t);
}

}  // namespace

extern "C" {

int libusb_init(libusb_context** ctx) {
  libusb_context* c = nullptr;
  const int r = SimCh341Usb().Init(&c);
  if (ctx) *ctx = c;
  return r;
}
int libusb_set_option(libusb_context*, enum libusb_option, ...) { return 0; }
void libusb_set_debug(libusb_context*, int) {}
void libusb_exit(libusb_context* ctx) { SimCh341Usb().Exit(ctx); }

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
  const ssize_t n = SimCh341Usb().GetDeviceList(ctx, list);
  if (n > 0) theDevice = (*list)[0];
  return n;
}
void libusb_free_device_list(libusb_device** list, int unref) {
  if (list) SimCh341Usb().FreeDeviceList(list, unref);
}
libusb_device* libusb_ref_device(libusb_device* dev) { return dev; }
void libusb_unref_device(libusb_device*) {}
int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* d) {
  const int r = SimCh341Usb().GetDeviceDescriptor(dev, d);
  d->bNumConfigurations = 1;
  d->bcdDevice = 0x0304;
  return r;
}
uint8_t libusb_get_bus_number(libusb_device* dev) { return SimCh341Usb().GetBusNumber(dev); }
uint8_t libusb_get_device_address(libusb_device* dev) { return SimCh341Usb().GetDeviceAddress(dev); }
int libusb_get_config_descriptor(libusb_device*, uint8_t, libusb_config_descriptor**) { return LIBUSB_ERROR_NOT_FOUND; }
void libusb_free_config_descriptor(libusb_config_descriptor*) {}
int libusb_get_string_descriptor_ascii(libusb_device_handle*, uint8_t, unsigned char* data, int length) {
  if (length < 1) return LIBUSB_ERROR_INVALID_PARAM;
  data[0] = 0;
  return 0;
}

int libusb_open(libusb_device* dev, libusb_device_handle** h) {
  const int r = SimCh341Usb().Open(dev, h);
  if (r == 0) {
    openHandle = *h;
    theDevice = dev;
  } else {
    std::fprintf(stderr, "simulated CH341A: %s\n", LastSystemReason().c_str());
  }
  return r;
}
libusb_device_handle* libusb_open_device_with_vid_pid(libusb_context* ctx, uint16_t vid, uint16_t pid) {
  libusb_device** list = nullptr;
  libusb_device_handle* h = nullptr;
  if (libusb_get_device_list(ctx, &list) > 0) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[0], &d) == 0 && d.idVendor == vid && d.idProduct == pid &&
        libusb_open(list[0], &h) != 0)
      h = nullptr;
  }
  libusb_free_device_list(list, 1);
  return h;
}
libusb_device* libusb_get_device(libusb_device_handle* h) { return h == openHandle ? theDevice : nullptr; }
void libusb_close(libusb_device_handle* h) {
  if (h != openHandle) return;
  SimCh341Usb().Close(h);   // the chip's memory saved
  openHandle = nullptr;
}

int libusb_kernel_driver_active(libusb_device_handle* h, int i) { return SimCh341Usb().KernelDriverActive(h, i); }
int libusb_detach_kernel_driver(libusb_device_handle* h, int i) { return SimCh341Usb().DetachKernelDriver(h, i); }
int libusb_attach_kernel_driver(libusb_device_handle* h, int i) { return SimCh341Usb().AttachKernelDriver(h, i); }
int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return 0; }
int libusb_get_configuration(libusb_device_handle*, int* config) {
  *config = 1;
  return 0;
}
int libusb_set_configuration(libusb_device_handle*, int config) {
  return config == 1 || config == -1 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}
int libusb_claim_interface(libusb_device_handle* h, int i) {
  return i == 0 ? SimCh341Usb().ClaimInterface(h, i) : LIBUSB_ERROR_NOT_FOUND;
}
int libusb_release_interface(libusb_device_handle* h, int i) { return SimCh341Usb().ReleaseInterface(h, i); }
int libusb_set_interface_alt_setting(libusb_device_handle*, int, int alt) {
  return alt == 0 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_bulk_transfer(libusb_device_handle* h, unsigned char ep, unsigned char* data, int length, int* done,
                         unsigned int timeout) {
  int n = 0;
  const int r = Bulk(h, ep, data, length, &n, timeout);
  if (done) *done = n;
  return r;
}
// The CH341A has no interrupt or vendor requests the SPI path needs.
int libusb_interrupt_transfer(libusb_device_handle*, unsigned char, unsigned char*, int, int* done, unsigned int) {
  if (done) *done = 0;
  return LIBUSB_ERROR_NOT_SUPPORTED;
}
int libusb_control_transfer(libusb_device_handle*, uint8_t, uint8_t, uint16_t, uint16_t, unsigned char*, uint16_t,
                            unsigned int) {
  return LIBUSB_ERROR_PIPE;
}

libusb_transfer* libusb_alloc_transfer(int isoPackets) {
  if (isoPackets != 0) return nullptr;
  return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
}
void libusb_free_transfer(libusb_transfer* t) {
  for (std::deque<libusb_transfer*>* q : {&queued, &cancelled})
    for (auto it = q->begin(); it != q->end();)
      it = *it == t ? q->erase(it) : it + 1;
  std::free(t);
}
int libusb_submit_transfer(libusb_transfer* t) {
  if (t->dev_handle != openHandle || !openHandle) return LIBUSB_ERROR_NO_DEVICE;
  if (t->type != LIBUSB_TRANSFER_TYPE_BULK) return LIBUSB_ERROR_NOT_SUPPORTED;
  for (libusb_transfer* q : queued)
    if (q == t) return LIBUSB_ERROR_BUSY;
  t->actual_length = 0;
  queued.push_back(t);
  return 0;
}
int libusb_cancel_transfer(libusb_transfer* t) {
  for (auto it = queued.begin(); it != queued.end(); ++it)
    if (*it == t) {
      queued.erase(it);
      cancelled.push_back(t);
      return 0;
    }
  return LIBUSB_ERROR_NOT_FOUND;
}

int libusb_handle_events_timeout(libusb_context*, struct timeval*) {
  for (std::deque<libusb_transfer*> done = std::move(cancelled); libusb_transfer* t : done)
    Complete(t, LIBUSB_TRANSFER_CANCELLED);
  cancelled.clear();
  // The OUT transfers, then the INs in order while the device has answers.
  std::deque<libusb_transfer*> outs, ins;
  for (libusb_transfer* t : queued) ((t->endpoint & LIBUSB_ENDPOINT_IN) ? ins : outs).push_back(t);
  queued = ins;
  for (libusb_transfer* t : outs) {
    const int r = Bulk(t->dev_handle, t->endpoint, t->buffer, t->length, &t->actual_length, t->timeout);
    Complete(t, r == 0 ? LIBUSB_TRANSFER_COMPLETED : LIBUSB_TRANSFER_ERROR);
  }
  bool moved = !outs.empty();
  while (!queued.empty()) {
    libusb_transfer* t = queued.front();
    const int r = Bulk(t->dev_handle, t->endpoint, t->buffer, t->length, &t->actual_length, t->timeout);
    if (r == LIBUSB_ERROR_TIMEOUT && moved) break;   // the rest wait for the next OUT
    queued.pop_front();
    moved = true;
    // Nothing was sent to answer it: the device would stay silent past its timeout.
    Complete(t, r == 0 ? LIBUSB_TRANSFER_COMPLETED
                       : r == LIBUSB_ERROR_TIMEOUT ? LIBUSB_TRANSFER_TIMED_OUT : LIBUSB_TRANSFER_ERROR);
  }
  return 0;
}
int libusb_handle_events(libusb_context* ctx) { return libusb_handle_events_timeout(ctx, nullptr); }

const char* libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    default: return "LIBUSB_ERROR_OTHER";
  }
}

}  // extern "C"
