// The exported access functions: direct value access on a pool, unit
// conversions and tone tables.
#include "AccessFunctions.h"
#include "CapEnum.h"
#include "CapRange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace qxds {
namespace {

constexpr uint16_t kResolution = 0x1118;
constexpr uint16_t kBrightness = 0x1101;
constexpr uint16_t kName = 0x8100;
constexpr uint16_t kGamma = 0x8200;
constexpr uint16_t kMissing = 0x7777;

// The pool holds one container of each kind the tests need: a list, a range and two single values,
// one of them a counted string. GoogleTest builds a new fixture for each test, so a value written
// in one test is not seen by the next.
class AccessFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        const float dpis[] = {150.0f, 200.0f, 300.0f};
        // The list starts at index 2, which is 300 dpi. The tests rely on that as the value left
        // standing after a refused write.
        mPool.AppendCapability(kResolution, std::make_unique<CCapEnum>(kItemTypeFloat, false, dpis, 3, 2, 2));
        // The first two entries are the starting value and the value a reset goes back to, both 0.
        // The maximum, the minimum and the step follow.
        const float range[] = {0.0f, 0.0f, 1000.0f, -1000.0f, 10.0f};
        mPool.AppendCapability(kBrightness, std::make_unique<CCapRange>(kItemTypeFloat, false, range));
        // Byte 0 counts the characters. A TWTY_STR64 item takes 66 bytes, so the initializer
        // leaves zeros behind the four letters.
        uint8_t name[66] = {4, 'S', 'c', 'a', 'n'};
        mPool.AppendCapability(kName, std::make_unique<CCapOneValue>(TWTY_STR64, false, name, name));
        // A value just below a whole number tells truncation from rounding when it is read as an
        // integer: 299, not 300.
        const float gamma = 299.9f;
        mPool.AppendCapability(kGamma, std::make_unique<CCapOneValue>(kItemTypeFloat, false, &gamma, &gamma));
    }
    CCapPool mPool;
};

TEST_F(AccessFunctions, WritesGoThroughTheContainersRules) {
    EXPECT_FALSE(SetCapUIntValue(&mPool, kResolution, 400)) << "400 dpi is not listed";
    EXPECT_EQ(GetCapUIntValue(&mPool, kResolution), 300u);
    EXPECT_TRUE(SetCapUIntValue(&mPool, kResolution, 150));
    EXPECT_FLOAT_EQ(GetCapFloatValue(&mPool, kResolution), 150.0f);

    // The bounds are inclusive: 1000.5 is just past the maximum and is refused, while exactly
    // -1000 is taken.
    EXPECT_FALSE(SetCapFloatValue(&mPool, kBrightness, 1000.5f));
    EXPECT_TRUE(SetCapSIntValue(&mPool, kBrightness, -1000));
    EXPECT_EQ(GetCapSIntValue(&mPool, kBrightness), -1000);
    EXPECT_EQ(GetCapUIntValue(&mPool, kBrightness), 0u) << "a negative float reads as unsigned 0";
    EXPECT_FLOAT_EQ(GetCapStepSize(&mPool, kBrightness), 10.0f);
    // The 150 comes from the write accepted above, not from the starting 300. A positive step is
    // therefore no proof that a capability is a range.
    EXPECT_FLOAT_EQ(GetCapStepSize(&mPool, kResolution), 150.0f) << "no step: the current value";
    ResetCapValue(&mPool, kBrightness);
    EXPECT_EQ(GetCapSIntValue(&mPool, kBrightness), 0);

    EXPECT_EQ(GetCapUIntValue(&mPool, kGamma), 299u);
}

TEST_F(AccessFunctions, StringsAreCopiedWholeAndOnlyForStringItems) {
    uint8_t buffer[66];
    // The pattern makes untouched bytes visible: a zero in byte 65 can only have come from the
    // copy.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(GetCapStrValue(&mPool, kName, buffer), buffer);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(std::memcmp(buffer + 1, "Scan", 4), 0);
    EXPECT_EQ(buffer[65], 0) << "the whole item, padding included";

    uint8_t renamed[66] = {3, 'D', 'o', 'c'};
    // The new name is shorter than "Scan". A copy that stopped after its three letters would leave
    // the old 'n' in byte 4, which the comparison over all 66 bytes would catch.
    SetCapStrValue(&mPool, kName, renamed);
    GetCapStrValue(&mPool, kName, buffer);
    EXPECT_EQ(std::memcmp(buffer, renamed, sizeof renamed), 0);

    // The buffer still holds the name read above, so it needs the pattern again before the two
    // calls that must not write to it.
    std::memset(buffer, 0xEE, sizeof buffer);
    GetCapStrValue(&mPool, kResolution, buffer);
    GetCapStrValue(&mPool, kMissing, buffer);
    EXPECT_EQ(buffer[0], 0xEE) << "not a string, or missing: the buffer stays";
    EXPECT_EQ(GetCapUIntValue(&mPool, kName), 0u);
}

TEST_F(AccessFunctions, MissingCapabilityOrPoolDoesNothing) {
    EXPECT_EQ(GetCapUIntValue(&mPool, kMissing), 0u);
    EXPECT_EQ(GetCapSIntValue(&mPool, kMissing), 0);
    EXPECT_FLOAT_EQ(GetCapFloatValue(&mPool, kMissing), 0.0f);
    EXPECT_FALSE(SetCapUIntValue(&mPool, kMissing, 1));
    EXPECT_EQ(GetCapUIntValue(nullptr, kResolution), 0u);
    EXPECT_FALSE(SetCapFloatValue(nullptr, kResolution, 1.0f));
    ResetCapValue(nullptr, kResolution);
    int32_t version = 3;
    // No flattening function has been set on this pool, so the result is null just as it is
    // without a pool.
    EXPECT_EQ(FlatteningCaps(&mPool, &version), nullptr);
    EXPECT_EQ(FlatteningCaps(nullptr, &version), nullptr);
    UnflatteningCaps(nullptr, nullptr, 1);
}

// A value store that runs out of memory, as an array growing its list can.
class ExhaustedCap : public CCapOneValue {
public:
    // The container needs no value of its own, because both overrides throw before anything is
    // stored.
    ExhaustedCap() : CCapOneValue(TWTY_STR64, false, nullptr, nullptr) {}
    bool SetValue(const void*, ECapProperty) override { throw std::bad_alloc(); }
    void Reset() override { throw std::bad_alloc(); }
};

// The functions are C entries: what is raised inside gives their empty result.
TEST_F(AccessFunctions, FailuresInsideDoNotLeaveAsExceptions) {
    mPool.AppendCapability(kName, std::make_unique<ExhaustedCap>());
    EXPECT_FALSE(SetCapUIntValue(&mPool, kName, 1));
    EXPECT_FALSE(SetCapFloatValue(&mPool, kName, 1.0f));
    const uint8_t name[66] = {1, 'x'};
    SetCapStrValue(&mPool, kName, name);
    ResetCapValue(&mPool, kName);

    // Functions set on the pool can throw too, so the entries that call them have to catch as
    // well, not just those that reach a container.
    mPool.SetFlatteningFunction([](CCapPool*, int32_t*) -> TW_HANDLE { throw std::bad_alloc(); });
    mPool.SetUnflatteningFunction([](CCapPool*, TW_HANDLE, int32_t) { throw std::bad_alloc(); });
    int32_t version = 0;
    EXPECT_EQ(FlatteningCaps(&mPool, &version), nullptr);
    UnflatteningCaps(&mPool, nullptr, 1);
}

// One row of the conversion table. The function pointer lets inch and centimetre cases share one
// loop, and the text names the row that failed.
struct LengthCase {
    const char* what;
    uint32_t (*convert)(TW_FIX32, uint32_t);
    float length;
    uint32_t resolution;
    uint32_t pixels;
};

// Lengths pass through 16.16 fixed point and the pixel count is cut, not rounded. 2.54 cm becomes
// 166461/65536, about 2.53999, which at 300 dpi gives 299.999 and so 299. 5.08 cm is stored
// slightly above its value and reaches 600. Negative lengths give 0, and a product too large for
// 32 bits stops at the highest value instead of wrapping.
TEST(UnitConversions, LengthsToPixels) {
    const LengthCase cases[] = {
        {"8.5 in", InchToPixel, 8.5f, 300, 2550},
        {"5.08 cm", CmToPixel, 5.08f, 300, 600},
        {"21 cm", CmToPixel, 21.0f, 300, 2480},
        {"2.54 cm, stored slightly below", CmToPixel, 2.54f, 300, 299},
        {"negative", InchToPixel, -1.0f, 300, 0},
        {"no resolution", InchToPixel, 8.5f, 0, 0},
        {"beyond 32 bits", InchToPixel, 30000.0f, 4000000000u, 0xffffffff},
    };
    for (const LengthCase& c : cases)
        EXPECT_EQ(c.convert(FloatToFix32(c.length), c.resolution), c.pixels) << c.what;

    // 2550 / 300 is 8.5, and the half is 0x8000 of 65536 in the fraction.
    const TW_FIX32 inches = PixelToInch(2550, 300);
    EXPECT_EQ(inches.Whole, 8);
    EXPECT_EQ(inches.Frac, 0x8000);
    const TW_FIX32 cm = PixelToCm(600, 300);
    // 5.08 has no exact fixed-point form, so the result may differ by one unit of the fraction.
    EXPECT_NEAR(Fix32ToFloat(cm), 5.08f, 1.0f / 65536);
    EXPECT_EQ(PixelToInch(100, 0).Whole, 0);
    EXPECT_EQ(PixelToCm(100, 0).Frac, 0);
}

TEST(ToneTables, GammaAndLinear) {
    uint8_t table[256];
    MakeGammaTable(1.0f, table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i) << i;

    // Whatever the exponent, black and white must stay fixed and the curve must never fall, or
    // darker input could come out lighter than its neighbour.
    for (float gamma : {0.45f, 1.8f, 2.2f, 5.0f}) {
        MakeGammaTable(gamma, table);
        EXPECT_EQ(table[0], 0) << gamma;
        EXPECT_EQ(table[255], 255) << gamma;
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(table[i], table[i - 1]) << gamma << " at " << i;
    }
    MakeGammaTable(2.2f, table);
    EXPECT_EQ(table[128], 186) << "255 * (128/255)^(1/2.2)";

    // The table still holds the 2.2 curve, whose entry 77 is about 148, so reading 77 shows that
    // it was rewritten.
    MakeGammaTable(0.0f, table);
    EXPECT_EQ(table[77], 77) << "a gamma that is not positive gives the linear table";
    MakeLinearTable(table);
    EXPECT_EQ(table[200], 200);
    MakeGammaTable(2.0f, nullptr);
}

} // namespace
} // namespace qxds
