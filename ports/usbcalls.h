// The libusb-1.0 calls the USB programmers make, behind a seam: the real
// library, or a stand-in (the simulated programmer's USB bus, a test's
// fake) with the same calls and the same LIBUSB_ERROR codes.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <string>

#include "ports/wait.h"

class UsbCalls {
 public:
  virtual ~UsbCalls() = default;
  virtual int Init(libusb_context** ctx) { return libusb_init(ctx); }
  virtual void Exit(libusb_context* ctx) { libusb_exit(ctx); }
  virtual ssize_t GetDeviceList(libusb_context* ctx, libusb_device*** list) {
    return libusb_get_device_list(ctx, list);
  }
  virtual void FreeDeviceList(libusb_device** list, int unref) { libusb_free_device_list(list, unref); }
  virtual int GetDeviceDescriptor(libusb_device* dev, libusb_device_descriptor* d) {
    return libusb_get_device_descriptor(dev, d);
  }
  virtual uint8_t GetBusNumber(libusb_device* dev) { return libusb_get_bus_number(dev); }
  virtual uint8_t GetDeviceAddress(libusb_device* dev) { return libusb_get_device_address(dev); }
  virtual int Open(libusb_device* dev, libusb_device_handle** h) { return libusb_open(dev, h); }
  virtual void Close(libusb_device_handle* h) { libusb_close(h); }
  virtual int KernelDriverActive(libusb_device_handle* h, int iface) { return libusb_kernel_driver_active(h, iface); }
  virtual int DetachKernelDriver(libusb_device_handle* h, int iface) { return libusb_detach_kernel_driver(h, iface); }
  virtual int AttachKernelDriver(libusb_device_handle* h, int iface) { return libusb_attach_kernel_driver(h, iface); }
  virtual int ClaimInterface(libusb_device_handle* h, int iface) { return libusb_claim_interface(h, iface); }
  virtual int ReleaseInterface(libusb_device_handle* h, int iface) { return libusb_release_interface(h, iface); }
  virtual int BulkTransfer(libusb_device_handle* h, unsigned char endpoint, unsigned char* data, int length,
                           int* transferred, unsigned int timeoutMs) {
    return libusb_bulk_transfer(h, endpoint, data, length, transferred, timeoutMs);
  }
  // Not libusb's: the host waits between transfers (a device's fixed delays).
  virtual void Sleep(long us) { Wait::DelayMicroseconds(us); }
};

UsbCalls& RealUsbCalls();
// "Access denied (insufficient permissions)": libusb's own text of a code.
std::string UsbErrorText(int code);
