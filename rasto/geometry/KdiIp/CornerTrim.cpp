/*
 * Turns an engine's corners, rectangle and slant into the outputs that one side's flags ask for.
 * WriteSideResults leads: it trims local copies, so the engine's answer stays as it was. Both trim
 * forms move the corners in 64-bit integers and end in accept, which takes all four or none. Which
 * corner an index means depends on whether the slant's y exceeds its x, so the steps that order,
 * move and read back the rectangle's corners must make that choice alike.
 */
#include "geometry/KdiIp/CornerTrim.h"

#include "geometry/KdiIp/slant_fnc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Integer part of the root of sx^2 + sy^2, the sum rounded to single precision.
int64_t slantNorm(int64_t sx, int64_t sy) {
    // Only (0, 0) gives 0, so a zero result means there is no slant: (3, 4) gives 5 and (1, 1)
    // gives 1.
    return static_cast<int64_t>(std::sqrt(double(float(sx * sx + sy * sy))));
}

// Corner coordinates and widths in whatever unit a trim form works in.
struct Quad {
    int64_t x[4], y[4];
};

struct Widths {
    int64_t t, l, r, b;
};

void moveBy(Quad& q, int k, int64_t dx, int64_t dy) {
    q.x[k] += dx;
    q.y[k] += dy;
}

void moveHalfWidths(Quad& q, const Widths& w, bool rising) {
    const int top = rising ? 0 : 3, topRight = rising ? 3 : 2, bottom = rising ? 1 : 0,
              bottomRight = rising ? 2 : 1;
    moveBy(q, top, w.l / 2, w.t / 2);
    moveBy(q, topRight, -w.r / 2, w.t / 2);
    moveBy(q, bottom, w.l / 2, -w.b / 2);
    moveBy(q, bottomRight, -w.r / 2, -w.b / 2);
}

// Along the slant; every term is a quotient of its own.
void moveAlongSlant(Quad& q, const Widths& w, int64_t sx, int64_t sy, int64_t n, bool rising) {
    // Summing before dividing would round differently: 9 / 5 + 9 / 5 gives 2, but 18 / 5 gives 3.
    const auto d = [n](int64_t a) { return a / n; };
    if (rising) {
        // With slant (3, 4), length 5 and all widths 10, corner 0 moves by 8 + 6 = 14 in x and 8 -
        // 6 = 2 in y. A slant of (0, 5) gives the plain (10, 10).
        moveBy(q, 0, d(sy * w.l) + d(sx * w.t), d(sy * w.t) - d(sx * w.l));
        moveBy(q, 3, d(sx * w.t) - d(sy * w.r), d(sy * w.t) + d(sx * w.r));
        moveBy(q, 1, d(sy * w.l) - d(sx * w.b), -d(sx * w.l) - d(sy * w.b));
        moveBy(q, 2, -d(sy * w.r) - d(sx * w.b), d(sx * w.r) - d(sy * w.b));
    } else {
        moveBy(q, 3, d(sx * w.l) - d(sy * w.t), d(sy * w.l) + d(sx * w.t));
        moveBy(q, 2, -d(sx * w.r) - d(sy * w.t), d(sx * w.t) - d(sy * w.r));
        moveBy(q, 0, d(sx * w.l) + d(sy * w.b), d(sy * w.l) - d(sx * w.b));
        moveBy(q, 1, d(sy * w.b) - d(sx * w.r), -d(sy * w.r) - d(sx * w.b));
    }
}

// Y grows downwards, so no bottom corner may lie above its top one. Touching corners pass, but at
// least one bottom corner must have y above 0.
bool stayOrdered(const Kdi::tagPOINT c[4], bool rising) {
    if (rising)
        return c[3].x >= c[0].x && c[2].x >= c[1].x && c[1].y >= c[0].y && c[2].y >= c[3].y &&
               (c[1].y > 0 || c[2].y > 0);
    return c[2].x >= c[3].x && c[1].x >= c[0].x && c[0].y >= c[3].y && c[1].y >= c[2].y &&
           (c[0].y > 0 || c[1].y > 0);
}

Quad quadOf(const Kdi::tagPOINT c[4]) {
    Quad q{};
    for (int k = 0; k < 4; ++k) {
        q.x[k] = c[k].x;
        q.y[k] = c[k].y;
    }
    return q;
}

// Takes the moved corners unless they cross.
void accept(Kdi::tagPOINT c[4], const Quad& moved, bool rising) {
    Kdi::tagPOINT out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = {narrowed(moved.x[k]), narrowed(moved.y[k])};
    // The test runs on the narrowed values, the ones to be stored; on failure c keeps all four old
    // corners.
    if (stayOrdered(out, rising))
        std::copy(out, out + 4, c);
}

Widths widthsOf(const tagTRIMWIDTHS& w) {
    return {w.top, w.left, w.right, w.bottom};
}

} // namespace

void TrimFourPointPixels(Kdi::tagPOINT c[4], const tagTRIMWIDTHS& w, Kdi::tagPOINT slant) {
    const bool rising = slant.x < slant.y;
    const int64_t n = slantNorm(slant.x, slant.y);
    Quad q = quadOf(c);
    if (n == 0)
        moveHalfWidths(q, widthsOf(w), rising);
    else
        moveAlongSlant(q, widthsOf(w), slant.x, slant.y, n, rising);
    accept(c, q, rising);
}

void TrimFourPointPhysical(Kdi::tagPOINT c[4], const tagTRIMWIDTHS& w, Kdi::tagPOINT slant, int32_t xdpi,
                           int32_t ydpi) {
    if (xdpi == 0 || ydpi == 0)
        return;
    const bool rising = slant.x < slant.y;
    Quad q = quadOf(c);
    // A slant along one axis also takes half the widths here, whereas the pixel form moves it by
    // the full widths. This branch stays in pixels, so no unit conversion rounds the result.
    if (slantNorm(slant.x, slant.y) == 0 || slant.x == 0 || slant.y == 0) {
        moveHalfWidths(q, widthsOf(w), rising);
        accept(c, q, rising);
        return;
    }
    const int64_t xr = xdpi, yr = ydpi;
    for (int k = 0; k < 4; ++k) {
        q.x[k] = q.x[k] * kMicrometresPerInch / xr;
        q.y[k] = q.y[k] * kMicrometresPerInch / yr;
    }
    const Widths um{w.top * kMicrometresPerInch / yr, w.left * kMicrometresPerInch / xr,
                    w.right * kMicrometresPerInch / xr, w.bottom * kMicrometresPerInch / yr};
    // The slant measured in square units.
    int64_t sx = slant.x, sy = slant.y;
    // The axis with the lower resolution has its component scaled up, so a small slant does not
    // round away to 0: at 600 by 300 dpi, (3, 4) becomes (3, 8).
    if (yr < xr)
        sy = xr * sy / yr;
    else
        sx = yr * sx / xr;
    moveAlongSlant(q, um, sx, sy, std::max<int64_t>(slantNorm(sx, sy), 1), rising);
    for (int k = 0; k < 4; ++k) {
        q.x[k] = q.x[k] * xr / kMicrometresPerInch;
        q.y[k] = q.y[k] * yr / kMicrometresPerInch;
    }
    accept(c, q, rising);
}

bool NeedsCornerTrim(const Kdi::tagPOINT c[4], const tagEDGERECT& rect, Kdi::tagPOINT slant) {
    if (slant.x != 0 || slant.y != 0)
        return true;
    const Kdi::tagPOINT rectCorners[4] = {
        {rect.left, rect.lower}, {rect.right, rect.lower}, {rect.left, rect.upper}, {rect.right, rect.upper}};
    for (const Kdi::tagPOINT& r : rectCorners)
        if (std::none_of(c, c + 4, [&](const Kdi::tagPOINT& e) { return e.x == r.x && e.y == r.y; }))
            return true;
    return false;
}

void RectangleCorners(const tagEDGERECT& rect, Kdi::tagPOINT slant, Kdi::tagPOINT c[4]) {
    const Kdi::tagPOINT upperLeft{rect.left, rect.upper}, lowerLeft{rect.left, rect.lower};
    const Kdi::tagPOINT lowerRight{rect.right, rect.lower}, upperRight{rect.right, rect.upper};
    // Both orders run the same way round, one step apart. A slant with equal parts, (0, 0)
    // included, takes the second.
    if (slant.y > slant.x) {
        c[0] = upperLeft;
        c[1] = lowerLeft;
        c[2] = lowerRight;
        c[3] = upperRight;
    } else {
        c[3] = upperLeft;
        c[0] = lowerLeft;
        c[1] = lowerRight;
        c[2] = upperRight;
    }
}

void AssignCornerRoles(const Kdi::tagPOINT c[4], Kdi::tagPOINT slant, int32_t xdpi, int32_t ydpi,
                       const tagSIDERESULTS& out) {
    // A zero resolution would divide by zero; the slant is then compared unscaled.
    const bool rising =
        xdpi == 0 || ydpi == 0 ? slant.x < slant.y : int64_t(ydpi) * slant.x / xdpi < int64_t(slant.y);
    // The quotient restates x in y pixels: at 300 by 600 dpi a slant of (3, 4) compares 6 with 4
    // and does not rise, though 3 is below 4.
    if (rising) {
        *out.leftTop = c[0];
        *out.rightTop = c[3];
        *out.leftBottom = c[1];
        *out.rightBottom = c[2];
    } else {
        *out.leftTop = c[3];
        *out.rightTop = c[2];
        *out.leftBottom = c[0];
        *out.rightBottom = c[1];
    }
}

void WriteSideResults(const tagENGINERESULT& engine, const tagTRIMWIDTHS& trim, uint32_t flags, int32_t xdpi,
                      int32_t ydpi, bool physicalRect, const tagSIDERESULTS& out) {
    const Kdi::tagPOINT slant = engine.slant;
    if (flags & kWantRectangle) {
        Kdi::tagPOINT c[4];
        RectangleCorners(engine.rect, slant, c);
        if (physicalRect)
            TrimFourPointPhysical(c, trim, slant, xdpi, ydpi);
        else
            TrimFourPointPixels(c, trim, slant);
        // This has to be the test RectangleCorners used, or the indices would name other corners.
        // With slant (0, 0), a 100 by 50 rectangle at the origin and widths of 4, corners (2, 2)
        // and (98, 48) give a size of 96 by 46.
        const bool rising = slant.y > slant.x;
        const Kdi::tagPOINT upperLeft = rising ? c[0] : c[3], lowerRight = rising ? c[2] : c[1];
        *out.rectXY = upperLeft;
        *out.rectSize = {lowerRight.x - upperLeft.x, lowerRight.y - upperLeft.y};
    }
    if (flags & kWantCorners) {
        Kdi::tagPOINT c[4];
        std::copy(engine.corner, engine.corner + 4, c);
        // The corners are trimmed in physical form whatever physicalRect says, so with a
        // resolution of 0 they go out untrimmed.
        if (NeedsCornerTrim(c, engine.rect, slant))
            TrimFourPointPhysical(c, trim, slant, xdpi, ydpi);
        AssignCornerRoles(c, slant, xdpi, ydpi, out);
    }
    if (flags & kWantSlant)
        *out.slantVector = slant;
}
