// The USB device interface on libusb-1.0: a real scanner on the bus.
#pragma once

#include "USBDeviceInterface.h"
#include "UsbDevice.h"

class LibusbDeviceInterface : public USBDeviceInterface {
public:
    explicit LibusbDeviceInterface(qxusb::UsbDevice device);
    ~LibusbDeviceInterface() override;

    int32_t USBDeviceOpen() override;
    void USBDeviceClose() override;
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override;

private:
    qxusb::UsbDevice device_;
    std::shared_ptr<qxusb::UsbHandle> handle_;
};
