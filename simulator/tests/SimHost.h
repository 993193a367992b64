#pragma once
// A minimal host end for driving the simulated scanner in tests: builds the
// containers and runs the three phases of one command.

#include <array>
#include <cstdint>
#include <vector>

#include "SimScanner.h"
#include "SimWire.h"

namespace qxsim::test {

struct Exchange {
    IoResult io = IoResult::Ok;
    uint32_t status = 0;     // of the response that ended the command
    uint32_t announced = 0;  // value of the command response
    std::vector<uint8_t> in; // data-in bytes
};

inline std::vector<uint8_t> commandContainer(const std::array<uint8_t, 12>& block) {
    std::vector<uint8_t> c(wire::kCommandContainerSize, 0);
    wire::putBe32(c.data(), 20);
    wire::putBe16(c.data() + 4, wire::kCommandType);
    c[6] = wire::kCommandMarker;
    std::copy(block.begin(), block.end(), c.begin() + 12);
    return c;
}

inline std::vector<uint8_t> dataContainer(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> c(wire::kHeaderSize + payload.size(), 0);
    wire::putBe32(c.data(), uint32_t(payload.size() + 8));
    wire::putBe16(c.data() + 4, wire::kDataType);
    c[6] = wire::kDataMarker;
    std::copy(payload.begin(), payload.end(), c.begin() + 12);
    return c;
}

class SimHost {
public:
    explicit SimHost(SimScanner& sim) : sim_(sim) {}

    IoResult write(const std::vector<uint8_t>& bytes) {
        size_t written = 0;
        return sim_.bulkOut(bytes.data(), bytes.size(), written, 90000);
    }

    // Reads one 8-byte response; false when the transfer failed.
    bool response(Exchange& e, bool first) {
        std::array<uint8_t, 8> r{};
        size_t got = 0;
        e.io = sim_.bulkIn(r.data(), r.size(), got, 90000);
        if (e.io != IoResult::Ok)
            return false;
        e.status = wire::getBe32(r.data());
        if (first && got >= 8)
            e.announced = wire::getBe32(r.data() + 4);
        return e.status == 0;
    }

    // One command: data out when `out` is given, else `inLength` bytes in
    // (lowered to what the device announces).
    Exchange run(const std::array<uint8_t, 12>& block, const std::vector<uint8_t>* out = nullptr,
                 size_t inLength = 0) {
        Exchange e;
        if ((e.io = write(commandContainer(block))) != IoResult::Ok || !response(e, true))
            return e;
        if (out != nullptr) {
            if ((e.io = write(dataContainer(*out))) != IoResult::Ok)
                return e;
        } else if (inLength > 0) {
            e.in.resize(std::min<size_t>(inLength, e.announced));
            size_t got = 0;
            if (!e.in.empty()) {
                e.io = sim_.bulkIn(e.in.data(), e.in.size(), got, 90000);
                e.in.resize(got);
                if (e.io != IoResult::Ok)
                    return e;
            }
        }
        response(e, false);
        return e;
    }

    Exchange send(const std::array<uint8_t, 12>& block, const std::vector<uint8_t>& payload) {
        return run(block, &payload);
    }

    Exchange read(uint8_t type, uint16_t qualifier, uint32_t length) {
        std::array<uint8_t, 12> b{0x28, 0, type};
        wire::putBe16(b.data() + 4, qualifier);
        b[6] = uint8_t(length >> 16);
        b[7] = uint8_t(length >> 8);
        b[8] = uint8_t(length);
        return run(b, nullptr, length);
    }

    Sense requestSense() {
        const Exchange e = run({0x03, 0, 0, 0, 14}, nullptr, 14);
        Sense s;
        if (e.in.size() == 14) {
            s.key = e.in[2] & 0x0F;
            s.asc = e.in[12];
            s.ascq = e.in[13];
            s.endOfMedium = (e.in[2] & 0x40) != 0;
            s.incorrectLength = (e.in[2] & 0x20) != 0;
            s.information = wire::getBe32(e.in.data() + 3);
        }
        return s;
    }

    // SET WINDOW for one window with the values the scan start uses.
    Exchange setWindow(uint8_t id, uint16_t dpi, int32_t top, int32_t width, int32_t length,
                       uint8_t composition) {
        std::vector<uint8_t> p(52, 0);
        wire::putBe16(p.data() + 6, 44);
        uint8_t* d = p.data() + 8;
        d[0] = id;
        wire::putBe16(d + 2, dpi);
        wire::putBe16(d + 4, dpi);
        wire::putBe32(d + 10, uint32_t(top));
        wire::putBe32(d + 14, uint32_t(width));
        wire::putBe32(d + 18, uint32_t(length));
        d[25] = composition;
        d[26] = 8;
        d[29] = 0xA0;
        d[32] = 0x80;
        d[33] = 0x5A;
        return send({0x24, 0, 0, 0, 0, 0, 0, 0, 52}, p);
    }

    Exchange setScanParameter(uint8_t kind, uint16_t side, const std::vector<uint8_t>& payload) {
        return send({0xE5, 0, kind, 0, uint8_t(side >> 8), uint8_t(side), 0, 0, 16}, payload);
    }

    Exchange scan(const std::vector<uint8_t>& ids) { return send({0x1B, 0, 0, 0, uint8_t(ids.size())}, ids); }

    // Reads image data until the device ends the page; returns the bytes and
    // leaves the sense that ended it in `end`.
    std::vector<uint8_t> readPage(Sense& end, uint32_t chunk = 2u << 20) {
        std::vector<uint8_t> all;
        for (int guard = 0; guard < 100000; ++guard) {
            Exchange e = read(0x00, 0, chunk);
            if (e.io != IoResult::Ok)
                break;
            if (e.status != 0) {
                end = requestSense();
                return all;
            }
            all.insert(all.end(), e.in.begin(), e.in.end());
        }
        end = Sense::of(0xF, 0xFFFF);
        return all;
    }

private:
    SimScanner& sim_;
};

} // namespace qxsim::test
