#pragma once
// The simulated scanner: a device end that stands in below the USB transport.
// The driver's adapter forwards its bulk transfers here byte for byte; the
// simulator parses the command and data containers, answers every command of
// the device class, feeds sheets from a sheet stack, injects faults on
// request and records everything it was sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SheetStack.h"

namespace qxsim {

// What a bulk transfer ended with; the adapter maps these to device codes.
enum class IoResult {
    Ok,
    Timeout,  // nothing moved within the time-out (answered at once, never waited for)
    Stall,    // the endpoint is halted until clearHalt()
    NoDevice, // unplugged
    Busy,
    IoError,
};

// The three sense bytes the scanner reports, plus the optional extras of
// fixed-format sense data.
struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool endOfMedium = false;
    bool incorrectLength = false;
    uint32_t information = 0; // reported only with incorrectLength

    static constexpr Sense of(uint8_t key, uint16_t ascAscq) {
        return Sense{key, uint8_t(ascAscq >> 8), uint8_t(ascAscq & 0xFF)};
    }
};

// Sense data the simulator raises on its own.
namespace sense {
inline constexpr Sense kPageComplete = Sense::of(0, 0x0000);
inline constexpr Sense kNotReady = Sense::of(2, 0x0400);
inline constexpr Sense kPaperJam = Sense::of(3, 0x8000);
inline constexpr Sense kCoverOpen = Sense::of(3, 0x8001);
inline constexpr Sense kDoubleFeed = Sense::of(3, 0x8101);
inline constexpr Sense kSkew = Sense::of(3, 0x8102);
inline constexpr Sense kNoPaper = Sense::of(3, 0x3A00);
inline constexpr Sense kLampError = Sense::of(3, 0x6000);
inline constexpr Sense kHardwareError = Sense::of(4, 0x4400);
inline constexpr Sense kInvalidOpcode = Sense::of(5, 0x2000);
inline constexpr Sense kInvalidField = Sense::of(5, 0x2400);
inline constexpr Sense kInvalidParameter = Sense::of(5, 0x2600);
inline constexpr Sense kSequenceError = Sense::of(5, 0x2C00);
inline constexpr Sense kPowerOnReset = Sense::of(6, 0x2900);
inline constexpr Sense kAbortedTimeout = Sense::of(11, 0x8000);
} // namespace sense

// The phases of one transaction, as seen from the host.
enum class Phase {
    Command,         // host writes the 24-byte command container
    CommandResponse, // host reads the 8-byte answer to it
    DataOut,         // host writes the data container
    DataIn,          // host reads the data
    ClosingResponse, // host reads the final 8-byte answer
    Any,
};

// Faults a test (or QXT72_SIM_FAULTS) can switch on.
enum class Fault {
    // Sheet and feeder faults: reported through sense data.
    PaperJam,    // next sheet jams half-way: READ fails with 3/8000; it blocks the path until cleared
    DoubleFeed,  // next sheet ends with 3/8101 instead of "page complete"
    CoverOpen,   // cover opens now: medium commands fail with 3/8001 until closeCover()
    Skew,        // next sheet is refused at its first READ with 3/8102; it blocks the path likewise
    EmptyFeeder, // the feeder is emptied: loads and new sheets answer 3/3A00
    // Device fault: the device offers no interface from its next open until clearFaults().
    NoInterface,
    // Transport faults: fire on the transfer that the trigger selects.
    Stall,           // that pipe halts, commands meanwhile are dropped; then REQUEST SENSE reports `sense`
    Timeout,         // that transfer times out (at once)
    Unplug,          // device disappears after `afterBytes` of that transfer
    ShortResponse,   // a response of 4 bytes: status only
    GarbageResponse, // a response whose status word is garbage
    ShortData,       // the data-in phase ends after half of what was announced
    Busy,            // that transfer is refused as busy
    IoError,         // that transfer fails with a bus error
};

// Which transfer a transport fault fires on. Defaults: the next transfer of
// the phase, for any command.
struct FaultTrigger {
    int opcode = -1;   // operation code, -1 for any
    int readKind = -1; // for READ: data type code (byte 2), -1 for any
    Phase phase = Phase::Any;
    uint32_t skip = 0;     // matching transfers that pass before it fires
    size_t afterBytes = 0; // Unplug: bytes that still move in the failing transfer
    Sense sense{};         // Stall: what REQUEST SENSE answers afterwards
};

// Fixed identity and geometry of the simulated device.
struct SimConfig {
    std::string vendor = defaultVendor(); // 8 bytes, space padded on the wire
    std::string product = "QX-T72";
    std::string revision = "1.00";
    uint8_t deviceType = 6; // scanner
    uint16_t baseXResolution = 600;
    uint16_t baseYResolution = 600;
    uint32_t maxWidthPixels = 5104;   // at the base resolution: 10208/1200 inch
    uint32_t maxLengthPixels = 20400; // at the base resolution: 34 inch
    bool ultrasonicSensor = true;
    uint32_t locationId = 0x14200000; // bus 0x14, port 2
    // Upper bound on the bytes one READ of image data announces; 0 = what the
    // host asked for.
    size_t readChunkLimit = 0;
    // READ kind 8 answers "not finished" this many times before "finished".
    uint32_t pageFinishPolls = 0;

    static std::string defaultVendor();
};

// One command as the simulator received and answered it.
struct CommandRecord {
    uint8_t opcode = 0;
    std::array<uint8_t, 12> block{};
    std::vector<uint8_t> dataOut; // payload of the data container, if any
    uint32_t status = 0;          // status of the failing response, 0 when it passed
    uint32_t announced = 0;       // value of the command response (READ: bytes offered)
    size_t bytesIn = 0;           // bytes the host read in the data phase
    Sense sense{};                // sense data the command left behind
    bool malformed = false;       // container refused (bad length, type or marker)
};

// Window descriptor as the device parsed it from SET WINDOW.
struct WindowSetting {
    bool set = false;
    uint8_t id = 0;
    uint16_t xResolution = 0, yResolution = 0;
    int32_t left = 0, top = 0, width = 0, length = 0; // 1/1200 inch
    uint8_t brightness = 0, contrast = 0, composition = 0, bitsPerPixel = 0;
    uint8_t extra1 = 0, extra2 = 0;
};

// The 20-byte per-side block of SET ADJUST DATA.
struct AdjustSide {
    std::array<uint8_t, 3> gain{};
    std::array<uint8_t, 3> offset{};
    std::array<uint16_t, 3> led{};
};

class SimScanner {
public:
    explicit SimScanner(std::vector<Sheet> sheets = builtInSheets(), SimConfig config = {});
    ~SimScanner();
    SimScanner(const SimScanner&) = delete;
    SimScanner& operator=(const SimScanner&) = delete;

    // QXT72_SIMULATOR: unset, empty or "0" = no simulator (null, no error);
    // "1" = the built-in sheet stack; anything else = a sheet-stack file.
    // QXT72_SIM_FAULTS, when set, is applied with applyFaultList(). A file or
    // fault list that does not parse gives null and the reason in `error`.
    static std::unique_ptr<SimScanner> fromEnvironment(std::string* error = nullptr);

    // --- device end, called by the driver's adapter -----------------------
    IoResult bulkOut(const uint8_t* data, size_t len, size_t& written, uint32_t timeoutMs);
    IoResult bulkIn(uint8_t* data, size_t len, size_t& got, uint32_t timeoutMs);
    IoResult clearHalt(bool inPipe);
    uint32_t locationId() const;
    bool plugged() const;
    bool hasInterface() const;

    // --- fault injection ---------------------------------------------------
    void injectFault(Fault fault, const FaultTrigger& when = {});
    // The next command with this operation code (-1 any) fails its command
    // phase and leaves `s` as sense data.
    void failNextCommand(int opcode, const Sense& s, uint32_t skip = 0);
    // A comma-separated list such as "jam,stall:0x28,timeout:0x12@2,unplug:0x28+4096"
    // (see SimFaultList.cpp for the grammar).
    bool applyFaultList(const std::string& list, std::string& error);
    void closeCover();
    // Back on the bus; the first command other than INQUIRY or REQUEST SENSE
    // then fails with unit attention 6/2900.
    void replug();
    void clearFaults();

    // --- the operator's side -----------------------------------------------
    void addSheets(const std::vector<Sheet>& sheets);
    size_t sheetsInFeeder() const;
    size_t sheetsFed() const;
    void pressKey(uint8_t keyNumber); // numbered from 1; reported until read once
    void pressStopKey();
    void pressSecondaryKey();
    // Presses made from another process: a file at `path` holding a key
    // number (1..15), "stop" or "secondary" is read and removed at the next
    // key query. QXT72_SIM_BUTTON_FILE names it for a simulator made from
    // the environment; scripts/press-button.sh writes it.
    void watchButtonFile(std::string path);
    // What the document-ready answer's byte 0 reports from now on; nullopt
    // goes back to what the feeder holds.
    void setDocumentReadyByte(std::optional<uint8_t> value);

    // --- what a test inspects ------------------------------------------------
    std::vector<CommandRecord> commands() const;
    size_t count(uint8_t opcode) const;
    void clearRecord();
    WindowSetting window(uint8_t id) const;
    std::array<uint8_t, 16> scanParameter(uint8_t kind, uint16_t side = 0) const;
    std::array<AdjustSide, 2> adjustData() const;
    std::array<uint8_t, 128> servicePage() const;
    void setServicePage(const std::array<uint8_t, 128>& page);
    std::array<uint8_t, 128> limitsPage() const;
    void setLimitsPage(const std::array<uint8_t, 128>& page);
    const SimConfig& config() const;
    Sense pendingSense() const;

private:
    struct State;
    mutable std::mutex mutex_;
    std::unique_ptr<State> s_;
};

} // namespace qxsim
