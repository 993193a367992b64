/*
 * Supplies the base behaviour of a scanner without touching a device: session and page calls only
 * move the state, while scanning, line reading, aborting and clearing answer kNotSupported.
 * Subclasses override what their hardware can do and share the state and error fields.
 */
#include "CDocScanner.h"

#include "DeviceError.h"

CDocScanner::CDocScanner(const SScannerDesc& desc) : busType(desc.busType), descriptor(desc) {}

CDocScanner::~CDocScanner() = default;

uint32_t CDocScanner::OpenSession() {
    state = kScannerOpen;
    return 0;
}

uint32_t CDocScanner::CloseSession() {
    state = kScannerClosed;
    return 0;
}

// Scanning is the model's own: until a subclass scans, a scan operation
// fails and nothing is read.
uint32_t CDocScanner::StartScan(tagScanParam*) {
    return DeviceError::kNotSupported;
}

uint32_t CDocScanner::FinishScan() {
    // The session outlives the scan, so the state goes back to open rather than closed.
    state = kScannerOpen;
    return 0;
}

uint32_t CDocScanner::ScanPage(tagScanParam*) {
    return DeviceError::kNotSupported;
}

uint32_t CDocScanner::ScanComplete() {
    state = kScannerPageComplete;
    return 0;
}

uint32_t CDocScanner::ReadLines(uint8_t*, uint32_t, uint32_t& lines) {
    // Zeroed so that a caller looking only at the count sees no lines.
    lines = 0;
    return DeviceError::kNotSupported;
}

uint32_t CDocScanner::AbortScan() {
    return DeviceError::kNotSupported;
}

uint32_t CDocScanner::AbortState() {
    return 0;
}

uint32_t CDocScanner::GetStatus(const char*, void*) {
    return 0;
}

uint32_t CDocScanner::GetState() {
    return state;
}

uint32_t CDocScanner::GetScannerError() {
    return scannerError;
}

void CDocScanner::SetScannerError(uint32_t code) {
    scannerError = code;
}

uint32_t CDocScanner::DecodeIOResult(int32_t result) {
    // No platform codes are known here, so every non-zero result becomes kUnknown; a transport
    // subclass overrides this with its own mapping.
    return result == 0 ? 0 : DeviceError::kUnknown;
}

uint32_t CDocScanner::ClearIO() {
    return DeviceError::kNotSupported;
}
