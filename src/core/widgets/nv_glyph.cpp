/*
 * Computes eased progress and blended transforms for glyph animation. transform() treats time as
 * the curve's x: it finds the parameter s where x equals t, then returns y at that s. bezierAt()
 * serves both axes, and bezierSlope() guides the search.
 */
#include "core/widgets/nv_glyph.h"

#include <algorithm>
#include <cmath>

namespace navira {

const NvCurve NvCurve::play{0.37, 0, 0.63, 1};
const NvCurve NvCurve::pose{0.34, 0, 0.16, 1};
const NvCurve NvCurve::settle{0.45, 0.05, 0.35, 1};

namespace {

double bezierAt(double p1, double p2, double s)
{
    const double inv = 1 - s;
    return 3 * inv * inv * s * p1 + 3 * inv * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s)
{
    const double inv = 1 - s;
    return 3 * inv * inv * p1 + 6 * inv * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

double NvCurve::transform(double t) const
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // Solve x(s) = t: Newton first, bisection when the slope is too flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        // For `play` at t = 0.5 the first guess already fits, and the result is 0.5.
        const double err = bezierAt(a, c, s) - t;
        if (std::abs(err) < 1e-7)
            return bezierAt(b, d, s);
        const double slope = bezierSlope(a, c, s);
        if (std::abs(slope) < 1e-6)
            break;
        s -= err / slope;
    }
    // Halving needs x to rise with s, which holds while a and c lie within 0..1.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezierAt(a, c, s);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezierAt(b, d, s);
}

NvTf NvTf::lerp(const NvTf &a, const NvTf &b, double f)
{
    const auto mix = [f](double x, double y) {
        return x + (y - x) * f;
    };
    return {mix(a.tx, b.tx),
            mix(a.ty, b.ty),
            mix(a.rotate, b.rotate),
            mix(a.sx, b.sx),
            mix(a.sy, b.sy),
            mix(a.skewX, b.skewX)};
}

}  // namespace navira
