/*
 * Checks the conversion and joining of TIFF files on real files in a temporary folder. Results are
 * examined twice: a small parser here reads the raw directory entries, which shows how far an
 * offset moved, and readTiff decodes the pages, which shows that the moved offsets still lead to
 * the pixels. A TIFF is a chain of IFDs: the header links to the first, each IFD ends with a link
 * to the next, and zero ends the chain. ConcatTiff changes its first file in place, so the failure
 * tests compare that file's bytes before and after.
 */
#include "app/controller/LibTIFF/tifjoin.h"

#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tifjoin;
using pgw::test::fileBytes;
using pgw::test::patternPage;
using pgw::test::readTiff;
using pgw::test::TiffPage;
using pgw::test::writeTiff;

namespace {

// The value is read as one little-endian 32-bit number whatever the type, so two SHORTs come out
// packed with the first in the low half. The raw pointer is valid only while the vector given to
// ifds lives; tests that pass a temporary use the other fields only.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
    const uint8_t* raw; // the 12 bytes in the file image
};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The entries of each IFD of a little-endian file image, in chain order.
std::vector<std::vector<Entry>> ifds(const std::vector<uint8_t>& f) {
    std::vector<std::vector<Entry>> out;
    // Bytes 4 to 7 of the header hold the first link. Offsets are followed without a bounds check,
    // so the image must be well formed.
    uint32_t off = le32(f.data() + 4);
    // The cap of 100 ends the walk even if the links form a circle.
    while (off != 0 && out.size() < 100) {
        uint16_t n = le16(f.data() + off);
        std::vector<Entry> entries;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* e = f.data() + off + 2 + 12 * i;
            entries.push_back({le16(e), le16(e + 2), le32(e + 4), le32(e + 8), e});
        }
        out.push_back(entries);
        // The next link follows the 2-byte entry count and the 12-byte entries: an IFD at 8 with 8
        // entries has it at 8 + 2 + 96 = 106.
        off = le32(f.data() + off + 2 + 12 * n);
    }
    return out;
}

// The result points into the given vector and is null when the tag is absent.
const Entry* find(const std::vector<Entry>& entries, uint16_t tag) {
    for (const Entry& e : entries) {
        if (e.tag == tag) {
            return &e;
        }
    }
    return nullptr;
}

class TifJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tifjoin-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string holds the real folder name
        // only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void writeBytes(const std::string& p, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the code under test opens it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<TiffPage> pages(int n, int seed = 0) {
        std::vector<TiffPage> v;
        for (int i = 0; i < n; ++i) {
            // Size and seed differ from page to page, so a lost or swapped page shows when pixels
            // are compared.
            v.push_back(patternPage(40 + 8 * i, 30, 8, 1, seed + i));
        }
        return v;
    }
    std::string dir_;
};

TEST_F(TifJoinTest, ConvertLeavesLittleEndianAloneAndRefusesOtherFiles) {
    writeTiff(path("le.tif"), pages(1));
    auto before = fileBytes(path("le.tif"));
    ASSERT_EQ(std::string(before.begin(), before.begin() + 2), "II");
    EXPECT_EQ(ConvertII(path("le.tif").c_str()), kOK);
    EXPECT_EQ(fileBytes(path("le.tif")), before);

    writeBytes(path("xx.tif"), {'X', 'X', 0, 42, 0, 0, 0, 8});
    EXPECT_EQ(ConvertII(path("xx.tif").c_str()), kNotTiff);
    EXPECT_EQ(ConvertII(path("missing.tif").c_str()), kOpenFirst);
    // The byte-order mark is a valid one, but the header ends after three bytes, so this is a read
    // error and not a foreign file.
    writeBytes(path("short.tif"), {'M', 'M', 0});
    EXPECT_EQ(ConvertII(path("short.tif").c_str()), kRead);
}

TEST_F(TifJoinTest, ConvertMakesABigEndianPageLittleEndian) {
    TiffPage page = patternPage(64, 20, 8, 1, 3);
    page.documentName = "abc"; // with its NUL, four bytes inside the entry
    page.xResolution = 300;
    page.yResolution = 150;
    writeTiff(path("be.tif"), {page}, true);
    auto be = fileBytes(path("be.tif"));
    ASSERT_EQ(std::string(be.begin(), be.begin() + 2), "MM");

    ASSERT_EQ(ConvertII(path("be.tif").c_str()), kOK);
    auto le = fileBytes(path("be.tif"));
    // The length is given because the string holds a NUL, which would otherwise end it early.
    EXPECT_EQ(std::string(le.begin(), le.begin() + 4), std::string("II\x2A\0", 4));
    auto dirs = ifds(le);
    ASSERT_EQ(dirs.size(), 1u);
    const Entry* strip = find(dirs[0], 273);
    const Entry* xres = find(dirs[0], 282);
    const Entry* name = find(dirs[0], 269);
    ASSERT_TRUE(strip && xres && name);
    EXPECT_EQ(strip->type, 4);
    // The LONG strip offset and both halves of the rational read right now.
    EXPECT_EQ(le32(le.data() + xres->value), 300u);
    // A rational is two separate LONGs, here 300 and 1. Each half must be swapped on its own;
    // reversing all eight bytes at once would exchange numerator and denominator.
    EXPECT_EQ(le32(le.data() + xres->value + 4), 1u);
    // Text is not swapped even when it sits in the value field; treated as a LONG it would read
    // "\0cba".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->raw + 8), 4), std::string("abc\0", 4));
    auto back = readTiff(path("be.tif"));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].pixels, page.pixels);
    EXPECT_EQ(back[0].documentName, "abc");
    EXPECT_FLOAT_EQ(back[0].yResolution, 150);
}

TEST_F(TifJoinTest, SearchLinkPosWalksAndCountsTheChain) {
    writeTiff(path("three.tif"), pages(3));
    FILE* f = fopen(path("three.tif").c_str(), "rb");
    ASSERT_TRUE(f);
    // With kAllLinks the walk runs to the end and count returns the number of IFDs. The 99 proves
    // that the closing zero was written by the call.
    uint32_t count = kAllLinks, next = 99;
    int64_t pos = 0, size = 0;
    EXPECT_EQ(SearchLinkPos(f, &count, &next, &pos, &size), kOK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(size, int64_t(fs::file_size(path("three.tif"))));
    auto dirs = ifds(fileBytes(path("three.tif")));
    ASSERT_EQ(dirs.size(), 3u);

    // Links count from 1, the first being in the header. For three pages, link 3 ends the second
    // IFD and link 4 ends the third with zero. As count is also an output, it is set anew before
    // each call.
    count = 3;
    EXPECT_EQ(SearchLinkPos(f, &count, &next, &pos, &size), kOK);
    EXPECT_NE(next, 0u); // link 3 holds the third IFD
    count = 4;
    EXPECT_EQ(SearchLinkPos(f, &count, &next, &pos, &size), kOK);
    EXPECT_EQ(next, 0u);
    // Link 4 closes the chain, so there is no fifth link to find.
    count = 5;
    EXPECT_EQ(SearchLinkPos(f, &count, &next, &pos, &size), kNotTiff);
    fclose(f);
}

TEST_F(TifJoinTest, DamagedChainsEndWithAnErrorInsteadOfLooping) {
    writeTiff(path("one.tif"), pages(1));
    auto bytes = fileBytes(path("one.tif"));
    uint32_t ifd = le32(bytes.data() + 4);
    uint16_t n = le16(bytes.data() + ifd);
    // Position of the link that ends the only IFD, which the two damaged variants overwrite.
    size_t link = ifd + 2 + 12 * n;

    auto looped = bytes;
    std::memcpy(looped.data() + link, &ifd, 4); // the IFD links to itself
    writeBytes(path("loop.tif"), looped);
    auto beyond = bytes;
    uint32_t far = uint32_t(bytes.size() + 1000);
    std::memcpy(beyond.data() + link, &far, 4);
    writeBytes(path("beyond.tif"), beyond);

    for (const char* name : {"loop.tif", "beyond.tif"}) {
        FILE* f = fopen(path(name).c_str(), "rb");
        uint32_t count = kAllLinks, next = 0;
        int64_t pos = 0, size = 0;
        EXPECT_EQ(SearchLinkPos(f, &count, &next, &pos, &size), kNotTiff) << name;
        fclose(f);
        // Written afresh in each round, so the second damaged file also meets an intact base.
        writeTiff(path("base.tif"), pages(1));
        auto base = fileBytes(path("base.tif"));
        EXPECT_EQ(ConcatTiff(path("base.tif").c_str(), path(name).c_str()), kNotTiff) << name;
        EXPECT_EQ(fileBytes(path("base.tif")), base) << "a bad addition leaves the base as it was";
    }
}

TEST_F(TifJoinTest, ConcatAppendsThePagesAndMovesTheirOffsets) {
    auto basePages = pages(2, 0);
    auto addPage = pages(1, 7);
    writeTiff(path("base.tif"), basePages);
    writeTiff(path("add.tif"), addPage);
    // Taken before the join. The addition is appended whole at this position, so an offset x
    // inside it becomes x + S in the joined file.
    const uint32_t S = uint32_t(fs::file_size(path("base.tif")));
    auto add = fileBytes(path("add.tif"));
    auto addDir = ifds(add)[0];

    ASSERT_EQ(ConcatTiff(path("base.tif").c_str(), path("add.tif").c_str()), kOK);
    auto joined = fileBytes(path("base.tif"));
    EXPECT_EQ(joined.size(), S + add.size());
    auto dirs = ifds(joined);
    ASSERT_EQ(dirs.size(), 3u);
    // StripOffsets, XResolution and YResolution: the first points at pixels and the other two at
    // rationals, which are too large for an entry, so all three values are file positions.
    for (uint16_t tag : {273, 282, 283}) {
        EXPECT_EQ(find(dirs[2], tag)->value, find(addDir, tag)->value + S) << tag;
    }
    // Byte counts are no offsets.
    EXPECT_EQ(find(dirs[2], 279)->value, find(addDir, 279)->value);

    auto back = readTiff(path("base.tif"));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].pixels, basePages[0].pixels);
    EXPECT_EQ(back[1].pixels, basePages[1].pixels);
    EXPECT_EQ(back[2].pixels, addPage[0].pixels);
    EXPECT_FLOAT_EQ(back[2].xResolution, 300);

    // And once more: the chain runs on through the copy.
    ASSERT_EQ(ConcatTiff(path("base.tif").c_str(), path("add.tif").c_str()), kOK);
    EXPECT_EQ(readTiff(path("base.tif")).size(), 4u);
}

TEST_F(TifJoinTest, ConcatRefusesWhatItCannotJoinAndLeavesTheBase) {
    writeTiff(path("add.tif"), pages(1));
    // A big-endian base is refused rather than converted on the way; ConvertII is the separate
    // step for that.
    writeTiff(path("be.tif"), pages(1), true);
    auto be = fileBytes(path("be.tif"));
    EXPECT_EQ(ConcatTiff(path("be.tif").c_str(), path("add.tif").c_str()), kNotTiff);
    EXPECT_EQ(fileBytes(path("be.tif")), be);

    EXPECT_EQ(ConcatTiff(path("missing.tif").c_str(), path("add.tif").c_str()), kOpenFirst);
    writeTiff(path("base.tif"), pages(1));
    auto base = fileBytes(path("base.tif"));
    EXPECT_EQ(ConcatTiff(path("base.tif").c_str(), path("missing.tif").c_str()), kOpenSecond);
    EXPECT_EQ(fileBytes(path("base.tif")), base);
}

TEST_F(TifJoinTest, AJoinBeyondFourGigabytesIsRefusedUnchanged) {
    writeTiff(path("base.tif"), pages(1));
    writeTiff(path("add.tif"), pages(1));
    // A sparse tail takes no disk space: the base reports almost 4 GiB.
    const off_t big = off_t(0xFFFFFFFFll) - 100;
    // Lengthens the file while its only IFD stays where it was, so the chain is still valid. Just
    // 100 bytes remain below the 32-bit limit, fewer than the addition's pixels need.
    ASSERT_EQ(::truncate(path("base.tif").c_str(), big), 0);
    EXPECT_EQ(ConcatTiff(path("base.tif").c_str(), path("add.tif").c_str()), kTooLarge);
    EXPECT_EQ(off_t(fs::file_size(path("base.tif"))), big);
}

// A hand-made page whose two strips are given as SHORT offsets and SHORT
// byte counts, both inside their entries, as TIFF allows.
std::vector<uint8_t> shortStripPage() {
    // Little-endian mark, the number 42, and the first IFD right behind the header at 8.
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint16_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.push_back(uint8_t(v >> (8 * i)));
    };
    const uint16_t n = 8;
    // Pixels start right after the IFD: 8 + 2 + 96 + 4 = 110. The entry count n must match the
    // entries written below, or this position is wrong.
    const uint32_t data = 8 + 2 + 12 * n + 4;
    put16(n);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    entry(256, 3, 1, 4);                         // width 4
    entry(257, 3, 1, 2);                         // height 2
    entry(258, 3, 1, 8);                         // 8 bits
    entry(262, 3, 1, 1);                         // BlackIsZero
    // The packed value is 110 in the low half and 114 in the high half, one offset for each 4-byte
    // strip.
    entry(273, 3, 2, data | ((data + 4) << 16)); // two SHORT offsets
    entry(277, 3, 1, 1);
    entry(278, 3, 1, 1);             // one row per strip
    entry(279, 3, 2, 4 | (4 << 16)); // two SHORT byte counts
    put32(0);
    for (uint8_t v : {10, 20, 30, 40, 50, 60, 70, 80}) {
        f.push_back(v);
    }
    return f;
}

TEST_F(TifJoinTest, OffsetsHeldInsideTheirEntryMoveAsTheirOwnType) {
    writeBytes(path("short.tif"), shortStripPage());
    writeTiff(path("base.tif"), pages(1));
    const uint32_t S = uint32_t(fs::file_size(path("base.tif")));
    ASSERT_EQ(ConcatTiff(path("base.tif").c_str(), path("short.tif").c_str()), kOK);
    auto dirs = ifds(fileBytes(path("base.tif")));
    ASSERT_EQ(dirs.size(), 2u);
    const Entry* counts = find(dirs[1], 279);
    // Tag 279 has the same packed form as the offsets, so only the tag tells that it must not
    // move.
    EXPECT_EQ(counts->value, 4u | (4u << 16)); // left alone
    auto back = readTiff(path("base.tif"));
    ASSERT_EQ(back.size(), 2u);
    // The second row proves that both halves moved. Adding S to the packed value as one LONG would
    // change only the low half and leave the second strip at 114.
    EXPECT_EQ(back[1].pixels, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    const Entry* strips = find(dirs[1], 273);
    // The low half is the first strip's offset, 110 + S, which still fits 16 bits because this
    // base is small.
    EXPECT_EQ(strips->value & 0xFFFF, 8 + 2 + 12 * 8 + 4 + S);
}

// Joins that fail part way, after the addition's first checks passed: the
// base must come out byte for byte as it went in.
TEST_F(TifJoinTest, AFailedJoinLeavesTheBaseAsItWas) {
    // Past 64 KiB of base the addition's SHORT strip offsets no longer fit.
    writeBytes(path("short.tif"), shortStripPage());
    // 320 x 256 pixels of one byte are 81920 bytes, so 110 plus the base size exceeds 65535, the
    // largest SHORT.
    writeTiff(path("big.tif"), {patternPage(320, 256, 8, 1, 5)});
    ASSERT_GT(fs::file_size(path("big.tif")), 0x10000u);
    const auto big = fileBytes(path("big.tif"));
    EXPECT_EQ(ConcatTiff(path("big.tif").c_str(), path("short.tif").c_str()), kNotTiff);
    EXPECT_EQ(fileBytes(path("big.tif")), big);

    // The disk fills halfway through the copy: a file size limit just past
    // the base makes the write fail there.
    writeTiff(path("base.tif"), pages(2));
    writeTiff(path("add.tif"), {patternPage(200, 200, 8, 1, 9)});
    const auto base = fileBytes(path("base.tif"));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. Ignoring it before the limit is lowered turns the
    // oversized write into an ordinary error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Leaves room for 5000 bytes of an addition with 40000 bytes of pixels. Only the soft limit is
    // lowered, so it can be raised again afterwards.
    limited.rlim_cur = base.size() + 5000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before an expectation can fail.
    const uint32_t rc = ConcatTiff(path("base.tif").c_str(), path("add.tif").c_str());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, kWrite);
    // The part already appended must be gone again and the base's last link must still be zero.
    EXPECT_EQ(fileBytes(path("base.tif")), base);
    EXPECT_EQ(readTiff(path("base.tif")).size(), 2u);
}

} // namespace
