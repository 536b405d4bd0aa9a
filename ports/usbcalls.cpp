#include "ports/usbcalls.h"

UsbCalls& RealUsbCalls() {
  static UsbCalls real;
  return real;
}

std::string UsbErrorText(int code) {
  return std::string(libusb_strerror(static_cast<libusb_error>(code))) + " (" +
         libusb_error_name(code) + ")";
}
