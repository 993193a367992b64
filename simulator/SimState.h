#pragma once
// Inner state of the simulated scanner, shared by the files that implement
// its transport, its commands and its feeder. Not part of the public header.

#include <algorithm>
#include <deque>
#include <optional>

#include "SimScanner.h"
#include "SimWire.h"

namespace qxsim {

namespace op {
inline constexpr uint8_t kTestUnitReady = 0x00;
inline constexpr uint8_t kRequestSense = 0x03;
inline constexpr uint8_t kInquiry = 0x12;
inline constexpr uint8_t kReserveUnit = 0x16;
inline constexpr uint8_t kReleaseUnit = 0x17;
inline constexpr uint8_t kScan = 0x1B;
inline constexpr uint8_t kSetWindow = 0x24;
inline constexpr uint8_t kGetWindow = 0x25;
inline constexpr uint8_t kRead = 0x28;
inline constexpr uint8_t kSend = 0x2A;
inline constexpr uint8_t kObjectPosition = 0x31;
inline constexpr uint8_t kGetMemory = 0x3B;
inline constexpr uint8_t kGetScannerStatus = 0xC5;
inline constexpr uint8_t kErrorClear = 0xC7;
inline constexpr uint8_t kDefineScanMode = 0xD6;
inline constexpr uint8_t kStopBatch = 0xD8;
inline constexpr uint8_t kSetAdjustData = 0xE1;
inline constexpr uint8_t kSetScanParameter = 0xE5;
} // namespace op

// Status word of a phase the device refuses; the host only tests for non-zero.
inline constexpr uint32_t kFailStatus = 1;
// The largest data container the device buffers (the 256-byte container less its header).
inline constexpr size_t kMaxPayload = 244;
// Window compositions the device scans in.
inline constexpr uint8_t kCompositionGray = 2;
inline constexpr uint8_t kCompositionColour = 5;

// How the device answers a command phase.
struct Plan {
    bool fail = false;
    Sense sense{};
    uint32_t announced = 0;
    size_t dataOut = 0;      // payload it then waits for
    std::vector<uint8_t> in; // data-in phase
};

inline Plan refused(const Sense& s) {
    return Plan{true, s, 0, 0, {}};
}
inline Plan accepted() {
    return Plan{};
}
inline Plan expectData(size_t len) {
    return Plan{false, {}, 0, len, {}};
}
// Sends at most `requested` bytes of `bytes`, announcing that count.
template <typename Bytes> Plan sendData(const Bytes& bytes, size_t requested) {
    const size_t n = std::min(requested, size_t(bytes.size()));
    return Plan{false, {}, uint32_t(n), 0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)};
}

struct Segment {
    Phase phase;
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

struct ArmedFault {
    Fault fault;
    FaultTrigger when;
};

struct CommandFailure {
    int opcode;
    Sense sense;
    uint32_t skip;
};

// The sheet being transferred.
struct FedSheet {
    Sheet sheet;
    std::vector<uint8_t> stream;
    size_t pos = 0;
    size_t faultAt = SIZE_MAX;               // a jam or an opening cover stops the data here
    int32_t total = 0, above = 0, below = 0; // page information, 1/1200 inch
};

struct SimScanner::State {
    explicit State(std::vector<Sheet> sheets, SimConfig config);

    SimConfig cfg;
    std::deque<Sheet> feeder;
    size_t fed = 0;
    bool plugged = true;
    bool noInterface = false;
    bool inHalted = false;
    bool outHalted = false;
    bool coverOpen = false;
    bool unitAttention = false; // after a replug, until a command has reported it
    Sense sense{};

    // The transaction in progress.
    bool awaitingData = false;
    size_t dataOutLen = 0;
    std::deque<Segment> toHost;
    std::vector<CommandRecord> record;

    // What the host has set.
    std::array<WindowSetting, 2> windows{};
    std::array<std::array<uint8_t, 16>, 8> params{}; // kinds 0..6 (side 0); [7] kind 6 of side 1
    std::array<AdjustSide, 2> adjust{};
    std::array<uint8_t, 128> service{};
    std::array<uint8_t, 128> limits{};

    // Scanning.
    enum class ScanKind { None, Calibration, Page };
    ScanKind scanKind = ScanKind::None;
    std::vector<uint8_t> scanWindows;
    std::vector<uint8_t> calibration;
    size_t calibrationPos = 0;
    std::optional<FedSheet> current;
    std::optional<SheetFault> nextSheetFault;
    bool sheetLoaded = false;
    bool pathBlocked = false; // a jammed or skewed sheet stays until the path is cleared
    Sense blockedSense{};
    bool batchStopped = false;
    size_t sheetsThisScan = 0;
    std::optional<FedSheet> lastPage; // without its stream
    uint32_t finishPolls = 0;

    // Operation panel.
    uint8_t key = 0;
    bool stopKey = false;
    bool secondaryKey = false;
    std::optional<uint8_t> documentReadyOverride;
    std::string buttonFile;
    void takeButtonFile();

    std::vector<ArmedFault> faults;
    std::vector<CommandFailure> failures;

    // Transport (SimScanner.cpp).
    IoResult out(const uint8_t* data, size_t len, size_t& written);
    IoResult in(uint8_t* data, size_t len, size_t& got);
    std::optional<ArmedFault> takeFault(Phase phase, int opcode, uint8_t readType);
    void abortTransaction();
    // Queues an 8-byte response for the host to read.
    void queueResponse(Phase phase, uint32_t status, uint32_t value = 0);
    void refuse(const uint8_t* data, size_t len, const Sense& s);
    void startCommand(const uint8_t* block);
    void finishDataOut(const uint8_t* payload, size_t len);

    // Commands (SimCommands.cpp).
    Plan plan(const std::array<uint8_t, 12>& block);
    Plan planRead(const std::array<uint8_t, 12>& block);
    std::optional<Sense> accept(const std::array<uint8_t, 12>& block, const std::vector<uint8_t>& payload);
    std::optional<Sense> acceptWindows(const std::vector<uint8_t>& payload);

    // Feeder and page data (SimPageFeed.cpp).
    std::optional<Sense> armScan(const std::vector<uint8_t>& ids);
    Plan readImage(size_t requested);
    Plan objectPosition(uint8_t where);
    std::optional<Sense> startSheet();
    std::optional<Sense> buildPage(FedSheet& f);
    void finishSheet();
    uint8_t finishByte();
    bool continuousFeed() const;
    bool extendedReadArea() const;
    // The belt's width in 1/1200 inch; the feeder is centred on it.
    int32_t beltWidth() const;
};

} // namespace qxsim
