// The application's property-list values through both encodings, and the
// guard every decoding passes: damaged data, deep nesting, cycles and shared
// objects that would expand beyond bounds.
#include "foundation/PropertyList.h"

#include "HostilePlists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qx::foundation::plist {
namespace {

using test::BinaryPlist;
using test::NestedArraysXml;
using test::SharedReferenceBomb;
using test::ZeroInKey;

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

TEST(PlistValue, ValuesSurviveXmlAndBinary) {
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        std::optional<Bytes> bytes = EncodePlist(sample(), format);
        ASSERT_TRUE(bytes);
        std::optional<Value> back = DecodePlist(*bytes);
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

TEST(PlistValue, NoneEntriesHaveNoForm) {
    EXPECT_FALSE(EncodePlist(Value(), PlistFormat::Xml));
    auto bytes = EncodePlist(Value(Dict{{"a", Value()}, {"b", Value(1)}}), PlistFormat::Xml);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*DecodePlist(*bytes), Value(Dict{{"b", Value(1)}}));
}

TEST(PlistValue, BadInputDecodesToNothing) {
    Bytes xmlBytes = *EncodePlist(sample(), PlistFormat::Xml);
    std::string xml(xmlBytes.begin(), xmlBytes.end());
    Bytes bin = *EncodePlist(sample(), PlistFormat::Binary);
    const std::string cases[] = {
        "",
        "not a property list",
        xml.substr(0, xml.size() / 2),              // truncated XML
        std::string(bin.begin(), bin.begin() + 20), // truncated binary
        "bplist00" + std::string(40, '\xff'),       // trailer pointing outside
    };
    for (const std::string& c : cases) {
        EXPECT_FALSE(DecodePlist(reinterpret_cast<const uint8_t*>(c.data()), c.size())) << c.size();
    }
    EXPECT_FALSE(DecodePlist(bin, PlistLimits{.maxBytes = bin.size() - 1}));
}

TEST(PlistValue, DeepNestingIsRefusedBeforeParsing) {
    // Far deeper than the parser's stack allows; refused by the structure check.
    const std::string xml = NestedArraysXml(200000);
    EXPECT_FALSE(DecodePlist(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));

    // Settings nest a few levels: well within the limit, also with self-closing tags.
    std::string ok = "<plist version=\"1.0\"><dict><key>a</key><array><dict/><array/></array></dict></plist>";
    EXPECT_TRUE(DecodePlist(reinterpret_cast<const uint8_t*>(ok.data()), ok.size()));
}

TEST(PlistValue, BinaryCyclesAndSharedObjectBombsAreRefused) {
    // Object 0 is an array holding itself.
    EXPECT_FALSE(DecodePlist(BinaryPlist({{0xA1, 0x00}})));
    EXPECT_FALSE(DecodePlist(SharedReferenceBomb()));

    // The same sharing a few levels deep is fine.
    std::optional<Value> v = DecodePlist(BinaryPlist({{0xA2, 1, 1}, {0xA2, 2, 2}, {0x09}}));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->array()->size(), 2u);
}

// libplist asserts when it hands out such a key; a dictionary key of any
// other kind than a string is refused as well.
TEST(PlistValue, KeysWithAZeroCharacterOrOfOtherKindsAreRefused) {
    EXPECT_FALSE(DecodePlist(ZeroInKey()));
    EXPECT_FALSE(DecodePlist(BinaryPlist({{0xD1, 1, 2}, {0x52, 'a', 0x00}, {0x10, 5}})));
    EXPECT_FALSE(DecodePlist(BinaryPlist({{0xD1, 1, 2}, {0x10, 7}, {0x10, 5}})));

    std::optional<Value> plain =
        DecodePlist(BinaryPlist({{0xD1, 1, 2}, {0x62, 0x00, 'a', 0x00, 'b'}, {0x10, 5}}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, Value(Dict{{"ab", Value(5)}}));
}

TEST(PlistValue, XmlNodesAreCountedBeforeParsing) {
    std::string xml = "<plist version=\"1.0\"><array>";
    for (int i = 0; i < 101; ++i)
        xml += "<true/>";
    xml += "</array></plist>";
    const auto* data = reinterpret_cast<const uint8_t*>(xml.data());
    EXPECT_FALSE(DecodePlist(data, xml.size(), PlistLimits{.maxNodes = 100}));
    EXPECT_TRUE(DecodePlist(data, xml.size(), PlistLimits{.maxNodes = 102}));
}

} // namespace
} // namespace qx::foundation::plist
