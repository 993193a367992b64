// Making and dropping the list of scanners that match a descriptor.
#include <utility>
#include <vector>

#include "CDocUSBScanner.h"
#include "LibusbDeviceInterface.h"
#include "RecordingDeviceInterface.h"
#include "ReplayDeviceInterface.h"
#include "SimDeviceInterface.h"

SScannerDesc MakeScannerRequest() {
    SScannerDesc request;
    request.busType = kBusTypeUSB;
    request.vendorId = QXT72_USB_VENDOR_ID;
    request.productId = QXT72_USB_PRODUCT_ID;
    return request;
}

std::unique_ptr<ScannerList> CDocUSBScanner::CreateScannerList(const SScannerDesc& request) {
    if (request.busType != kBusTypeUSB) {
        return nullptr;
    }
    auto list = std::make_unique<ScannerList>();
    auto append = [&](std::shared_ptr<USBDeviceInterface> device) {
        SScannerDesc found = request;
        found.deviceInterface = std::move(device);
        list->push_back(std::move(found));
    };

    // A replayed or simulated scanner stands in for this build's scanner only; a
    // replay is the only scanner there is, so that nothing else answers the driver.
    const SScannerDesc own = MakeScannerRequest();
    const bool ownScanner = request.vendorId == own.vendorId && request.productId == own.productId;
    if (ownScanner) {
        bool replaying = false;
        if (std::shared_ptr<UsbReplay> replay = UsbReplayFromEnvironment(&replaying)) {
            append(std::make_shared<ReplayDeviceInterface>(std::move(replay)));
        }
        if (replaying) {
            return list->empty() ? nullptr : std::move(list);
        }
        if (std::shared_ptr<qxsim::SimScanner> sim = SimulatedScannerFromEnvironment()) {
            append(std::make_shared<SimDeviceInterface>(std::move(sim)));
        }
    }

    // A bus that cannot be searched keeps what was found so far.
    std::vector<qxusb::UsbDevice> devices;
    qxusb::findDevices(request.vendorId, request.productId, devices);
    for (qxusb::UsbDevice& device : devices) {
        append(std::make_shared<LibusbDeviceInterface>(std::move(device)));
    }

    if (list->empty()) {
        return nullptr;
    }
    // The device is made from the first entry: that one is recorded.
    if (std::shared_ptr<qxusb::UsbRecordWriter> recording = UsbRecordingFromEnvironment()) {
        list->front().deviceInterface =
            std::make_shared<RecordingDeviceInterface>(list->front().deviceInterface, std::move(recording));
    }
    return list;
}

void CDocUSBScanner::ReleaseScannerList(std::unique_ptr<ScannerList> list) {
    list.reset();
}
