// Capability objects: typed conversions, the containers they answer, the
// containers they accept, and the pool.
#include "CapEnum.h"
#include "CapPool.h"
#include "CapRange.h"
#include "FixedPoint.h"
#include "GeneralCapabilities.h"
#include "twain/TwainHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qxds {
namespace {

// A handle holding exactly these bytes.
TW_HANDLE HandleOf(const std::vector<uint8_t>& bytes) {
    // The caller owns the handle. Its size is exactly that of the bytes, which matters because the
    // tests for containers that are cut short rely on it.
    TW_HANDLE h = twHandleNew(bytes.size());
    std::memcpy(twHandleLock(h), bytes.data(), bytes.size());
    twHandleUnlock(h);
    return h;
}

std::vector<uint8_t> BytesOf(TW_HANDLE h) {
    const auto* p = static_cast<const uint8_t*>(twHandleLock(h));
    // The length comes from the handle itself, so the size checks in the tests see what was really
    // allocated. The handle stays with the caller.
    std::vector<uint8_t> bytes(p, p + twHandleSize(h));
    twHandleUnlock(h);
    return bytes;
}

// Writes v at the offset and grows the vector when needed; bytes skipped over become zero. The
// width written is that of T, so callers name the type: Put<uint16_t> at 0 followed by
// Put<uint32_t> at 4 gives eight bytes with a zero gap at 2 and 3. Copying bytes avoids any demand
// on alignment.
template <class T> void Put(std::vector<uint8_t>& bytes, size_t offset, T v) {
    if (bytes.size() < offset + sizeof v)
        bytes.resize(offset + sizeof v);
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// Does not check the offset, so a test asserts the container's size first wherever that could be
// wrong.
template <class T> T Get(const std::vector<uint8_t>& bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Eight bytes: the item type at 0, two bytes of padding, and the item as a 32-bit word at 4.
std::vector<uint8_t> OneValue(uint16_t type, uint32_t item) {
    std::vector<uint8_t> c;
    Put<uint16_t>(c, 0, type);
    Put<uint32_t>(c, 4, item);
    return c;
}

// The layout is type at 0, item count at 4, current index at 8, default index at 12 and the items
// from 16. The current value is given as an index into the items and is not checked, so that
// containers with a wrong index can be built too.
std::vector<uint8_t> Enumeration(uint16_t type, uint32_t current, const std::vector<uint16_t>& items) {
    std::vector<uint8_t> c;
    Put<uint16_t>(c, 0, type);
    Put<uint32_t>(c, 4, static_cast<uint32_t>(items.size()));
    Put<uint32_t>(c, 8, current);
    Put<uint32_t>(c, 12, 0);
    for (size_t i = 0; i < items.size(); ++i)
        Put<uint16_t>(c, 16 + 2 * i, items[i]);
    c.resize(16 + 2 * items.size());
    return c;
}

TW_UINT16 Accept(CCapability& cap, uint16_t conType, const std::vector<uint8_t>& container) {
    // The owner keeps the handle alive during the call and releases it afterwards, so a capability
    // must have taken what it needs by the time it returns.
    TwHandleOwner h(HandleOf(container));
    return cap.AcceptsNativeContainer(conType, h.get());
}

CCapOneValue OneValueCap(uint16_t type, uint32_t v = 0) {
    // The same value serves as current and default. It suits item types of up to four bytes, since
    // v holds no more than that.
    return CCapOneValue(type, false, &v, &v);
}

TEST(CapabilityItems, SizesByType) {
    // The index is the type code: a frame takes 16 bytes, and a 32-character string takes 34 with
    // its length byte.
    const uint32_t expected[] = {1, 2, 4, 1, 2, 4, 2, 4, 16, 34, 66, 130, 256};
    for (uint16_t type = 0; type <= 12; ++type)
        EXPECT_EQ(CCapability::GetItemSize(type), expected[type]) << type;
    EXPECT_EQ(CCapability::GetItemSize(kFloat), 4u);
    // A size of 0 marks a code that is no item type; kFloat is accepted although it lies outside
    // the codes 0 to 12.
    EXPECT_EQ(CCapability::GetItemSize(13), 0u);
    EXPECT_EQ(CCapability::GetItemSize(255), 0u);
}

// One row holds both kinds of write: value is a double, wide enough for each number in the table,
// and asFloat chooses the overload that receives it.
struct WriteCase {
    uint16_t type;
    double value;
    bool asFloat;
    uint32_t stored; // the item's bytes as a little-endian word
};

TEST(CapabilityItems, TypedWritesConvertToTheItemType) {
    // Floats lose their fraction towards zero and are held within the type's range: 3.7 gives 3,
    // -1.0 as UINT32 gives 0, and 2^32 gives the largest value. Integers keep their low bytes
    // instead: -1 becomes 0xffffffff, 300 as INT8 becomes 300 - 256 = 44, and 0x10001 as BOOL
    // becomes 1. FIX32 keeps the whole part in the low half and the fraction in the high half, so
    // 1.5 is 0x80000001.
    const WriteCase cases[] = {
        {TWTY_UINT16, 3.7, true, 3},
        {TWTY_UINT32, -1.0, true, 0},
        {TWTY_UINT32, 4294967296.0, true, 0xffffffff},
        {TWTY_UINT32, -1, false, 0xffffffff},
        {TWTY_INT8, 300, false, 44},
        {TWTY_INT16, -2.9, true, 0xfffe},
        {TWTY_INT32, -7.9, true, static_cast<uint32_t>(-7)},
        {TWTY_BOOL, 0x10001, false, 1},
        {TWTY_FIX32, 1.5, true, 0x80000001},
    };
    for (const WriteCase& c : cases) {
        CCapOneValue cap = OneValueCap(c.type);
        const bool ok = c.asFloat ? cap.WriteValue(static_cast<float>(c.value), kCapCurrent)
                                  : cap.WriteValue(static_cast<int64_t>(c.value), kCapCurrent);
        ASSERT_TRUE(ok) << c.type;
        uint32_t stored = 0;
        cap.GetValue(&stored, kCapCurrent);
        // Keeps just the item's own bytes, for example 0xffff for two. Four bytes are handled
        // apart because shifting a 32-bit number by 32 is undefined.
        const uint32_t mask = cap.GetItemSize() == 4 ? 0xffffffff : (1u << (8 * cap.GetItemSize())) - 1;
        EXPECT_EQ(stored & mask, c.stored) << "type " << c.type << " value " << c.value;
    }

    CCapOneValue floatCap = OneValueCap(kFloat);
    // An integer written to a float capability is converted by value; its bits are not copied.
    ASSERT_TRUE(floatCap.WriteValue(2550u, kCapCurrent));
    float f = 0;
    ASSERT_TRUE(floatCap.ReadValue(&f, kCapCurrent));
    EXPECT_FLOAT_EQ(f, 2550.0f);
}

TEST(CapabilityItems, TypedReadsFollowTheTargetsSignedness) {
    int16_t minusTwo = -2;
    CCapOneValue int16Cap(TWTY_INT16, false, &minusTwo, &minusTwo);
    uint32_t u = 0;
    int32_t s = 0;
    float f = 0;
    ASSERT_TRUE(int16Cap.ReadValue(&u, kCapCurrent));
    // The stored 0xfffe is widened by the item's own sign before it goes into the unsigned target,
    // which is why the upper half is filled with ones.
    EXPECT_EQ(u, 0xfffffffeu) << "sign-extended";
    ASSERT_TRUE(int16Cap.ReadValue(&s, kCapCurrent));
    EXPECT_EQ(s, -2);
    ASSERT_TRUE(int16Cap.ReadValue(&f, kCapCurrent));
    EXPECT_FLOAT_EQ(f, -2.0f);

    uint16_t big = 65535;
    CCapOneValue uint16Cap(TWTY_UINT16, false, &big, &big);
    ASSERT_TRUE(uint16Cap.ReadValue(&s, kCapCurrent));
    EXPECT_EQ(s, 65535) << "zero-extended";

    struct FloatRead {
        float stored;
        uint32_t asUnsigned;
        int32_t asSigned;
    };
    // Reading a float follows the same rule as writing one: 299.9 is cut to 299, -5.5 becomes 0
    // when unsigned and -5 when signed, and 5e9 exceeds both targets and gives the largest value
    // of each.
    const FloatRead reads[] = {{299.9f, 299, 299}, {-5.5f, 0, -5}, {5e9f, 0xffffffff, INT32_MAX}};
    for (const FloatRead& r : reads) {
        CCapOneValue cap(kFloat, false, &r.stored, &r.stored);
        ASSERT_TRUE(cap.ReadValue(&u, kCapCurrent));
        ASSERT_TRUE(cap.ReadValue(&s, kCapCurrent));
        EXPECT_EQ(u, r.asUnsigned) << r.stored;
        EXPECT_EQ(s, r.asSigned) << r.stored;
    }
}

TEST(CapabilityItems, FramesAndStringsHaveNoTypedAccess) {
    uint8_t name[34] = {3, 'a', 'b', 'c'};
    CCapOneValue cap(TWTY_STR32, false, name, name);
    EXPECT_FALSE(cap.WriteValue(5, kCapCurrent));
    // The 77 shows that a refused read leaves the caller's variable as it was, so the return value
    // has to be checked.
    uint32_t out = 77;
    EXPECT_FALSE(cap.ReadValue(&out, kCapCurrent));
    EXPECT_EQ(out, 77u);
    // 13 is the first code with no item size, and the constructor throws instead of building a
    // capability that has none.
    EXPECT_THROW(CCapOneValue(13, false, nullptr, nullptr), std::invalid_argument);
}

TEST(CapabilityContainers, OneValueOfEachKind) {
    const float dpi = 300.0f;
    // Floats exist inside the program alone; a container carries them as FIX32, here with the
    // whole part 300 at offset 4 and the fraction 0 at offset 6.
    TwHandleOwner floatC(CCapOneValue(kFloat, false, &dpi, &dpi).CreateNativeContainer());
    std::vector<uint8_t> bytes = BytesOf(floatC.get());
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(Get<uint16_t>(bytes, 0), TWTY_FIX32);
    EXPECT_EQ(Get<int16_t>(bytes, 4), 300);
    EXPECT_EQ(Get<uint16_t>(bytes, 6), 0);

    int16_t minusOne = -1;
    TwHandleOwner intC(CCapOneValue(TWTY_INT16, false, &minusOne, &minusOne).CreateNativeContainer());
    // The item field is 32 bits wide even for a 16-bit type, and the sign fills the upper half.
    EXPECT_EQ(Get<uint32_t>(BytesOf(intC.get()), 4), 0xffffffffu) << "widened with its sign";

    uint8_t name[34] = {2, 'o', 'k'};
    TwHandleOwner strC(CCapOneValue(TWTY_STR32, false, name, name).CreateNativeContainer());
    bytes = BytesOf(strC.get());
    // Longer items start at the same offset 4 but take their full size, so the container is longer
    // than the usual eight bytes.
    ASSERT_EQ(bytes.size(), 4u + 34u);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, name, 34), 0);
}

// current, default, maximum, minimum, step
const float kRangeValues[] = {0.0f, 0.0f, 1000.0f, -1000.0f, 1.0f};

TEST(CapabilityContainers, RangeAcceptsItsEndsAndAnswersFiveWords) {
    CCapRange range(kFloat, false, kRangeValues);
    // Both limits belong to the range. A value beyond them is refused, as 1000.5 is below, and not
    // moved to the nearest limit.
    EXPECT_TRUE(range.WriteValue(-1000.0f, kCapCurrent));
    EXPECT_TRUE(range.WriteValue(1000.0f, kCapCurrent));
    EXPECT_FALSE(range.WriteValue(1000.5f, kCapCurrent));
    float current = 0;
    range.ReadValue(&current, kCapCurrent);
    EXPECT_FLOAT_EQ(current, 1000.0f) << "a refused value leaves the old one";

    TwHandleOwner c(range.CreateNativeContainer());
    const std::vector<uint8_t> bytes = BytesOf(c.get());
    ASSERT_EQ(bytes.size(), sizeof(TW_RANGE));
    EXPECT_EQ(Get<uint16_t>(bytes, 0), TWTY_FIX32);
    // Each field is a FIX32 whose first two bytes are the whole part, so a 16-bit read is enough
    // for these whole numbers.
    EXPECT_EQ(Get<int16_t>(bytes, offsetof(TW_RANGE, MinValue)), -1000);
    EXPECT_EQ(Get<int16_t>(bytes, offsetof(TW_RANGE, MaxValue)), 1000);
    EXPECT_EQ(Get<int16_t>(bytes, offsetof(TW_RANGE, StepSize)), 1);
    EXPECT_EQ(Get<int16_t>(bytes, offsetof(TW_RANGE, CurrentValue)), 1000);
    EXPECT_EQ(Get<int16_t>(bytes, offsetof(TW_RANGE, DefaultValue)), 0);
    EXPECT_EQ(range.GetContainerType(), TWON_RANGE);
}

TEST(CapabilityContainers, EnumerationSelectsListedValuesOnly) {
    const uint16_t types[] = {0, 1, 2};
    // The arguments after the item count are the current index and the default index, here 2 and
    // 0.
    CCapEnum e(TWTY_UINT16, false, types, 3, 2, 0);
    EXPECT_FALSE(e.WriteValue(7, kCapCurrent));
    EXPECT_EQ(e.GetCurrentIndex(), 2);
    EXPECT_EQ(e.GetDefaultIndex(), 0);

    // Reset copies the default to the current value, so the index goes from 2 to 0 and the default
    // stays.
    e.Reset();
    EXPECT_EQ(e.GetCurrentIndex(), 0);
    EXPECT_EQ(e.GetDefaultIndex(), 0);

    EXPECT_TRUE(e.WriteValue(1, kCapCurrent));
    EXPECT_EQ(e.GetCurrentIndex(), 1);
    // Current and default are written separately: the container below still has 1 as its current
    // index, with 2 as the default.
    EXPECT_TRUE(e.WriteValue(2, kCapDefault));
    EXPECT_EQ(e.GetDefaultIndex(), 2);

    TwHandleOwner c(e.CreateNativeContainer());
    const std::vector<uint8_t> bytes = BytesOf(c.get());
    // A header of 16 bytes is followed by three items of two bytes each, so the items keep the
    // width of their type and are not widened as a single value is.
    ASSERT_EQ(bytes.size(), 16u + 3 * 2);
    EXPECT_EQ(Get<uint32_t>(bytes, 4), 3u);
    EXPECT_EQ(Get<uint32_t>(bytes, 8), 1u);
    EXPECT_EQ(Get<uint32_t>(bytes, 12), 2u);
    EXPECT_EQ(Get<uint16_t>(bytes, 16 + 2 * 2), 2);

    // With three items the last valid index is 2. The constructor refuses 3 outright, so an
    // enumeration object has a current item from the start.
    EXPECT_THROW(CCapEnum(TWTY_UINT16, false, types, 3, 3, 0), std::invalid_argument);
}

TEST(CapabilityContainers, StringEnumerationComparesTheCountedCharacters) {
    uint8_t items[2][34] = {{2, 'A', '4'}, {6, 'L', 'e', 't', 't', 'e', 'r'}};
    CCapEnum e(TWTY_STR32, false, items, 2, 0, 0);
    // Only the six counted characters are compared, so this matches the second item in spite of X
    // and Y.
    uint8_t wanted[34] = {6, 'L', 'e', 't', 't', 'e', 'r', 'X', 'Y'}; // bytes past the length do not count
    EXPECT_TRUE(e.SetValue(wanted, kCapCurrent));
    EXPECT_EQ(e.GetCurrentIndex(), 1);
    // The lengths must agree as well: "A" is the beginning of "A4" but not equal to it.
    uint8_t prefix[34] = {1, 'A'};
    EXPECT_FALSE(e.SetValue(prefix, kCapCurrent));
}

TEST(CapabilityContainers, ArrayAppendsNewItemsAndHasNoCurrentValue) {
    const uint16_t ids[] = {1, 2};
    CCapArray a(TWTY_UINT16, false, ids, 2);
    // For an array, writing means adding an item. The value 2 is already there, so the call
    // succeeds and the count stays at 2.
    EXPECT_TRUE(a.WriteValue(2, kCapCurrent));
    EXPECT_EQ(a.GetValueCount(), 2) << "an equal item is not appended twice";
    EXPECT_TRUE(a.WriteValue(9, kCapCurrent));
    EXPECT_EQ(a.GetValueCount(), 3);
    // There is no default list to go back to: the appended 9 is still there after Reset.
    a.Reset();
    EXPECT_EQ(a.GetValueCount(), 3);

    uint32_t out = 55;
    // With no single current value to give, the read fails and leaves the variable alone; items
    // are fetched by index, counted from 0.
    EXPECT_FALSE(a.ReadValue(&out, kCapCurrent));
    EXPECT_EQ(out, 55u);
    uint16_t item = 0;
    EXPECT_TRUE(a.GetValueAtIndex(2, &item));
    EXPECT_EQ(item, 9);
    EXPECT_FALSE(a.GetValueAtIndex(3, &item));
    EXPECT_FALSE(a.GetValueAtIndex(-1, &item));

    const float dpis[] = {150.0f, 300.0f};
    TwHandleOwner c(CCapArray(kFloat, false, dpis, 2).CreateNativeContainer());
    const std::vector<uint8_t> bytes = BytesOf(c.get());
    // An array has no current or default index, so its header is 8 bytes. The two floats follow as
    // FIX32 words, the second one at 12.
    ASSERT_EQ(bytes.size(), 8u + 2 * 4);
    EXPECT_EQ(Get<uint16_t>(bytes, 0), TWTY_FIX32);
    EXPECT_EQ(Get<int16_t>(bytes, 8 + 4), 300);
}

TEST(CapabilityContainers, DuplicatesAreDeepAndOfTheSameKind) {
    CCapRange range(kFloat, false, kRangeValues);
    // Duplicate returns a pointer to the base class, yet the copy remains a range, with its own
    // values and limits.
    std::unique_ptr<CCapability> copy = range.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetContainerType(), TWON_RANGE);
    EXPECT_TRUE(copy->WriteValue(5.0f, kCapCurrent));
    float original = -1;
    range.ReadValue(&original, kCapCurrent);
    EXPECT_FLOAT_EQ(original, 0.0f);
    EXPECT_FALSE(copy->WriteValue(2000.0f, kCapCurrent)) << "the copy keeps the limits";
}

// For each row that expects a failure the test also demands that the current item is unchanged, so
// a refusal must come before anything is written.
struct AcceptCase {
    const char* what;
    TW_UINT16 conType;
    std::vector<uint8_t> container;
    TW_UINT16 expected;
};

// A UINT16 enumeration {0, 1, 2} (as the pixel type) meets what applications send.
TEST(AcceptsNativeContainer, RefusesWhatItCannotApply) {
    // Five bytes: the type, the padding and a single byte of the four-byte item.
    const std::vector<uint8_t> shortOne = {TWTY_UINT16, 0, 0, 0, 1};
    std::vector<uint8_t> shortEnum = Enumeration(TWTY_UINT16, 1, {0, 1, 2});
    // Leaves 19 of 22 bytes: after the header of 16 there is room for one item and half of
    // another, where three are announced.
    shortEnum.resize(shortEnum.size() - 3); // NumItems says more than the block holds
    // All the other words stay zero, including the maximum, which is thus below the current value
    // of 2. The container is still accepted, so a range that is sent in contributes its current
    // value and its own limits are not consulted.
    std::vector<uint8_t> range(sizeof(TW_RANGE), 0);
    Put<uint16_t>(range, 0, TWTY_UINT16);
    Put<uint32_t>(range, offsetof(TW_RANGE, CurrentValue), 2);
    // Well formed and holding one listed value, so what gets it refused is its kind.
    std::vector<uint8_t> array;
    Put<uint16_t>(array, 0, TWTY_UINT16);
    Put<uint32_t>(array, 4, 1);
    Put<uint16_t>(array, 8, 1);

    const AcceptCase cases[] = {
        {"one-value listed", TWON_ONEVALUE, OneValue(TWTY_UINT16, 2), TWCC_SUCCESS},
        {"one-value not listed", TWON_ONEVALUE, OneValue(TWTY_UINT16, 7), TWCC_BADVALUE},
        {"other item type", TWON_ONEVALUE, OneValue(TWTY_INT32, 1), TWCC_BADVALUE},
        {"one-value too short", TWON_ONEVALUE, shortOne, TWCC_BADVALUE},
        {"enumeration applies its current item", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 1, {0, 1, 2}),
         TWCC_SUCCESS},
        {"enumeration index past its items", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 3, {0, 1, 2}),
         TWCC_BADVALUE},
        {"enumeration shorter than its items", TWON_ENUMERATION, shortEnum, TWCC_BADVALUE},
        {"empty enumeration", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 0, {}), TWCC_BADVALUE},
        {"range applies its current value", TWON_RANGE, range, TWCC_SUCCESS},
        {"array", TWON_ARRAY, array, TWCC_BADVALUE},
        {"unknown container", 9, OneValue(TWTY_UINT16, 1), TWCC_BADVALUE},
        {"header cut off", TWON_ONEVALUE, {TWTY_UINT16}, TWCC_BADVALUE},
    };
    const uint16_t items[] = {0, 1, 2};
    for (const AcceptCase& c : cases) {
        // A new capability for each row, so a value applied by an earlier row cannot hide a change
        // or cause one.
        CCapEnum pixelType(TWTY_UINT16, false, items, 3, 0, 0);
        EXPECT_EQ(Accept(pixelType, c.conType, c.container), c.expected) << c.what;
        if (c.expected != TWCC_SUCCESS) {
            EXPECT_EQ(pixelType.GetCurrentIndex(), 0) << c.what << " changed the value";
        }
    }

    CCapEnum pixelType(TWTY_UINT16, false, items, 3, 0, 0);
    EXPECT_EQ(Accept(pixelType, TWON_ENUMERATION, Enumeration(TWTY_UINT16, 1, {0, 1, 2})), TWCC_SUCCESS);
    EXPECT_EQ(pixelType.GetCurrentIndex(), 1);
    // No handle, or a pointer that twHandleNew did not return, is answered with a condition code
    // like any other bad container.
    EXPECT_EQ(pixelType.AcceptsNativeContainer(TWON_ONEVALUE, nullptr), TWCC_BADVALUE);
    alignas(16) uint8_t notAHandle[32] = {};
    EXPECT_EQ(pixelType.AcceptsNativeContainer(TWON_ONEVALUE, reinterpret_cast<TW_HANDLE>(notAHandle)),
              TWCC_BADVALUE);
}

TEST(AcceptsNativeContainer, ReadOnlyRefusesEveryContainer) {
    uint16_t one = 1;
    CCapOneValue readOnly(TWTY_UINT16, true, &one, &one);
    // The read-only check comes first: even the value it already holds is refused, and a null
    // handle gets this code and not TWCC_BADVALUE.
    EXPECT_EQ(Accept(readOnly, TWON_ONEVALUE, OneValue(TWTY_UINT16, 1)), TWCC_CAPBADOPERATION);
    EXPECT_EQ(readOnly.AcceptsNativeContainer(TWON_ONEVALUE, nullptr), TWCC_CAPBADOPERATION);
}

TEST(AcceptsNativeContainer, FixedPointFeedsFloatCapabilities) {
    CCapRange brightness(kFloat, false, kRangeValues);
    // A FIX32 is its whole part plus the fraction divided by 65536, so -12.5 is -13 + 0.5. It lies
    // between two steps of 1 and is accepted all the same: limits are enforced, the step is not.
    const TW_FIX32 half{-13, 0x8000}; // -12.5
    uint32_t word;
    std::memcpy(&word, &half, sizeof word);
    EXPECT_EQ(Accept(brightness, TWON_ONEVALUE, OneValue(TWTY_FIX32, word)), TWCC_SUCCESS);
    float v = 0;
    brightness.ReadValue(&v, kCapCurrent);
    EXPECT_FLOAT_EQ(v, -12.5f);
    const TW_FIX32 tooBright = FloatToFix32(1000.5f);
    std::memcpy(&word, &tooBright, sizeof word);
    EXPECT_EQ(Accept(brightness, TWON_ONEVALUE, OneValue(TWTY_FIX32, word)), TWCC_BADVALUE);

    uint8_t frame[16] = {};
    CCapOneValue frames(TWTY_FRAME, false, frame, frame);
    // A frame is four FIX32 words starting at offset 4. Filling the third and fourth lets Put zero
    // the first two, and byte 8 of the frame is then the low byte of the 9.
    std::vector<uint8_t> c;
    Put<uint16_t>(c, 0, TWTY_FRAME);
    Put<TW_FIX32>(c, 4 + 8, TW_FIX32{9, 0});
    Put<TW_FIX32>(c, 4 + 12, TW_FIX32{7, 0});
    EXPECT_EQ(Accept(frames, TWON_ONEVALUE, c), TWCC_SUCCESS);
    frames.GetValue(frame, kCapCurrent);
    EXPECT_EQ(frame[8], 9);
    // 19 bytes, one fewer than the 4 + 16 that a frame needs.
    c.resize(4 + 15);
    EXPECT_EQ(Accept(frames, TWON_ONEVALUE, c), TWCC_BADVALUE) << "a frame cut short";

    // A range's current value is one 32-bit word at offset 20: a frame there
    // would be read past the container's end.
    std::vector<uint8_t> frameRange(sizeof(TW_RANGE), 0);
    Put<uint16_t>(frameRange, 0, TWTY_FRAME);
    EXPECT_EQ(Accept(frames, TWON_RANGE, frameRange), TWCC_BADVALUE);
    uint8_t name[34] = {1, 'a'};
    CCapOneValue text(TWTY_STR32, false, name, name);
    // The same block, now declared as a string, has to be refused for the same reason.
    Put<uint16_t>(frameRange, 0, TWTY_STR32);
    EXPECT_EQ(Accept(text, TWON_RANGE, frameRange), TWCC_BADVALUE);
}

// Reports its own destruction by adding one to the caller's counter, which therefore has to
// outlive the pool holding the capability; the test declares the counter before the pool for that.
class CountedCap : public CCapOneValue {
public:
    explicit CountedCap(int* deletions)
        : CCapOneValue(TWTY_UINT16, false, nullptr, nullptr), mDeletions(deletions) {}
    ~CountedCap() override { ++*mDeletions; }

private:
    int* mDeletions;
};

TEST(CapPool, AppendingUnderAnExistingIdDeletesThePrevious) {
    int deletions = 0;
    CCapPool pool;
    pool.AppendCapability(5, std::make_unique<CountedCap>(&deletions));
    pool.AppendCapability(5, nullptr);
    EXPECT_EQ(deletions, 0) << "null is ignored";
    // The replaced object goes at once, not when the pool ends. The count of 1 also shows that the
    // new one is still alive.
    pool.AppendCapability(5, std::make_unique<CountedCap>(&deletions));
    EXPECT_EQ(deletions, 1);
    EXPECT_NE(pool.GetCapability(5), nullptr);
    EXPECT_EQ(pool.GetCapability(6), nullptr);
}

TEST(CapPool, MakesTheGeneralTableAndComparesPools) {
    ASSERT_EQ(CAPDESC_COUNT, 26);
    CCapPool pool;
    ASSERT_TRUE(pool.MakeCapabilities(sGeneralCapDesc, CAPDESC_COUNT));
    // As many entries as rows: no row was skipped, and no two rows share an id, since the later
    // one would have replaced the earlier.
    EXPECT_EQ(pool.Capabilities().size(), 26u);

    // Every standard id the pool holds is listed as supported.
    auto* supported = dynamic_cast<CCapArray*>(pool.GetCapability(CAP_SUPPORTEDCAPS));
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(supported->GetValueCount(), 22);
    // Goes from the list to the pool, so an application that asks for a listed id finds a
    // capability behind it.
    for (int i = 0; i < supported->GetValueCount(); ++i) {
        uint16_t id = 0;
        supported->GetValueAtIndex(i, &id);
        EXPECT_NE(pool.GetCapability(id), nullptr) << std::hex << id;
    }
    auto* format = dynamic_cast<CCapEnum*>(pool.GetCapability(ICAP_IMAGEFILEFORMAT));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetCurrentIndex(), 1);
    EXPECT_TRUE(format->IsReadOnly());

    CCapPool copy;
    copy.Merge(pool);
    EXPECT_TRUE(pool.IsEqualToCapValues(copy, nullptr, 0));
    // The pools differ after this write to one of them, which shows that Merge copied the
    // capabilities and did not share them.
    copy.GetCapability(ICAP_PIXELTYPE)->WriteValue(2, kCapCurrent);
    EXPECT_FALSE(pool.IsEqualToCapValues(copy, nullptr, 0));
    // Ids listed here are left out of the comparison, so the changed pixel type no longer counts.
    const uint16_t skip[] = {ICAP_PIXELTYPE};
    EXPECT_TRUE(pool.IsEqualToCapValues(copy, skip, 1));
    // The extra id is in the other pool, not in the one being asked, so the comparison has to look
    // at both sets of ids.
    copy.AppendCapability(0x9999, pool.GetCapability(CAP_XFERCOUNT)->Duplicate());
    EXPECT_FALSE(pool.IsEqualToCapValues(copy, skip, 1)) << "pools with other ids differ";
}

TEST(CapPool, ABadRowStopsTheBuildAndKeepsEarlierRows) {
    const uint16_t items[] = {1, 2};
    // Two items but a current index of 5, which the enumeration's constructor refuses.
    const SCapEnumInit badIndex = {2, items, 5, 0};
    const uint16_t one = 1;
    const SMakeCapDesc rows[] = {
        {0x10, TWON_ONEVALUE, TWTY_UINT16, &one, 0},
        {0x11, 99, TWTY_UINT16, &one, 0}, // unknown container: skipped
        {0x12, TWON_ENUMERATION, TWTY_UINT16, &badIndex, 0},
        {0x13, TWON_ONEVALUE, TWTY_UINT16, &one, 0},
    };
    CCapPool pool;
    // The two kinds of bad row act differently: the unknown container at 0x11 is passed over,
    // while the bad index at 0x12 ends the build, so the valid row 0x13 is not reached. After a
    // false result the pool still holds 0x10 and is not empty.
    EXPECT_FALSE(pool.MakeCapabilities(rows, 4));
    EXPECT_NE(pool.GetCapability(0x10), nullptr);
    EXPECT_EQ(pool.GetCapability(0x11), nullptr);
    EXPECT_EQ(pool.GetCapability(0x12), nullptr);
    EXPECT_EQ(pool.GetCapability(0x13), nullptr);

    int32_t version = 7;
    EXPECT_EQ(pool.Flatten(&version), nullptr) << "no flattening hook";
}

} // namespace
} // namespace qxds
