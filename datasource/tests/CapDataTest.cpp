// The stored capability record: its byte layout, a round trip through a
// second pool, and the records a reader must not apply.
#include "GeneralCapabilities.h"
#include "KdiCapabilities.h"
#include "NameSlot.h"
#include "ScannerSourceFixture.h"

#include <cmath>
#include <limits>

namespace qxds::test {
namespace {

// A pool built from the tables as an open source builds it, with the hooks.
std::unique_ptr<CCapPool> FreshPool() {
    auto pool = std::make_unique<CCapPool>();
    // The scanner's own capabilities are built in a separate pool and then merged into the general
    // ones. The checks are EXPECT because ASSERT needs a function that returns void.
    CCapPool scanner;
    EXPECT_TRUE(pool->MakeCapabilities(sGeneralCapDesc, CAPDESC_COUNT));
    EXPECT_TRUE(scanner.MakeCapabilities(sQXDSCapDesc, QXDSCAPDESC_COUNT));
    pool->Merge(scanner);
    // Without this hook Flatten returns no record at all, so every test here depends on it.
    pool->SetFlatteningFunction(&CKelvQXDS::FlattenCapabilities);
    pool->SetUnflatteningFunction(&CKelvQXDS::UnflattenCapabilities);
    return pool;
}

std::vector<uint8_t> Record(CCapPool& pool, int32_t* version = nullptr) {
    int32_t v = 0;
    // The owner takes the handle that Flatten returns, and the bytes are copied out while it is
    // locked. The lock is declared after the owner and so ends before it, and the returned vector
    // does not depend on the handle.
    TwHandleOwner data(pool.Flatten(&v));
    if (version != nullptr)
        *version = v;
    const TwHandleLock locked(data.get());
    return std::vector<uint8_t>(locked.bytes(), locked.bytes() + locked.size());
}

void Apply(CCapPool& pool, const std::vector<uint8_t>& record, int32_t version) {
    // The handle gets exactly the record's size, since the length is one of the things a reader
    // judges. An empty record skips the copy, and the lock ends with the if statement, before
    // Unflatten sees the handle. No result is passed on: callers look at the pool to learn what
    // was applied.
    TwHandleOwner data(twHandleNew(record.size()));
    if (const TwHandleLock locked(data.get()); locked.bytes() != nullptr && !record.empty())
        std::memcpy(locked.bytes(), record.data(), record.size());
    pool.Unflatten(data.get(), version);
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& record, size_t offset, size_t count) {
    // The range is not checked, so offset plus count must lie within the record; the layout test
    // asserts the full size before it cuts pieces out.
    return std::vector<uint8_t>(record.begin() + offset, record.begin() + offset + count);
}

// A pool whose values all differ from the tables where the record holds them.
void ChangeValues(CCapPool* pool) {
    // About -7.874, which has no exact binary form, so comparing it after a round trip shows that
    // no bits of the float were lost.
    SetCapFloatValue(pool, ICAP_BRIGHTNESS, -1000.0f / 127.0f);
    SetCapFloatValue(pool, BackCopyId(ICAP_CONTRAST), 1000.0f / 3.0f);
    SetCapSIntValue(pool, CCAP_KDIM_PAPERSIZE, kPaperCustom);
    // The two resolutions differ on purpose. The record has room for one, so a reader ends up with
    // 400 for both.
    SetCapUIntValue(pool, ICAP_XRESOLUTION, 400);
    SetCapUIntValue(pool, ICAP_YRESOLUTION, 600);
    SetCapUIntValue(pool, ICAP_PIXELTYPE, TWPT_RGB);
    SetCapFloatValue(pool, BackCopyId(CCAP_KDIM_BLUEGAMMA), 2.2f);
    SetCapSIntValue(pool, CCAP_KDIM_SCANAREA_X, -12);
    SetCapUIntValue(pool, CCAP_KDI_BINIPFILTER, 0xdeadbeef);
    // A counted string: the first byte is the length, 15 for "Error Diffusion", and the characters
    // follow it.
    uint8_t halftone[34] = {15};
    std::memcpy(halftone + 1, "Error Diffusion", 15);
    SetCapStrValue(pool, ICAP_HALFTONES, halftone);
    uint8_t name[kNameSlotSize];
    // Six characters but nine bytes in UTF-8, so the length byte in the record tells whether
    // characters or bytes were counted.
    NameToSlot("Büro ✓", name);
    SetCapStrValue(pool, CCAP_KDIM_FAVORITENAME, name);
    uint8_t curve[256];
    // The curve runs downwards, entry 0 being 255 and entry 255 being 0, so a straight curve
    // cannot be mistaken for it.
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<uint8_t>(255 - i);
    SetCapStrValue(pool, BackCopyId(CCAP_KDIM_REDCURVE), curve);
}

TEST(CapData, TheRecordHasItsDocumentedBytes) {
    auto pool = FreshPool();
    ChangeValues(pool.get());
    int32_t version = 0;
    const std::vector<uint8_t> record = Record(*pool, &version);
    // This has to stop the test on failure, because the checks below index the record up to byte
    // 2567 without looking at its size.
    ASSERT_EQ(record.size(), kCapDataSize);
    EXPECT_EQ(version, kCapDataVersion);

    EXPECT_EQ(Bytes(record, 0, 2), (std::vector<uint8_t>{0xff, 0xff})) << "transfer count -1";
    // Integers are stored low byte first: -12 is 0xfffffff4 and becomes f4 ff ff ff, just as 400
    // is 0x0190 and becomes 90 01 further down.
    EXPECT_EQ(Bytes(record, 4, 4), (std::vector<uint8_t>{0xf4, 0xff, 0xff, 0xff})) << "area left -12";
    EXPECT_EQ(Bytes(record, 32, 2), (std::vector<uint8_t>{2, 0})) << "pixel type";
    EXPECT_EQ(record[34], 15) << "halftone name";
    EXPECT_EQ(Bytes(record, 104, 2), (std::vector<uint8_t>{0x90, 0x01})) << "resolution 400";
    EXPECT_EQ(Bytes(record, 124, 4), (std::vector<uint8_t>{0xfe, 0xff, 0xff, 0xff})) << "custom paper";
    // Floats go the other way, high byte first: -1000/127 has the bits 0xc0fbf7f0 and is stored as
    // c0 fb f7 f0. A reader must not use one byte order for both kinds.
    EXPECT_EQ(Bytes(record, 224, 4), (std::vector<uint8_t>{0xc0, 0xfb, 0xf7, 0xf0}))
        << "brightness big-endian";
    EXPECT_EQ(Bytes(record, 240, 4), (std::vector<uint8_t>{0x43, 0xa6, 0xaa, 0xab})) << "back contrast";
    EXPECT_EQ(Bytes(record, 2400, 4), (std::vector<uint8_t>{0x40, 0x0c, 0xcc, 0xcd}))
        << "back blue gamma 2.2";
    EXPECT_EQ(record[1604], 255) << "back red curve, first entry";
    EXPECT_EQ(record[2478], 6) << "favourite name length in characters";
    EXPECT_EQ(Bytes(record, 2564, 4), (std::vector<uint8_t>{0xef, 0xbe, 0xad, 0xde}));

    // The gaps between fields are zero, not whatever memory held.
    for (size_t gap :
         {2, 3, 110, 111, 198, 199, 210, 211, 222, 223, 234, 235, 246, 247, 318, 319, 2546, 2547})
        EXPECT_EQ(record[gap], 0) << "padding at " << gap;
}

TEST(CapData, ARecordRoundTripsIntoAnotherPool) {
    auto source = FreshPool();
    ChangeValues(source.get());
    const std::vector<uint8_t> record = Record(*source);
    auto target = FreshPool();
    Apply(*target, record, kCapDataVersion);
    // Flattening the target again compares all stored fields at once. It cannot reveal a value
    // that both records lack, which is why single values are read back below.
    EXPECT_EQ(Record(*target), record);
    EXPECT_EQ(GetCapFloatValue(target.get(), ICAP_BRIGHTNESS), -1000.0f / 127.0f);
    EXPECT_EQ(GetCapSIntValue(target.get(), CCAP_KDIM_PAPERSIZE), kPaperCustom);
    EXPECT_EQ(GetCapUIntValue(target.get(), ICAP_YRESOLUTION), 400u) << "y follows x, the record has one";
    uint8_t name[kNameSlotSize] = {};
    GetCapStrValue(target.get(), CCAP_KDIM_FAVORITENAME, name);
    EXPECT_EQ(NameFromSlot(name), "Büro ✓");

    // A fresh pool comes back as it went.
    auto fresh = FreshPool();
    auto copy = FreshPool();
    Apply(*copy, Record(*fresh), kCapDataVersion);
    // This compares the pools themselves, with no id left out, and so also covers capabilities
    // that the record does not carry.
    EXPECT_TRUE(copy->IsEqualToCapValues(*fresh, nullptr, 0));
}

TEST(CapData, RecordsOfAnotherVersionOrTooShortChangeNothing) {
    auto source = FreshPool();
    ChangeValues(source.get());
    std::vector<uint8_t> record = Record(*source);
    // The temporary pool lives until the end of this statement, which is enough because Record
    // returns a copy of the bytes.
    const std::vector<uint8_t> untouched = Record(*FreshPool());

    // The record is complete and valid here, so the version is the one reason to refuse it.
    for (int32_t version : {0, 2}) {
        auto target = FreshPool();
        Apply(*target, record, version);
        EXPECT_EQ(Record(*target), untouched) << "version " << version;
    }
    // Now the version is right and the length is wrong. One missing byte is enough to refuse the
    // whole record; the fields that are present are not applied either.
    for (size_t size : {size_t{0}, size_t{100}, kCapDataSize - 1}) {
        auto target = FreshPool();
        Apply(*target, std::vector<uint8_t>(record.begin(), record.begin() + size), kCapDataVersion);
        EXPECT_EQ(Record(*target), untouched) << size << " bytes";
    }
    auto longer = FreshPool();
    std::vector<uint8_t> extended = record;
    extended.resize(kCapDataSize + 32, 0x55);
    // Version 2 was refused above even at full length, while version 3 with 32 extra bytes is
    // read: the known part is applied and the tail ignored, so the target flattens to the original
    // size again.
    Apply(*longer, extended, 3);
    EXPECT_EQ(Record(*longer), record) << "a later, longer record that is still readable";

    // Values a pool refuses, or numbers that are none, leave the value alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    // Writes the NaN as the record stores floats, high byte first: i = 0 takes the bits from 24
    // up, i = 3 the lowest eight.
    for (int i = 0; i < 4; ++i)
        record[2372 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    record[104] = 0x2c; // 0x902c dpi is no listed resolution
    record[105] = 0x90;
    auto target = FreshPool();
    Apply(*target, record, kCapDataVersion);
    // 1.0 and 300 are what the fresh pool held before. A bad field is passed over by itself and
    // does not cause the record to be rejected.
    EXPECT_EQ(GetCapFloatValue(target.get(), CCAP_KDIM_GRAYGAMMA), 1.0f);
    EXPECT_EQ(GetCapUIntValue(target.get(), ICAP_XRESOLUTION), 300u);
    EXPECT_EQ(GetCapFloatValue(target.get(), ICAP_BRIGHTNESS), -1000.0f / 127.0f) << "the rest is applied";
}

} // namespace
} // namespace qxds::test
