// Edge-profile helpers of the page-edge engines: fragment removal, convex
// outlines, median filters, outline splitting, vector selection and crossings.

#include "geometry/KdiIp/Img.h"
#include "geometry/KdiIp/Img2_slant.h"
#include "geometry/KdiIp/slant_fnc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using Profile = std::vector<int32_t>;

TEST(EdgeProfile, FilteringErasesShortFragmentsIncludingTheLastOne) {
    // With a limit of 3 the runs {5, 6} and {4} go and the run of four stays. The last run has no
    // -1 behind it to close it.
    Profile p = {5, 6, -1, 7, 8, 9, 10, -1, 4};
    filtering_edge_data(p.data(), uint32_t(p.size()), 3);
    EXPECT_EQ(p, (Profile{-1, -1, -1, 7, 8, 9, 10, -1, -1}));
    // Other negative values count as entries.
    Profile q = {-2, -2, -1, 3};
    // A run of exactly the limit goes too: {3} is one entry long and the limit is 1.
    filtering_edge_data(q.data(), uint32_t(q.size()), 1);
    EXPECT_EQ(q, (Profile{-2, -2, -1, -1}));
}

TEST(EdgeProfile, ContactPointsFollowTheConvexOutline) {
    // A straight rise has no point strictly below its chord.
    const Profile straight = {10, 12, 14, 16};
    // The start column is the answer when no column qualifies.
    EXPECT_EQ(GetContactPoint(straight.data(), 0, 3, false), 0);
    std::vector<int32_t> outline;
    // -7 is no column, so finding it again shows that contact is left alone when the outline has
    // no split.
    int32_t contact = -7;
    get_outline_ex(straight.data(), 0, 3, outline, contact, true);
    EXPECT_EQ(outline, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(contact, -7);

    // A V: the upper outline passes through the valley, the lower one does not.
    const Profile v = {40, 30, 20, 10, 20, 30, 40};
    outline.clear();
    // The chord is flat at 40 and column 3, at 10, lies furthest from it. Both halves are
    // straight, so the splitting ends there.
    get_outline_ex(v.data(), 0, 6, outline, contact, true);
    EXPECT_EQ(outline, (std::vector<int32_t>{0, 3, 6}));
    EXPECT_EQ(contact, 3);
    outline.clear();
    get_outline_ex(v.data(), 0, 6, outline, contact, false);
    EXPECT_EQ(outline, (std::vector<int32_t>{0, 6}));
    // Entries without an edge are not scored.
    const Profile gap = {40, -1, -1, 35, 40};
    // Read as a value, -1 would lie 41 from the chord at 40 and beat column 3, which is only 5
    // away.
    EXPECT_EQ(GetContactPoint(gap.data(), 0, 4, false), 3);
}

TEST(EdgeProfile, LongSmoothOutlinesComeOutInColumnOrder) {
    // Every column of a parabola lies on its outline; the walk must not
    // depend on the call stack for the many nested splits.
    Profile p(20000);
    // Falls from 100000 at column 0 to 0 at column 10000. The division truncates, so the columns
    // within 31 of the middle all hold 0.
    for (size_t x = 0; x < p.size(); ++x)
        p[x] = int32_t((int64_t(x) - 10000) * (int64_t(x) - 10000) / 1000);
    std::vector<int32_t> outline;
    int32_t contact = 0;
    get_outline_ex(p.data(), 0, int32_t(p.size()) - 1, outline, contact, true);
    EXPECT_TRUE(std::is_sorted(outline.begin(), outline.end()));
    EXPECT_EQ(outline.front(), 0);
    EXPECT_EQ(outline.back(), int32_t(p.size()) - 1);
    EXPECT_GT(outline.size(), 100u);
}

TEST(EdgeProfile, MedianFilters) {
    Profile p = {5, -1, 7, 6, 8};
    // The inner columns match the median of three: {5, -1, 7} gives 5, {-1, 7, 6} gives 6 and {7,
    // 6, 8} gives 7. The end columns keep their values.
    EXPECT_EQ(revise_median_ex(p.data(), int32_t(p.size()), 3), 0);
    EXPECT_EQ(p, (Profile{5, 5, 6, 7, 8}));
    // An even window is taken as the next odd one.
    Profile even = {5, -1, 7, 6, 8};
    revise_median_ex(even.data(), int32_t(even.size()), 2);
    EXPECT_EQ(even, p);
    Profile wide = {9, 1, 9, 1, 9, 1};
    Profile wideEven = wide;
    revise_median(wide.data(), int32_t(wide.size()), 5);
    revise_median(wideEven.data(), int32_t(wideEven.size()), 4);
    EXPECT_EQ(wide, wideEven);
    EXPECT_EQ(revise_median(p.data(), 0, 3), 0);

    const Profile three = {1, 9, 5};
    // The pointer names the middle of the window, so width 3 reads one entry on either side.
    EXPECT_EQ(get_median_value(&three[1], 3), 5);
    // An even width is not raised here as it is in the filters: width 3 would give 5.
    EXPECT_EQ(get_median_value(&three[1], 2), 9);
    EXPECT_EQ(get_median_value(nullptr, 3), 0);

    EXPECT_EQ(get_median_range(300), 23);
    EXPECT_EQ(get_median_range(20), 3);
}

TEST(EdgeProfile, OutlineSplitAndVectors) {
    Profile values(15, -1);
    values[2] = 40;
    values[5] = 30;
    values[9] = 30;
    values[14] = 45;
    const std::vector<int32_t> xs = {2, 5, 9, 14};
    std::vector<int32_t> upper[2], lower[2];
    // Both halves run from their end towards the smallest value, the second one from right to
    // left. With 30 at both 5 and 9, each half stops at the first one it meets.
    get_sep_xvec_ex(values.data(), xs, upper, true);
    EXPECT_EQ(upper[0], (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(upper[1], (std::vector<int32_t>{14, 9}));
    // The largest value, 45, is the last column, so the first half takes everything and the second
    // holds that column alone.
    get_sep_xvec_ex(values.data(), xs, lower, false);
    EXPECT_EQ(lower[0], (std::vector<int32_t>{2, 5, 9, 14}));
    EXPECT_EQ(lower[1], (std::vector<int32_t>{14}));

    values[9] = 35;
    std::vector<Kdi::tagPOINT> vecs;
    // Each vector holds the column step and the size of the value step without its sign: 40 to 30
    // gives 10, and 30 to 35 gives 5.
    get_pvec(values.data(), {2, 5, 9}, vecs);
    ASSERT_EQ(vecs.size(), 2u);
    EXPECT_EQ(vecs[0].x, 3);
    EXPECT_EQ(vecs[0].y, 10);
    EXPECT_EQ(vecs[1].x, 4);
    EXPECT_EQ(vecs[1].y, 5);
    // An empty column list leaves the earlier result in place.
    get_pvec(values.data(), {}, vecs);
    EXPECT_EQ(vecs.size(), 2u);
}

TEST(EdgeProfile, VectorOrderingsAndPredicates) {
    const Kdi::tagPOINT flat{100, 1}, steep{99, 50};
    // Both are "less" predicates for a maximum search. The squared lengths are 10001 for flat and
    // 12301 for steep, so only the second ordering here agrees with the length.
    EXPECT_TRUE(CMaxLengthVec2()(steep, flat)); // (100, 1) is preferred
    EXPECT_TRUE(CMaxLengthVec()(flat, steep));  // (99, 50) is preferred
    EXPECT_TRUE(CRemovePVec{118}(Kdi::tagPOINT{100, 50}));
    // A vector exactly at the limit is kept.
    EXPECT_FALSE(CRemovePVec{118}(Kdi::tagPOINT{118, 0}));
    // The slopes 0.3 and 0.1 lie on either side of 0.2. The extra parentheses keep the macro from
    // splitting its argument at the comma in the braces.
    EXPECT_TRUE((CRemovePVec2{0.2, 0.0}(Kdi::tagPOINT{10, 3})));
    EXPECT_FALSE((CRemovePVec2{0.2, 0.0}(Kdi::tagPOINT{10, 1})));
    const std::vector<int32_t> entries = {-1, 7, -1, 3};
    EXPECT_EQ(*std::min_element(entries.begin(), entries.end(), CMinEx()), 3);
    const std::vector<int32_t> none = {-1, -1};
    // No -1 may sort before another -1, so the search stays on the first entry.
    EXPECT_EQ(std::min_element(none.begin(), none.end(), CMinEx()) - none.begin(), 0);
}

TEST(EdgeProfile, CrossingsAndSquaredCosine) {
    const Kdi::tagPOINT c = cross_y_x(100, 0, 50, 30);
    EXPECT_EQ(c.x, 30);
    EXPECT_EQ(c.y, 50);
    const Kdi::tagPOINT zero = cross_y_x(0, 0, 50, 30);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    // Slope 1 through (0, 0) meets slope -1 through (0, 10) at (5, 5).
    const Kdi::tagPOINT k = cross(1, 1, 0, 10);
    EXPECT_EQ(k.x, 5);
    EXPECT_EQ(k.y, 5);
    const Kdi::tagPOINT side = SideEdge_cross_y_x(3, 4, 10, 20);
    // 25 is 3 * 3 + 4 * 4. Integer division cuts 13.6 to 13 here and 4.8 to 4 below.
    EXPECT_EQ(side.x, (9 * 20 + 16 * 10) / 25);
    EXPECT_EQ(side.y, 12 * 10 / 25);

    const Kdi::tagPOINT east{100, 0}, north{0, 100}, west{-100, 0};
    bool negative = false;
    EXPECT_EQ(cos_product(&east, &north, &negative), 0);
    EXPECT_FALSE(negative);
    // 1 << 20 stands for a squared cosine of 1. Squaring loses the sign, which is why opposite
    // vectors need the flag.
    EXPECT_EQ(cos_product(&east, &west, &negative), 1 << 20);
    EXPECT_TRUE(negative);
    // Side vectors of long pages: dot^2 * 1024 no longer fits 64 bits.
    const Kdi::tagPOINT longA{20000, 1}, longB{60000, 3};
    // The second vector is three times the first, so the result must be exact. The dot product is
    // 1200000003 and its square about 1.44e18, which still fits until it is scaled.
    EXPECT_EQ(cos_product(&longA, &longB, nullptr), 1 << 20);
    const Kdi::tagPOINT huge{INT_MAX, INT_MAX}, hugeTurned{INT_MAX, -INT_MAX};
    EXPECT_EQ(cos_product(&huge, &huge, nullptr), 1 << 20);
    EXPECT_EQ(cos_product(&huge, &hugeTurned, nullptr), 0);
    const Kdi::tagPOINT none{0, 0};
    // A vector without length has no angle; the answer is 0 instead of a division by zero.
    EXPECT_EQ(cos_product(&none, &east, nullptr), 0);
}

} // namespace
