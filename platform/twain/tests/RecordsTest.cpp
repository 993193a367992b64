/*
 * Checks the TWAIN records and helpers with GoogleTest: field offsets, memory handles, Pascal
 * strings and 16.16 fixed-point numbers. The layout test compares compiled offsets with fixed
 * numbers, so a changed field type or packing shows up as a failure. The handle tests take a block
 * from creation through lock and unlock to disposal, then pass null, foreign and disposed handles
 * to the same functions. The tests share no state, so their order does not matter.
 */
#include "twain/Fix32.h"
#include "twain/PascalString.h"
#include "twain/Twain.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using qx::twain::FromFix32;
using qx::twain::GetPascalString;
using qx::twain::SetPascalString;
using qx::twain::ToFix32;

// Offsets that applications and data sources built elsewhere rely on.
TEST(TwainRecords, IdentityHasTheNaturalLayout) {
    EXPECT_EQ(offsetof(TW_IDENTITY, Version), 4u);
    EXPECT_EQ(offsetof(TW_IDENTITY, ProtocolMajor), 46u);
    EXPECT_EQ(offsetof(TW_IDENTITY, ProtocolMinor), 48u);
    // The 2-byte ProtocolMinor ends at 50, but natural alignment pads the 4-byte group mask to 52;
    // 2-byte packing would put it at 50.
    EXPECT_EQ(offsetof(TW_IDENTITY, SupportedGroups), 52u);
    EXPECT_EQ(offsetof(TW_IDENTITY, Manufacturer), 56u);
    EXPECT_EQ(offsetof(TW_IDENTITY, ProductFamily), 90u);
    EXPECT_EQ(offsetof(TW_IDENTITY, ProductName), 124u);
    EXPECT_EQ(offsetof(TW_ENUMERATION, ItemList), kTwEnumerationHeaderSize);
    EXPECT_EQ(offsetof(TW_ARRAY, ItemList), kTwArrayHeaderSize);
    EXPECT_EQ(offsetof(TW_ONEVALUE, Item), kTwOneValueItemOffset);
    EXPECT_EQ(offsetof(TW_DEVICEEVENT, PowerSupply), 268u);
}

TEST(TwainHandle, NewBlocksAreZeroFilledAndSized) {
    TW_HANDLE h = twHandleNew(40);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(twHandleSize(h), 40u);
    auto* bytes = static_cast<unsigned char*>(twHandleLock(h));
    // Asserted rather than expected, since the loop below reads through this pointer.
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    twHandleUnlock(h);
    twHandleDispose(h);
}

TEST(TwainHandle, NullAndForeignHandlesAreRefused) {
    EXPECT_EQ(twHandleLock(nullptr), nullptr);
    EXPECT_EQ(twHandleSize(nullptr), 0u);
    twHandleUnlock(nullptr);
    twHandleDispose(nullptr);

    // Memory that did not come from the allocator is not taken for a handle.
    alignas(16) unsigned char foreign[64] = {};
    auto* fake = reinterpret_cast<TW_HANDLE>(foreign);
    EXPECT_EQ(twHandleLock(fake), nullptr);
    EXPECT_EQ(twHandleSize(fake), 0u);
    twHandleDispose(fake);

    EXPECT_EQ(twHandleNew(std::numeric_limits<size_t>::max()), nullptr);
}

TEST(TwainHandle, DisposedAndShortForeignHandlesAreRefusedUnread) {
    // Under the address sanitizer a read of the freed block or past the
    // small foreign one would fail the test.
    TW_HANDLE h = twHandleNew(8);
    ASSERT_NE(h, nullptr);
    twHandleDispose(h);
    EXPECT_EQ(twHandleLock(h), nullptr);
    EXPECT_EQ(twHandleSize(h), 0u);
    twHandleUnlock(h);
    // A second dispose has to be refused as well: freeing the same block twice would corrupt the
    // heap.
    twHandleDispose(h);

    auto tiny = std::make_unique<unsigned char[]>(2);
    auto* fake = reinterpret_cast<TW_HANDLE>(tiny.get());
    EXPECT_EQ(twHandleLock(fake), nullptr);
    EXPECT_EQ(twHandleSize(fake), 0u);
    twHandleDispose(fake);
}

TEST(PascalString, CutsToTheSlotAndZeroFillsTheRest) {
    uint8_t slot[8];
    std::memset(slot, 0xAA, sizeof slot);
    SetPascalString(slot, "abcdefghij");
    // One of the eight bytes holds the length, so seven of the ten characters fit.
    EXPECT_EQ(slot[0], 7);
    EXPECT_EQ(GetPascalString(slot), "abcdefg");

    SetPascalString(slot, "ab");
    EXPECT_EQ(slot[0], 2);
    // The longer string above left letters in these bytes, so zeros here show that a shorter one
    // clears them.
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(slot[i], 0) << i;
}

TEST(PascalString, LengthByteBeyondTheSlotIsCut) {
    uint8_t slot[4] = {200, 'x', 'y', 'z'};
    EXPECT_EQ(GetPascalString(slot), "xyz");
}

struct Fix32Case {
    float value;
    int16_t whole;
    uint16_t frac;
};

TEST(Fix32, RoundsAsTheStandardRuleSays) {
    // -1.5 * 65536 is -98304, while -2 and 0x8001 make -131072 + 32769 = -98303: adding 0.5 and
    // truncating towards zero lands one step higher.
    const Fix32Case cases[] = {
        {300.0f, 300, 0},
        {0.5f, 0, 0x8000},
        {1.5f, 1, 0x8000},
        {-1.5f, -2, 0x8001},
        {0.0f, 0, 0},
        // Beyond what 16.16 holds: saturated, not undefined.
        {1e10f, 32767, 0xffff},
        {-1e10f, -32768, 0},
        {std::nanf(""), 0, 0},
    };
    for (const Fix32Case& c : cases) {
        const TW_FIX32 f = ToFix32(c.value);
        EXPECT_EQ(f.Whole, c.whole) << c.value;
        EXPECT_EQ(f.Frac, c.frac) << c.value;
    }
    // Frac is unsigned and adds to Whole below zero too: -2 + 32768/65536 = -1.5.
    EXPECT_FLOAT_EQ(FromFix32(TW_FIX32{-2, 0x8000}), -1.5f);
    EXPECT_FLOAT_EQ(FromFix32(TW_FIX32{300, 0}), 300.0f);
}

} // namespace
