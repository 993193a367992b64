/*
 * Plays the device end of the bulk pipes: each host write is parsed and answered by queueing what
 * the host must read next. out() starts a command, refuses the container or passes a payload to
 * finishDataOut(); in() then hands out the queue in order, command response first, then data if
 * any, then the closing response. Armed faults are looked up before a transfer moves bytes and can
 * halt a pipe, unplug the device or spoil an answer. The last entry of record belongs to the
 * command in progress, so it must exist while a data-out phase is open. The public transfer
 * methods hold the mutex while State works.
 */
#include "SimScanner.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimDeviceData.h"
#include "SimState.h"

namespace qxsim {
namespace {

bool isResponse(Phase p) {
    return p == Phase::CommandResponse || p == Phase::ClosingResponse;
}

// Short and garbage answers only make sense for the 8-byte responses, short
// data only for a data-in phase.
bool phaseMatches(const ArmedFault& a, Phase phase) {
    // A trigger naming one of the two responses picks that one. Naming a phase that is no response
    // keeps such a fault from firing at all.
    if (a.fault == Fault::ShortResponse || a.fault == Fault::GarbageResponse)
        return isResponse(phase) && (a.when.phase == Phase::Any || a.when.phase == phase);
    if (a.fault == Fault::ShortData)
        return phase == Phase::DataIn;
    return a.when.phase == Phase::Any || a.when.phase == phase;
}

// What a failed transfer reports for the faults that move no bytes.
IoResult failedTransfer(Fault f) {
    // Timeout itself takes the default branch.
    switch (f) {
    case Fault::Busy:
        return IoResult::Busy;
    case Fault::IoError:
        return IoResult::IoError;
    default:
        return IoResult::Timeout;
    }
}

} // namespace

SimScanner::State::State(std::vector<Sheet> sheets, SimConfig config)
    : cfg(std::move(config)), feeder(sheets.begin(), sheets.end()), service(factoryServicePage()),
      limits(factoryLimitsPage()) {}

// Searches in the order of arming. The first match with no skips left fires and is removed, so one
// entry spoils one transfer.
std::optional<ArmedFault> SimScanner::State::takeFault(Phase phase, int opcode, uint8_t readType) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!phaseMatches(*it, phase) || (it->when.opcode >= 0 && it->when.opcode != opcode))
            continue;
        // The read type means something only for READ, so a trigger with a readKind never fires on
        // another command.
        if (it->when.readKind >= 0 && (opcode != op::kRead || it->when.readKind != readType))
            continue;
        // A passed fault still lets later entries try for the same transfer. With skip 2, two
        // matching transfers go through and the third fails.
        if (it->when.skip > 0) {
            --it->when.skip;
            continue;
        }
        ArmedFault fired = *it;
        faults.erase(it);
        return fired;
    }
    return std::nullopt;
}

// Drops unread answers and an open data phase, so that no stale response is taken for the answer
// to the next command. Halts, sense data and the record stay.
void SimScanner::State::abortTransaction() {
    toHost.clear();
    awaitingData = false;
}

void SimScanner::State::queueResponse(Phase phase, uint32_t status, uint32_t value) {
    const auto r = wire::response(status, value);
    toHost.push_back({phase, {r.begin(), r.end()}});
}

// Answers a container that cannot be run. Only the failed command response is queued, with no
// closing response after it.
void SimScanner::State::refuse(const uint8_t* data, size_t len, const Sense& s) {
    CommandRecord rec;
    rec.malformed = true;
    rec.status = kFailStatus;
    rec.sense = s;
    // A shorter container leaves the block and opcode zero; the malformed flag keeps count() from
    // taking it for a real opcode 0.
    if (len >= wire::kCommandContainerSize) {
        std::memcpy(rec.block.data(), data + wire::kHeaderSize, wire::kBlockSize);
        rec.opcode = rec.block[0];
    }
    record.push_back(rec);
    sense = s;
    queueResponse(Phase::CommandResponse, kFailStatus);
}

// The caller must have checked the container, since a full block is copied from blockBytes.
void SimScanner::State::startCommand(const uint8_t* blockBytes) {
    CommandRecord rec;
    std::memcpy(rec.block.data(), blockBytes, wire::kBlockSize);
    rec.opcode = rec.block[0];
    // REQUEST SENSE has to find the sense data of the command before it, so it alone does not
    // clear them.
    if (rec.opcode != op::kRequestSense)
        sense = {};

    Plan p;
    auto failure = failures.end();
    // Picks the first matching failure with no skips left and counts down those passed on the way.
    // If unit attention wins below, the picked failure stays armed for a later command.
    for (auto it = failures.begin(); it != failures.end(); ++it)
        if (it->opcode < 0 || it->opcode == rec.opcode) {
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            failure = it;
            break;
        }
    // Reported once after a replug. INQUIRY and REQUEST SENSE run normally and leave it pending.
    if (unitAttention && rec.opcode != op::kInquiry && rec.opcode != op::kRequestSense) {
        unitAttention = false;
        p = refused(sense::kPowerOnReset);
    } else if (failure != failures.end()) {
        p = refused(failure->sense);
        failures.erase(failure);
    } else {
        p = plan(rec.block);
    }

    rec.announced = p.announced;
    if (p.fail) {
        rec.status = kFailStatus;
        rec.sense = p.sense;
        sense = p.sense;
    }
    // The value tells the host how many bytes to expect before it reads any data.
    queueResponse(Phase::CommandResponse, p.fail ? kFailStatus : 0, p.announced);
    if (!p.fail) {
        // A command that takes data gets its closing response from finishDataOut(). For the others
        // the whole answer is queued now; a READ of 4096 bytes queues a response, a 4096-byte data
        // segment and a closing response.
        if (p.dataOut > 0) {
            awaitingData = true;
            dataOutLen = p.dataOut;
        } else {
            if (!p.in.empty())
                toHost.push_back({Phase::DataIn, std::move(p.in)});
            queueResponse(Phase::ClosingResponse, 0);
        }
    }
    // Comes after the outcome is known, and makes this command the record.back() that
    // finishDataOut() and in() work on.
    record.push_back(std::move(rec));
}

// The command response has already reported success, so an error found here reaches the host in
// the closing response.
void SimScanner::State::finishDataOut(const uint8_t* payload, size_t len) {
    awaitingData = false;
    CommandRecord& rec = record.back();
    rec.dataOut.assign(payload, payload + len);
    std::optional<Sense> err;
    // The payload must have exactly the planned length; one byte more or less fails before
    // accept() sees it.
    if (len != dataOutLen)
        err = sense::kInvalidParameter;
    else
        err = accept(rec.block, rec.dataOut);
    if (err) {
        rec.status = kFailStatus;
        rec.sense = *err;
        sense = *err;
    }
    queueResponse(Phase::ClosingResponse, err ? kFailStatus : 0);
}

IoResult SimScanner::State::out(const uint8_t* data, size_t len, size_t& written) {
    written = 0;
    if (!plugged)
        return IoResult::NoDevice;
    if (outHalted)
        return IoResult::Stall;
    // Decided by what the device expects, not by what the host sends: a new command sent in place
    // of the data still matches data-out faults.
    const Phase phase = awaitingData ? Phase::DataOut : Phase::Command;
    int opcode = -1;
    uint8_t readType = 0;
    if (phase == Phase::DataOut) {
        opcode = record.back().opcode;
        readType = record.back().block[2];
    } else if (data != nullptr && len >= wire::kCommandContainerSize) {
        // Read from the raw bytes before the container is checked. A shorter write keeps opcode
        // -1, so it can only hit faults armed for any command.
        opcode = data[wire::kHeaderSize];
        readType = data[wire::kHeaderSize + 2];
    }
    if (auto f = takeFault(phase, opcode, readType)) {
        switch (f->fault) {
        // The write is not recorded and moves no bytes. The sense from the trigger waits for the
        // REQUEST SENSE that follows clearHalt().
        case Fault::Stall:
            outHalted = true;
            abortTransaction();
            sense = f->when.sense;
            return IoResult::Stall;
        case Fault::Unplug:
            // With afterBytes 10, a 24-byte command reports 10 bytes written, and those bytes are
            // never parsed.
            written = std::min(f->when.afterBytes, len);
            plugged = false;
            abortTransaction();
            return IoResult::NoDevice;
        default:
            return failedTransfer(f->fault);
        }
    }

    // The transfer counts as complete even if the container is bad; the host learns of that from
    // the response.
    written = len;
    const wire::ContainerCheck check = wire::checkContainer(data, len);
    if (inHalted) {
        // Until the host clears the stall the device takes no new command, so
        // the sense data of the stalled one survive for REQUEST SENSE.
        CommandRecord dropped;
        if (check == wire::ContainerCheck::Command)
            std::memcpy(dropped.block.data(), data + wire::kHeaderSize, wire::kBlockSize);
        dropped.opcode = dropped.block[0];
        dropped.status = kFailStatus;
        dropped.sense = sense;
        record.push_back(dropped);
        return IoResult::Ok;
    }
    if (phase == Phase::DataOut && check == wire::ContainerCheck::Data) {
        finishDataOut(data + wire::kHeaderSize, len - wire::kHeaderSize);
        return IoResult::Ok;
    }
    if (phase == Phase::DataOut) {
        // The host skipped the data phase: the command dies with a sequence error.
        CommandRecord& rec = record.back();
        rec.status = kFailStatus;
        rec.sense = sense::kSequenceError;
        awaitingData = false;
        // Anything but a new command ends the old one with a failed closing response. A new
        // command runs below and gets its own answers, while the old record keeps the sequence
        // error.
        if (check != wire::ContainerCheck::Command) {
            sense = rec.sense;
            queueResponse(Phase::ClosingResponse, kFailStatus);
            return IoResult::Ok;
        }
    }
    // A new command drops whatever the host left unread of the previous one.
    toHost.clear();
    // A data container that no command asked for is out of sequence; other bad containers are an
    // invalid field.
    if (check == wire::ContainerCheck::Command)
        startCommand(data + wire::kHeaderSize);
    else
        refuse(data, len, check == wire::ContainerCheck::Data ? sense::kSequenceError : sense::kInvalidField);
    return IoResult::Ok;
}

// Each call serves a single segment, so a large buffer never receives a response and the data
// behind it together.
IoResult SimScanner::State::in(uint8_t* data, size_t len, size_t& got) {
    got = 0;
    if (!plugged)
        return IoResult::NoDevice;
    if (inHalted)
        return IoResult::Stall;
    if (toHost.empty())
        return IoResult::Timeout; // nothing to say: the host would wait out its time-out
    // Returns before the fault lookup, so an empty read uses up no fault.
    if (len == 0 || data == nullptr)
        return IoResult::Ok;
    Segment& seg = toHost.front();
    // After clearRecord() there may be no command to name; only faults armed for any command can
    // then fire.
    const int opcode = record.empty() ? -1 : record.back().opcode;
    const uint8_t readType = record.empty() ? 0 : record.back().block[2];
    const size_t remaining = seg.bytes.size() - seg.pos;
    if (auto f = takeFault(seg.phase, opcode, readType)) {
        switch (f->fault) {
        case Fault::Stall:
            inHalted = true;
            abortTransaction();
            sense = f->when.sense;
            return IoResult::Stall;
        case Fault::Unplug:
            // Bounded by the trigger, the host's buffer and what is left of the segment.
            got = std::min({f->when.afterBytes, len, remaining});
            std::memcpy(data, seg.bytes.data() + seg.pos, got);
            plugged = false;
            abortTransaction();
            return IoResult::NoDevice;
        case Fault::ShortResponse:
            // Just this response is cut short; segments queued behind it can still be read.
            got = std::min({len, remaining, size_t(4)});
            std::memcpy(data, seg.bytes.data() + seg.pos, got);
            toHost.pop_front();
            return IoResult::Ok;
        case Fault::GarbageResponse:
            // The rest of the transaction is dropped, so the next read times out instead of
            // finding a good response.
            got = std::min(len, wire::kResponseSize);
            std::memset(data, 0xA5, got);
            abortTransaction();
            return IoResult::Ok;
        case Fault::ShortData:
            // With 1000 bytes left and a buffer of 4096 the host gets 500.
            got = std::min(len, remaining) / 2;
            std::memcpy(data, seg.bytes.data() + seg.pos, got);
            if (!record.empty())
                record.back().bytesIn += got;
            toHost.pop_front(); // the rest never comes; the closing response follows
            return IoResult::Ok;
        default:
            // The queue is untouched and the fault is spent, so repeating the read delivers the
            // same bytes.
            return failedTransfer(f->fault);
        }
    }
    // A segment may take several reads: 10000 bytes in a 4096-byte buffer come as 4096, 4096 and
    // 1808, and only then is it removed.
    got = std::min(len, remaining);
    std::memcpy(data, seg.bytes.data() + seg.pos, got);
    seg.pos += got;
    if (seg.phase == Phase::DataIn && !record.empty())
        record.back().bytesIn += got;
    if (seg.pos == seg.bytes.size())
        toHost.pop_front();
    return IoResult::Ok;
}

// --- public face ----------------------------------------------------------

SimScanner::SimScanner(std::vector<Sheet> sheets, SimConfig config)
    : s_(std::make_unique<State>(std::move(sheets), std::move(config))) {}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares it.
SimScanner::~SimScanner() = default;

std::unique_ptr<SimScanner> SimScanner::fromEnvironment(std::string* error) {
    if (error)
        error->clear();
    const char* which = std::getenv("QXT72_SIMULATOR");
    if (which == nullptr || *which == '\0' || std::strcmp(which, "0") == 0)
        return nullptr;
    std::string why;
    std::vector<Sheet> sheets;
    if (std::strcmp(which, "1") == 0)
        sheets = builtInSheets();
    else if (!loadSheetStack(which, sheets, why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    auto sim = std::make_unique<SimScanner>(std::move(sheets));
    if (const char* button = std::getenv("QXT72_SIM_BUTTON_FILE"); button != nullptr && *button != '\0')
        sim->watchButtonFile(button);
    // A list that fails to parse discards the simulator, so none runs with only part of its
    // faults.
    if (const char* faults = std::getenv("QXT72_SIM_FAULTS"); faults != nullptr && *faults != '\0') {
        if (!sim->applyFaultList(faults, why)) {
            if (error)
                *error = "QXT72_SIM_FAULTS: " + why;
            return nullptr;
        }
    }
    return sim;
}

// The time-out goes unused because no answer is ever waited for.
IoResult SimScanner::bulkOut(const uint8_t* data, size_t len, size_t& written, uint32_t) {
    std::lock_guard lock(mutex_);
    return s_->out(data, len, written);
}

IoResult SimScanner::bulkIn(uint8_t* data, size_t len, size_t& got, uint32_t) {
    std::lock_guard lock(mutex_);
    return s_->in(data, len, got);
}

// Either pipe's clear drops the whole transaction, including answers not yet read. The sense data
// survive for REQUEST SENSE.
IoResult SimScanner::clearHalt(bool inPipe) {
    std::lock_guard lock(mutex_);
    if (!s_->plugged)
        return IoResult::NoDevice;
    (inPipe ? s_->inHalted : s_->outHalted) = false;
    s_->abortTransaction();
    return IoResult::Ok;
}

uint32_t SimScanner::locationId() const {
    std::lock_guard lock(mutex_);
    return s_->cfg.locationId;
}

bool SimScanner::plugged() const {
    std::lock_guard lock(mutex_);
    return s_->plugged;
}

bool SimScanner::hasInterface() const {
    std::lock_guard lock(mutex_);
    return !s_->noInterface;
}

// Jam, double feed and skew share one slot, so a second one set before the next sheet replaces the
// first. The trigger counts only for transport faults, which queue up side by side.
void SimScanner::injectFault(Fault fault, const FaultTrigger& when) {
    std::lock_guard lock(mutex_);
    switch (fault) {
    case Fault::PaperJam:
        s_->nextSheetFault = SheetFault::PaperJam;
        break;
    case Fault::DoubleFeed:
        s_->nextSheetFault = SheetFault::DoubleFeed;
        break;
    case Fault::Skew:
        s_->nextSheetFault = SheetFault::Skew;
        break;
    case Fault::CoverOpen:
        s_->coverOpen = true;
        break;
    case Fault::EmptyFeeder:
        // A sheet already being read is in current, not in the feeder, and is not touched.
        s_->feeder.clear();
        s_->sheetLoaded = false;
        break;
    case Fault::NoInterface:
        s_->noInterface = true;
        break;
    default: // transport faults wait for their transfer
        s_->faults.push_back({fault, when});
        break;
    }
}

// Unlike a transport fault this counts commands, not transfers.
void SimScanner::failNextCommand(int opcode, const Sense& s, uint32_t skip) {
    std::lock_guard lock(mutex_);
    s_->failures.push_back({opcode, s, skip});
}

void SimScanner::closeCover() {
    std::lock_guard lock(mutex_);
    s_->coverOpen = false;
}

// Windows, scan parameters, sheets and armed faults are kept; only the pipes and the transaction
// start afresh.
void SimScanner::replug() {
    std::lock_guard lock(mutex_);
    s_->plugged = true;
    s_->inHalted = s_->outHalted = false;
    s_->abortTransaction();
    s_->unitAttention = true;
}

// Takes back what is armed, not what has happened: an open cover, a blocked path, a halted pipe or
// an unplugged device stays so.
void SimScanner::clearFaults() {
    std::lock_guard lock(mutex_);
    s_->faults.clear();
    s_->failures.clear();
    s_->nextSheetFault.reset();
    s_->noInterface = false;
}

void SimScanner::addSheets(const std::vector<Sheet>& sheets) {
    std::lock_guard lock(mutex_);
    s_->feeder.insert(s_->feeder.end(), sheets.begin(), sheets.end());
}

// Includes a sheet loaded by OBJECT POSITION until its first READ takes it.
size_t SimScanner::sheetsInFeeder() const {
    std::lock_guard lock(mutex_);
    return s_->feeder.size();
}

size_t SimScanner::sheetsFed() const {
    std::lock_guard lock(mutex_);
    return s_->fed;
}

void SimScanner::pressKey(uint8_t keyNumber) {
    std::lock_guard lock(mutex_);
    s_->key = keyNumber;
}

void SimScanner::watchButtonFile(std::string path) {
    std::lock_guard lock(mutex_);
    s_->buttonFile = std::move(path);
}

void SimScanner::State::takeButtonFile() {
    if (buttonFile.empty())
        return;
    // Small, regular, not through a link; whatever it says, it is used once.
    const int fd = ::open(buttonFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // No file is the usual case and means no key was pressed.
    if (fd < 0)
        return;
    char text[16] = {};
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Reading one byte less than the buffer keeps the text terminated. Anything but a regular file
    // counts as a failed read, yet still passes through the close and unlink.
    const ssize_t n = regular ? ::read(fd, text, sizeof text - 1) : -1;
    ::close(fd);
    ::unlink(buttonFile.c_str());
    if (n <= 0)
        return;
    std::string word(text, static_cast<size_t>(n));
    // Lets a file written with a line end match: "stop\n" becomes "stop".
    while (!word.empty() && (word.back() == '\n' || word.back() == ' '))
        word.pop_back();
    if (word == "stop") {
        stopKey = true;
    } else if (word == "secondary") {
        secondaryKey = true;
    } else {
        char* end = nullptr;
        const long number = std::strtol(word.c_str(), &end, 10);
        // The whole word must be a number in range, so "7" is taken while "7x", "16" and an empty
        // word are ignored.
        if (end != word.c_str() && *end == '\0' && number >= 1 && number <= 15)
            key = static_cast<uint8_t>(number);
    }
}

void SimScanner::pressStopKey() {
    std::lock_guard lock(mutex_);
    s_->stopKey = true;
}

void SimScanner::pressSecondaryKey() {
    std::lock_guard lock(mutex_);
    s_->secondaryKey = true;
}

void SimScanner::setDocumentReadyByte(std::optional<uint8_t> value) {
    std::lock_guard lock(mutex_);
    s_->documentReadyOverride = value;
}

// Returns a copy, so the caller can walk it while another thread goes on sending commands.
std::vector<CommandRecord> SimScanner::commands() const {
    std::lock_guard lock(mutex_);
    return s_->record;
}

// Commands dropped while the in pipe was halted are counted too; only refused containers are left
// out.
size_t SimScanner::count(uint8_t opcode) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const CommandRecord& r : s_->record)
        n += r.opcode == opcode && !r.malformed;
    return n;
}

// Answers already queued stay readable, but their bytes are no longer counted in any record.
void SimScanner::clearRecord() {
    std::lock_guard lock(mutex_);
    s_->record.clear();
    s_->awaitingData = false; // a data phase needs its command's record
}

WindowSetting SimScanner::window(uint8_t id) const {
    std::lock_guard lock(mutex_);
    // An unknown id yields a default window with set false.
    return id < 2 ? s_->windows[id] : WindowSetting{};
}

std::array<uint8_t, 16> SimScanner::scanParameter(uint8_t kind, uint16_t side) const {
    std::lock_guard lock(mutex_);
    // Kind 6 is kept per side, side 0 in slot 6 and side 1 in slot 7. Kind 7 is therefore no kind
    // of its own and returns zeros.
    if (kind == 6 && side == 1)
        return s_->params[7];
    return kind < 7 ? s_->params[kind] : std::array<uint8_t, 16>{};
}

std::array<AdjustSide, 2> SimScanner::adjustData() const {
    std::lock_guard lock(mutex_);
    return s_->adjust;
}

std::array<uint8_t, 128> SimScanner::servicePage() const {
    std::lock_guard lock(mutex_);
    return s_->service;
}

// Takes effect with the next sheet: buildPage() reads the sensor offset from bytes 0 to 3, and
// startSheet() counts on from bytes 4 to 7.
void SimScanner::setServicePage(const std::array<uint8_t, 128>& page) {
    std::lock_guard lock(mutex_);
    s_->service = page;
}

std::array<uint8_t, 128> SimScanner::limitsPage() const {
    std::lock_guard lock(mutex_);
    return s_->limits;
}

void SimScanner::setLimitsPage(const std::array<uint8_t, 128>& page) {
    std::lock_guard lock(mutex_);
    s_->limits = page;
}

// A reference into the simulator, not a copy, so it must not outlive it.
const SimConfig& SimScanner::config() const {
    return s_->cfg;
}

// Only looks: unlike a new command from the host, this leaves the sense data in place.
Sense SimScanner::pendingSense() const {
    std::lock_guard lock(mutex_);
    return s_->sense;
}

} // namespace qxsim
