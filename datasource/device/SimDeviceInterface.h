// The USB device interface on the simulated scanner: the transport's bytes go to
// and come from qxsim::SimScanner unchanged.
#pragma once

#include <memory>

#include "SimScanner.h"
#include "USBDeviceInterface.h"

class SimDeviceInterface : public USBDeviceInterface {
public:
    explicit SimDeviceInterface(std::shared_ptr<qxsim::SimScanner> scanner);

    int32_t USBDeviceOpen() override;
    void USBDeviceClose() override {}
    int32_t OpenFirstInterface(std::unique_ptr<USBInterfaceInterface>& interface) override;

    // The simulator's result as the libusb code a real device would have given.
    static int32_t ToUsbResult(qxsim::IoResult result);

private:
    std::shared_ptr<qxsim::SimScanner> scanner_;
};

// The process's simulated scanner while QXT72_SIMULATOR asks for one, else null.  It is
// kept while QXT72_SIMULATOR and QXT72_SIM_FAULTS stay as they were, so that what it
// stores (service page, counters) outlives a session and a test can reach the scanner
// that the data source talks to.
std::shared_ptr<qxsim::SimScanner> SimulatedScannerFromEnvironment();
