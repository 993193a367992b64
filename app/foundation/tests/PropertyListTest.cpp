#include "app/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace pgw;

namespace {

Value sample() {
    return Value(Dict{
        {"neg", Value(-2)},
        {"xfer", Value(int16_t{-1})},
        {"gamma", Value(uint32_t{4294967295u})},
        {"res", Value(299.9f)},
        {"flag", Value(true)},
        {"name", Value("a<&>\"' \xC3\xA9")},
        {"curve", Value(Bytes{0, 1, 2, 255})},
        {"empty", Value(Bytes{})},
        {"when", Value(Date{100.0})},
        {"list", Value(Array{Value(1), Value(Dict{{"k", Value("v")}}), Value(Array{})})},
    });
}

// A bplist00 file of `objects` laid out by the caller: header, objects, offset table, trailer.
Bytes binaryPlist(const std::vector<Bytes>& objects, uint8_t root = 0) {
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint8_t> offsets;
    for (const Bytes& o : objects) {
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    uint8_t table = static_cast<uint8_t>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    Bytes trailer(32, 0);
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = static_cast<uint8_t>(objects.size());
    trailer[23] = root;
    trailer[31] = table;
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

} // namespace

TEST(PropertyList, ValuesSurviveXmlAndBinary) {
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::optional<Bytes> bytes = PropertyList::encode(sample(), format);
        ASSERT_TRUE(bytes);
        std::optional<Value> back = PropertyList::decode(*bytes);
        ASSERT_TRUE(back);
        // Single-precision reals come back exactly once narrowed again.
        EXPECT_EQ(static_cast<float>(*back->dict()->at("res").real()), 299.9f);
        Dict expected = *sample().dict();
        expected.erase("res");
        Dict got = *back->dict();
        got.erase("res");
        EXPECT_EQ(Value(got), Value(expected)) << (format == PlistFormat::Xml ? "xml" : "binary");
    }
}

TEST(PropertyList, NoneEntriesHaveNoForm) {
    EXPECT_FALSE(PropertyList::encode(Value(), PlistFormat::Xml));
    auto bytes = PropertyList::encode(Value(Dict{{"a", Value()}, {"b", Value(1)}}), PlistFormat::Xml);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*PropertyList::decode(*bytes), Value(Dict{{"b", Value(1)}}));
}

TEST(PropertyList, BadInputDecodesToNothing) {
    Bytes xmlBytes = *PropertyList::encode(sample(), PlistFormat::Xml);
    std::string xml(xmlBytes.begin(), xmlBytes.end());
    Bytes bin = *PropertyList::encode(sample(), PlistFormat::Binary);
    const std::string cases[] = {
        "",
        "not a property list",
        xml.substr(0, xml.size() / 2),              // truncated XML
        std::string(bin.begin(), bin.begin() + 20), // truncated binary
        "bplist00" + std::string(40, '\xff'),       // trailer pointing outside
    };
    for (const std::string& c : cases) {
        EXPECT_FALSE(PropertyList::decode(reinterpret_cast<const uint8_t*>(c.data()), c.size())) << c.size();
    }
    EXPECT_FALSE(PropertyList::decode(bin, PlistLimits{.maxBytes = bin.size() - 1}));
}

TEST(PropertyList, DeepNestingIsRefusedBeforeParsing) {
    // Far deeper than the parser's stack allows; refused by the structure check.
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < 200000; ++i) {
        xml += "<array>";
    }
    for (int i = 0; i < 200000; ++i) {
        xml += "</array>";
    }
    xml += "</plist>";
    EXPECT_FALSE(PropertyList::decode(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));

    // Settings nest a few levels: well within the limit, also with self-closing tags.
    std::string ok = "<plist version=\"1.0\"><dict><key>a</key><array><dict/><array/></array></dict></plist>";
    EXPECT_TRUE(PropertyList::decode(reinterpret_cast<const uint8_t*>(ok.data()), ok.size()));
}

TEST(PropertyList, BinaryDictionaryKeysMustBeStringsWithoutNul) {
    // A dictionary of one key and true; libplist aborts on the bad keys.
    auto withKey = [](Bytes key) { return binaryPlist({{0xD1, 1, 2}, std::move(key), {0x09}}); };
    EXPECT_FALSE(PropertyList::decode(withKey({0x53, 'a', 0, 'b'})));
    EXPECT_FALSE(PropertyList::decode(withKey({0x62, 0, 'a', 0, 0})));
    EXPECT_FALSE(PropertyList::decode(withKey({0x10, 7})));
    std::optional<Value> ok = PropertyList::decode(withKey({0x53, 'a', 'b', 'c'}));
    ASSERT_TRUE(ok && ok->dict());
    EXPECT_TRUE(ok->dict()->count("abc"));
    std::optional<Value> wide = PropertyList::decode(withKey({0x61, 0, 'z'}));
    ASSERT_TRUE(wide && wide->dict());
    EXPECT_TRUE(wide->dict()->count("z"));
}

TEST(PropertyList, BinaryCyclesAndSharedObjectBombsAreRefused) {
    // Object 0 is an array holding itself.
    EXPECT_FALSE(PropertyList::decode(binaryPlist({{0xA1, 0x00}})));

    // Each array holds the next one twice: 40 levels expand to 2^40 values.
    std::vector<Bytes> chain;
    for (uint8_t i = 0; i < 40; ++i) {
        chain.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    }
    chain.push_back({0x09}); // true
    EXPECT_FALSE(PropertyList::decode(binaryPlist(chain)));

    // The same sharing a few levels deep is fine.
    std::vector<Bytes> small = {{0xA2, 1, 1}, {0xA2, 2, 2}, {0x09}};
    std::optional<Value> v = PropertyList::decode(binaryPlist(small));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->array()->size(), 2u);
}
