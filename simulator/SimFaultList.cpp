// Fault lists switch the simulator's faults on from text, e.g. from
// QXT72_SIM_FAULTS when the simulator is made from the environment:
//
//   list  := item { "," item }
//   item  := name [ ":" opcode ] { suffix }
//   suffix:= "%" type      READ data type code the fault waits for
//          | "." phase     cmd | resp | out | in | close
//          | "@" n         let n matching transfers pass first
//          | "+" n         unplug: bytes that still move
//          | "=" key "/" code   sense data (stall: reported afterwards;
//                               sense: the command fails with them)
//   name  := jam | doublefeed | skew | cover | empty            (sheet and feeder)
//          | nointerface                                        (the device at open)
//          | stall | timeout | unplug | short | garbage | shortdata
//          | busy | ioerror                                      (transport)
//          | sense                                              (a failing command)
// Numbers are decimal or 0x-prefixed hex; the sense code is four hex digits
// of ASC and ASCQ, e.g. "sense:0x00=2/0400" or "stall:0x28%0x00.in@2=3/8000".

#include <charconv>
#include <string_view>

#include "NameTable.h"
#include "SimScanner.h"

namespace qxsim {
namespace {

constexpr Named<Fault> kFaultNames[] = {
    {"jam", Fault::PaperJam},        {"doublefeed", Fault::DoubleFeed},
    {"skew", Fault::Skew},           {"cover", Fault::CoverOpen},
    {"empty", Fault::EmptyFeeder},   {"stall", Fault::Stall},
    {"timeout", Fault::Timeout},     {"unplug", Fault::Unplug},
    {"short", Fault::ShortResponse}, {"garbage", Fault::GarbageResponse},
    {"shortdata", Fault::ShortData}, {"busy", Fault::Busy},
    {"ioerror", Fault::IoError},     {"nointerface", Fault::NoInterface},
};

constexpr Named<Phase> kPhaseNames[] = {
    {"cmd", Phase::Command}, {"resp", Phase::CommandResponse},  {"out", Phase::DataOut},
    {"in", Phase::DataIn},   {"close", Phase::ClosingResponse},
};

constexpr size_t kMaxItems = 64;

bool number(std::string_view text, uint64_t limit, uint64_t& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && ptr == text.data() + text.size() && out <= limit;
}

bool senseCode(std::string_view text, Sense& s) {
    const size_t slash = text.find('/');
    uint64_t key = 0, code = 0;
    if (slash == std::string_view::npos || text.size() - slash - 1 != 4 ||
        !number(text.substr(0, slash), 15, key))
        return false;
    const std::string_view hex = text.substr(slash + 1);
    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
    if (ec != std::errc() || ptr != hex.data() + hex.size())
        return false;
    s = Sense::of(uint8_t(key), uint16_t(code));
    return true;
}

// Splits "name:op%t.p@n+b=k/c" at the suffix characters.
bool parseItem(std::string_view item, std::string_view& name, FaultTrigger& t, bool& hasSense,
               std::string& why) {
    constexpr std::string_view kMarks = ":%.@+=";
    size_t end = item.find_first_of(kMarks);
    name = item.substr(0, end);
    while (end != std::string_view::npos) {
        const char mark = item[end];
        size_t next = mark == '=' ? std::string_view::npos : item.find_first_of(kMarks, end + 1);
        const std::string_view value =
            item.substr(end + 1, next == std::string_view::npos ? next : next - end - 1);
        uint64_t n = 0;
        bool ok = false;
        switch (mark) {
        case ':':
            ok = number(value, 0xFF, n) && (t.opcode = int(n), true);
            break;
        case '%':
            ok = number(value, 0xFF, n) && (t.readKind = int(n), true);
            break;
        case '.':
            ok = lookUp(kPhaseNames, value, t.phase);
            break;
        case '@':
            ok = number(value, 1u << 30, n) && (t.skip = uint32_t(n), true);
            break;
        case '+':
            ok = number(value, 1u << 30, n) && (t.afterBytes = size_t(n), true);
            break;
        case '=':
            ok = senseCode(value, t.sense) && (hasSense = true);
            break;
        }
        if (!ok) {
            why = "bad value after '" + std::string(1, mark) + "' in \"" + std::string(item) + "\"";
            return false;
        }
        end = next;
    }
    return true;
}

} // namespace

bool SimScanner::applyFaultList(const std::string& list, std::string& error) {
    struct Parsed {
        bool isSense;
        Fault fault;
        FaultTrigger trigger;
    };
    std::vector<Parsed> parsed;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty())
            continue;
        if (parsed.size() == kMaxItems) {
            error = "more than 64 faults";
            return false;
        }
        std::string_view name;
        FaultTrigger trigger;
        bool hasSense = false;
        if (!parseItem(item, name, trigger, hasSense, error))
            return false;
        if (name == "sense") {
            if (!hasSense) {
                error = "\"sense\" needs =key/code";
                return false;
            }
            parsed.push_back({true, Fault::Stall, trigger});
            continue;
        }
        Fault fault{};
        if (!lookUp(kFaultNames, name, fault)) {
            error = "unknown fault \"" + std::string(name) + "\"";
            return false;
        }
        parsed.push_back({false, fault, trigger});
    }
    // Nothing is switched on unless the whole list parsed.
    for (const Parsed& p : parsed) {
        if (p.isSense)
            failNextCommand(p.trigger.opcode, p.trigger.sense, p.trigger.skip);
        else
            injectFault(p.fault, p.trigger);
    }
    error.clear();
    return true;
}

} // namespace qxsim
