// A USB device interface that passes everything to another one and writes each
// open, transfer and halt clear with its answer to a recording, for
// ReplayDeviceInterface to answer again without the scanner.
#pragma once

#include <memory>

#include "USBDeviceInterface.h"
#include "UsbRecording.h"

class RecordingDeviceInterface : public USBDeviceInterface {
public:
    RecordingDeviceInterface(std::shared_ptr<USBDeviceInterface> device,
                             std::shared_ptr<qxusb::UsbRecordWriter> recording);

    int32_t USBDeviceOpen() override;
    void USBDeviceClose() override;
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override;

private:
    std::shared_ptr<USBDeviceInterface> device_;
    std::shared_ptr<qxusb::UsbRecordWriter> recording_;
};

// The process's recording while QXT72_USB_RECORD names a file, else null.  Every
// session of the process appends to it; a changed setting starts another file.
std::shared_ptr<qxusb::UsbRecordWriter> UsbRecordingFromEnvironment();
