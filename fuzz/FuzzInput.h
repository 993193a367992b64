// Reading a fuzzer's input front to back, so that a seed is simply what the
// harness consumes, written in the same order; and the scratch folder that
// harnesses of file loaders write their input into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qxfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool empty() const { return mAt >= mSize; }
    size_t remaining() const { return mSize - mAt; }

    // Missing bytes read as zero.
    uint8_t u8() { return mAt < mSize ? mData[mAt++] : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }

    // Up to count bytes, fewer at the end of the input.
    std::vector<uint8_t> bytes(size_t count) {
        count = count < remaining() ? count : remaining();
        std::vector<uint8_t> out(mData + mAt, mData + mAt + count);
        mAt += count;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(remaining()); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

// The writing side, for the seed maker.
class FuzzOutput {
public:
    void u8(uint8_t v) { mBytes.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void bytes(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + count);
    }
    void bytes(const std::vector<uint8_t>& v) { mBytes.insert(mBytes.end(), v.begin(), v.end()); }

    std::vector<uint8_t>& data() { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

// A private folder below $TMPDIR (else /dev/shm, else /tmp) made once per
// process and removed at exit.
const std::string& ScratchFolder();
// Writes data to a fresh file of that name in the scratch folder; its path.
std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size);

} // namespace qxfuzz
