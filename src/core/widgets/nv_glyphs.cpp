/*
 * Builds a catalogue of icon glyphs as SVG-style path strings together with the motion tracks that
 * animate them. Small geometry helpers return path text, st and fi wrap that text into elements,
 * and pose and play describe movement for whichever elements carry the same track id.
 * buildCatalogue assembles these into one list, which nvGlyphCatalogue creates on first use and
 * nvGlyph reads by position. The order of the list is therefore part of the contract with
 * NvGlyphId. Coordinates follow screen axes, with y growing downwards, so a negative ty lifts an
 * element.
 */
#include "core/widgets/nv_glyphs.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace navira {

// The glyphs are composed from a small drawing vocabulary so that the whole set shares one
// geometry: strokes 1.6 units wide (set by the painter), content inside 2..22, corner radius 2
// on boxes, 8.5 for full circles, chevrons and arrow heads 3.5 long, dots of radius 1.
namespace nv_glyph_vocab {

QString num(double v)
{
    const double r = std::round(v * 100) / 100;
    // Asking for two fixed decimals guarantees a decimal point in the text. The loop below
    // therefore stops at that point and cannot eat zeros of the whole part: 10.00 shrinks to "10."
    // and not to "1".
    QString s = QString::number(r, 'f', 2);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    // A tiny negative value such as -0.001 rounds to negative zero, which may be printed with its
    // sign. Writing it as a plain 0 keeps the output the same whichever side of zero the noise
    // fell on.
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

// The space is what separates the two numbers, since 12 and 8.5 would otherwise read as 128.5. No
// separator follows y, so a caller that appends another point rather than a command letter has to
// add its own space.
QString pt(double x, double y)
{
    return num(x) + u' ' + num(y);
}

// Starts with its own move command, so results can be joined with + to put several separate
// strokes into one element, as plusSign and crossX do.
QString line(double x1, double y1, double x2, double y2)
{
    return QStringLiteral("M") + pt(x1, y1) + QStringLiteral("L") + pt(x2, y2);
}

// Joins the points into a single subpath, so the corners are real joins and not loose line ends.
// Values are read as x, y pairs.
QString poly(std::initializer_list<double> xy, bool closed = false)
{
    QString s;
    const double *p = xy.begin();
    // The test on i + 1 means that a leftover x without a y is dropped instead of being read past
    // the end of the list. An empty list adds no points at all.
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        s += (i == 0 ? QStringLiteral("M") : QStringLiteral("L")) + pt(p[i], p[i + 1]);
    if (closed)
        s += u'Z';
    return s;
}

// Closing with Z also draws the edge from the last point back to the first, so the first point
// must not be repeated in the list.
QString polyZ(std::initializer_list<double> xy)
{
    return poly(xy, true);
}

// A circular arc from angle a0 to a1 (degrees, clockwise on screen from +x), as cubics.
QString arcSegments(double cx, double cy, double r, double a0, double a1)
{
    // One cubic follows a circle closely up to a quarter turn, so the sweep is cut into pieces of
    // at most 90 degrees. The small subtraction stops rounding noise from adding a piece: a sweep
    // of 180.0000000001 still gives 2 and not 3. The lower bound of 1 avoids dividing by zero when
    // both angles are equal.
    const int n = std::max(1, int(std::ceil(std::abs(a1 - a0) / 90.0 - 1e-9)));
    // The step keeps the sign of the sweep, so a1 below a0 runs the arc the other way round
    // without a separate case.
    const double step = (a1 - a0) / n;
    QString s;
    for (int i = 0; i < n; ++i) {
        const double t0 = (a0 + step * i) * std::numbers::pi / 180,
                     t1 = (a0 + step * (i + 1)) * std::numbers::pi / 180;
        // This is the handle length, relative to the radius, that makes a cubic match a circular
        // arc. For a quarter turn it is 4/3 * tan(22.5 degrees), about 0.552. It turns negative
        // along with the sweep, which flips both handles correctly.
        const double k = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
        const double x0 = cx + r * std::cos(t0), y0 = cy + r * std::sin(t0);
        const double x3 = cx + r * std::cos(t1), y3 = cy + r * std::sin(t1);
        // The first handle leaves the start point along the tangent and the second one, below,
        // backs away from the end point along its tangent. Neighbouring pieces therefore share a
        // direction where they meet and the join shows no kink.
        const double x1 = x0 - k * r * std::sin(t0), y1 = y0 + k * r * std::cos(t0);
        const double x2 = x3 + k * r * std::sin(t1), y2 = y3 - k * r * std::cos(t1);
        // No move command is written, so the path must already stand at the arc's start point.
        // That lets rrect, capsule and the attach glyph continue an outline through a corner.
        s += QStringLiteral("C") + pt(x1, y1) + u' ' + pt(x2, y2) + u' ' + pt(x3, y3);
    }
    return s;
}

// Adds the opening move that arcSegments leaves out, which makes the arc a subpath of its own.
// Angles beyond 360 are fine: history uses 210 to 510 for a sweep of 300 degrees across the zero
// angle.
QString arc(double cx, double cy, double r, double a0, double a1)
{
    const double t0 = a0 * std::numbers::pi / 180;
    return QStringLiteral("M") + pt(cx + r * std::cos(t0), cy + r * std::sin(t0))
           + arcSegments(cx, cy, r, a0, a1);
}

// The full turn starts and ends at the leftmost point (cx - r, cy) and comes out as four quarter
// cubics. Z turns the meeting point into a proper join instead of two line ends.
QString circle(double cx, double cy, double r)
{
    return arc(cx, cy, r, 180, 540) + u'Z';
}

// Walks the outline clockwise from just after the top left corner, alternating straight edges with
// quarter arcs. The radius should be no more than half the shorter side, or the straight edges
// would run backwards.
QString rrect(double x, double y, double w, double h, double r)
{
    // Without a radius the corner arcs would collapse into curves of no length, so a plain
    // four-point polygon is returned instead.
    if (r <= 0)
        return polyZ({x, y, x + w, y, x + w, y + h, x, y + h});
    // Each straight edge has to end exactly where the next corner arc begins, because the arcs
    // carry no move command. For the calendar box (3.5, 5, 17, 15.5, 2) this edge runs from x 5.5
    // to 18.5, and the arc around (18.5, 7) picks up at its top.
    QString s = QStringLiteral("M") + pt(x + r, y) + QStringLiteral("H") + num(x + w - r);
    s += arcSegments(x + w - r, y + r, r, 270, 360);
    s += QStringLiteral("V") + num(y + h - r) + arcSegments(x + w - r, y + h - r, r, 0, 90);
    s += QStringLiteral("H") + num(x + r) + arcSegments(x + r, y + h - r, r, 90, 180);
    s += QStringLiteral("V") + num(y + r) + arcSegments(x + r, y + r, r, 180, 270);
    return s + u'Z';
}

// Two strokes meeting at the tip, pointing along dirDeg.
QString arrowHead(double x, double y, double dirDeg, double len = 3.5)
{
    const double a = dirDeg * std::numbers::pi / 180;
    // The two barbs point 135 degrees away from the heading on either side, which is 45 degrees
    // off the shaft. With heading 0 and length 4 they end about 2.83 behind the tip and 2.83 above
    // and below it.
    const double l = a + std::numbers::pi * 0.75, rgt = a - std::numbers::pi * 0.75;
    // The points run barb, tip, barb in one open stroke, so the tip gets a real join.
    return poly({x + len * std::cos(l),
                 y + len * std::sin(l),
                 x,
                 y,
                 x + len * std::cos(rgt),
                 y + len * std::sin(rgt)});
}

// A straight arrow from (x1, y1) to (x2, y2) with its head at the end.
QString arrow(double x1, double y1, double x2, double y2, double head = 4)
{
    // The heading comes from the shaft itself, so the head stays aligned when the end points are
    // edited. arrowHead expects degrees, hence the conversion from the radians of atan2.
    const double dir = std::atan2(y2 - y1, x2 - x1) * 180 / std::numbers::pi;
    return line(x1, y1, x2, y2) + arrowHead(x2, y2, dir, head);
}

// A stadium between two centre points.
QString capsule(double x1, double y1, double x2, double y2, double r)
{
    // The outline is built from the direction between the centres, so it works at any slope. For
    // the first capsule of the link glyph, (5.9, 18.1) to (10.1, 13.9), the direction is -45
    // degrees. If both centres coincide, atan2 gives 0 and the two half circles form a plain
    // circle.
    const double dir = std::atan2(y2 - y1, x2 - x1) * 180 / std::numbers::pi;
    // The side normal lies 90 degrees before the direction. Adding r times its cosine and sine
    // gives one long side, and subtracting them below gives the opposite one.
    const double n = (dir - 90) * std::numbers::pi / 180;
    QString s = QStringLiteral("M") + pt(x1 + r * std::cos(n), y1 + r * std::sin(n));
    s += QStringLiteral("L") + pt(x2 + r * std::cos(n), y2 + r * std::sin(n));
    // The half circle runs from the first side to the second, around the far end. The later one,
    // from dir + 90 to dir + 270, goes round the near end back to the starting point, so both turn
    // the same way and the outline does not cross itself.
    s += arcSegments(x2, y2, r, dir - 90, dir + 90);
    s += QStringLiteral("L") + pt(x1 - r * std::cos(n), y1 - r * std::sin(n));
    s += arcSegments(x1, y1, r, dir + 90, dir + 270);
    return s + u'Z';
}

// A pointed leaf from (x0, y0) to (x1, y1), bulging w to each side.
QString leaf(double x0, double y0, double x1, double y1, double w)
{
    const double dx = x1 - x0, dy = y1 - y0;
    // The length is used as a divisor next, so the two ends of a leaf have to be different points.
    const double len = std::hypot(dx, dy);
    // This is the vector at right angles to the leaf's axis, scaled to length w. Multiplying it by
    // a positive or negative side value selects one edge or the other.
    const double nx = -dy / len * w, ny = dx / len * w;
    // Maps a fraction along the axis and a sideways offset to a point, so both edges use mirrored
    // control points.
    const auto at = [&](double f, double side) {
        return pt(x0 + dx * f + nx * side, y0 + dy * f + ny * side);
    };
    // The control points sit at 1.3 times w because a cubic reaches only three quarters of the way
    // to two equal handles. The widest point is thus 0.75 * 1.3 = 0.975 of w, close to the bulge
    // that was asked for. Both edges meet at the two ends without a shared tangent, which makes
    // them pointed.
    return QStringLiteral("M") + pt(x0, y0) + QStringLiteral("C") + at(0.25, 1.3) + u' '
           + at(0.75, 1.3) + u' ' + pt(x1, y1) + QStringLiteral("C") + at(0.75, -1.3) + u' '
           + at(0.25, -1.3) + u' ' + pt(x0, y0) + u'Z';
}

// Draws the rim as one closed polygon of four points per tooth: up from the inner radius, across
// the outer one and down again. The hole is not included, so settings appends a circle. The tooth
// count must be positive.
QString gear(double cx, double cy, double outer, double inner, int teeth)
{
    QString s;
    const double step = 360.0 / teeth;
    for (int i = 0; i < teeth; ++i) {
        // Subtracting 90 degrees centres the first tooth at the top instead of on the right.
        const double a = i * step - 90;
        // Offsets are fractions of one tooth's step, so the shape adapts to the tooth count. With
        // 8 teeth the step is 45 degrees: the flat tip reaches 8.1 degrees to each side and the
        // foot 15.3. The remaining 14.4 degrees form the gap before the next tooth, drawn by the
        // line to its first point.
        const double pts[4][2] = {{a - step * 0.34, inner},
                                  {a - step * 0.18, outer},
                                  {a + step * 0.18, outer},
                                  {a + step * 0.34, inner}};
        for (int k = 0; k < 4; ++k) {
            const double t = pts[k][0] * std::numbers::pi / 180;
            // Only the very first point of the whole gear opens the path. A move command per tooth
            // would break the rim into separate pieces.
            s += (i == 0 && k == 0 ? QStringLiteral("M") : QStringLiteral("L"))
                 + pt(cx + pts[k][1] * std::cos(t), cy + pts[k][1] * std::sin(t));
        }
    }
    return s + u'Z';
}

// Shared shapes.
QString calendarBox()
{
    // The header rule at y 10 spans the box edge to edge, so the day marks that callers add start
    // below it, from about y 13.
    return rrect(3.5, 5, 17, 15.5, 2) + line(3.5, 10, 20.5, 10);
}
// Kept apart from the box so that a glyph can animate the rings on their own track, as calendar
// and week do.
QString calendarRings()
{
    return line(8, 3, 8, 7) + line(16, 3, 16, 7);
}
// Only the lid outline is returned. The hide and view glyphs add the pupil themselves, since view
// needs it as a separate moving element.
QString eye()
{
    return QStringLiteral(
        "M2.5 12C4.5 8 8 6 12 6C16 6 19.5 8 21.5 12C19.5 16 16 18 12 18"
        "C8 18 4.5 16 2.5 12Z");
}
QString cloudShape()
{
    return QStringLiteral(
        "M7 18.5H17.5C19.7 18.5 21.5 16.7 21.5 14.5C21.5 12.4 19.9 10.7 17.8 "
        "10.5C17.2 7.5 14.7 5.5 11.7 5.5C8.7 5.5 6.2 7.7 5.7 10.6C3.8 11.2 "
        "2.5 12.9 2.5 14.9C2.5 16.9 4.1 18.5 6.2 18.5Z");
}
// The outline cuts the top right corner from (14, 3.5) to (18.5, 8), and the second subpath draws
// the folded flap between the same two points. Moving the corner means changing both parts.
QString document()
{
    return QStringLiteral(
        "M14 3.5H7C6.2 3.5 5.5 4.2 5.5 5V19C5.5 19.8 6.2 20.5 7 20.5H17C17.8 "
        "20.5 18.5 19.8 18.5 19V8ZM14 3.5V8H18.5");
}
// The bottom edge is a zigzag of six equal steps across the width of 13, about 2.17 each,
// alternating between y 20.5 and 19. It is listed right to left because the outline runs
// clockwise.
QString receipt()
{
    return polyZ({5.5,
                  3.5,
                  18.5,
                  3.5,
                  18.5,
                  20.5,
                  16.33,
                  19,
                  14.17,
                  20.5,
                  12,
                  19,
                  9.83,
                  20.5,
                  7.67,
                  19,
                  5.5,
                  20.5});
}
QString head(double cx, double cy, double r)
{
    return circle(cx, cy, r);
}
// Shoulders of a person whose head is centred on cx, from y top to the baseline y 20.5.
QString shoulders(double cx, double top, double half)
{
    // Two mirrored curves meet at (cx, top). Their handles on both sides of that point lie at the
    // same height, so the top is smooth. The path stays open at the baseline.
    return QStringLiteral("M") + pt(cx - half, 20.5) + QStringLiteral("C") + pt(cx - half, top + 3)
           + u' ' + pt(cx - half * 0.55, top) + u' ' + pt(cx, top) + QStringLiteral("C")
           + pt(cx + half * 0.55, top) + u' ' + pt(cx + half, top + 3) + u' ' + pt(cx + half, 20.5);
}
// The last argument is half the extent on each axis, so h = 3 gives a cross 6 units wide and high.
// Both strokes belong to one path and so turn together.
QString crossX(double cx, double cy, double h)
{
    return line(cx - h, cy - h, cx + h, cy + h) + line(cx + h, cy - h, cx - h, cy + h);
}
QString plusSign(double cx, double cy, double h)
{
    return line(cx, cy - h, cx, cy + h) + line(cx - h, cy, cx + h, cy);
}
// The lower edge lies at y 9, which is where the sides drawn by archiveBox begin. The two must
// keep that height in common, or the closed archive would show a gap or an overlap.
QString archiveLid()
{
    return rrect(3, 4, 18, 5, 1);
}
QString archiveBox()
{
    return QStringLiteral(
        "M4.5 9V18.5C4.5 19.6 5.4 20.5 6.5 20.5H17.5C18.6 20.5 19.5 19.6 19.5 "
        "18.5V9");
}
// The first subpath is the outer tray and the second is the inner lip with its dip. Both start at
// (3.5, 13), so the lip meets the side walls.
QString trayShape()
{
    return QStringLiteral(
        "M3.5 13L6 5.5C6.2 4.9 6.8 4.5 7.4 4.5H16.6C17.2 4.5 17.8 4.9 18 5.5L20.5 "
        "13V18.5C20.5 19.6 19.6 20.5 18.5 20.5H5.5C4.4 20.5 3.5 19.6 3.5 18.5Z"
        "M3.5 13H8.5L10 15.5H14L15.5 13H20.5");
}

// Wraps path text into an element. The track id is the link to motion: an element follows the
// tracks built with the same id, several elements may share one id to move as a unit, and an
// element without one stays still.
NvEl st(const QString &path, const QString &track = {}, int draw = -1)
{
    NvEl e;
    e.path = path;
    if (!track.isEmpty())
        e.track = track;
    // Zero is a valid index, so -1 stands for "not set" and leaves the element's default in place.
    // Glyphs with several indexed strokes count up from 0 in drawing order, as checklist and
    // invoice do.
    if (draw >= 0)
        e.drawIndex = draw;
    return e;
}

// Takes no draw index, unlike st, because filled shapes are not numbered as strokes here.
NvEl fi(const QString &path, const QString &track = {})
{
    NvEl e = st(path, track);
    e.fill = true;
    return e;
}

// A filled circle rather than a very short stroke, so its size does not depend on the stroke
// width. Wallet passes a smaller radius of 0.9.
NvEl dot(double cx, double cy, const QString &track = {}, double r = 1.05)
{
    return fi(circle(cx, cy, r), track);
}

// The tf helpers change only the named fields and leave the others at the defaults of NvTf, so a
// key can be written without spelling out the whole transform.
NvTf tfTy(double v)
{
    NvTf t;
    t.ty = v;
    return t;
}
NvTf tfTx(double v)
{
    NvTf t;
    t.tx = v;
    return t;
}
NvTf tfMove(double x, double y)
{
    NvTf t;
    t.tx = x;
    t.ty = y;
    return t;
}
NvTf tfRot(double v)
{
    NvTf t;
    t.rotate = v;
    return t;
}
// Separate factors per axis let a shape narrow without getting shorter, as the meridian of globe
// does with (0.15, 1).
NvTf tfScale(double sx, double sy)
{
    NvTf t;
    t.sx = sx;
    t.sy = sy;
    return t;
}
NvTf tfScale(double s)
{
    return tfScale(s, s);
}

// Describes a move to a single target transform, in contrast to play, which runs through a list of
// keys. The pair (ox, oy) is stored as the origin of the transform, in glyph coordinates, and
// should be the natural pivot of the part: the bow of the key, or the centre of a plus sign. The
// play part of the track stays unset.
NvTrack pose(const QString &id,
             double ox,
             double oy,
             const NvTf &to,
             int durationMs = 1000,
             int delayMs = 0,
             const NvCurve &curve = NvCurve::pose)
{
    NvTrack t;
    t.id = id;
    t.originX = ox;
    t.originY = oy;
    t.pose = NvPose{to, durationMs, delayMs, curve};
    return t;
}

using TfKeys = std::vector<NvKey<NvTf>>;
using OpKeys = std::vector<NvKey<double>>;

// Describes a motion through timed keys, where key times are fractions of durationMs from 0 to 1.
// The pose part stays unset. Helpers such as bob and wiggle supply the usual key lists, and
// withOpacity or a state can be added to the result afterwards.
NvTrack play(const QString &id,
             double ox,
             double oy,
             const TfKeys &keys,
             int durationMs = 1100,
             int delayMs = 0,
             const NvCurve &curve = NvCurve::play)
{
    NvTrack t;
    t.id = id;
    t.originX = ox;
    t.originY = oy;
    NvPlay p;
    p.durationMs = durationMs;
    p.delayMs = delayMs;
    p.curve = curve;
    p.keys = keys;
    t.play = p;
    return t;
}

// Adds a fade to an existing key motion. The track must come from play, because the opacity keys
// are written into its play part, which pose does not fill in. The track is taken by value, so the
// caller's copy is unchanged and calls can be nested.
NvTrack withOpacity(NvTrack t, const OpKeys &opacity)
{
    t.play->opacity = opacity;
    return t;
}

// Common motions.
TfKeys bob(double dy)
{
    // Moves out, swings back a little past the rest position and settles. With dy = -1.5 the part
    // rises 1.5 at 35 percent, dips 0.3 below rest at 62 percent and ends at zero, so there is no
    // jump when the motion is over.
    return {{0, {}}, {0.35, tfTy(dy)}, {0.62, tfTy(-dy * 0.2)}, {1, {}}};
}
TfKeys nudge(double dx, double dy = 0)
{
    // The same rhythm as bob on both axes. The overshoot is again a fifth of the distance in the
    // opposite direction, so nudge(1.5) goes right by 1.5 and then left by 0.3.
    return {{0, {}}, {0.35, tfMove(dx, dy)}, {0.62, tfMove(-dx * 0.2, -dy * 0.2)}, {1, {}}};
}
TfKeys wiggle(double deg)
{
    // Each swing is smaller than the one before and on the other side. An input of 10 gives 10,
    // -6, 2.5 and then 0 degrees, and a negative input starts the swing counterclockwise.
    return {
        {0, {}}, {0.25, tfRot(deg)}, {0.55, tfRot(-deg * 0.6)}, {0.8, tfRot(deg * 0.25)}, {1, {}}};
}
TfKeys pulse(double s)
{
    // The rebound is 35 percent of the change, on the other side of full size. A pulse of 1.25
    // grows to 1.25, shrinks to 0.9125 and returns to 1, while 0.88 shrinks first and rebounds to
    // 1.042.
    return {{0, {}}, {0.35, tfScale(s)}, {0.66, tfScale(1 - (s - 1) * 0.35)}, {1, {}}};
}
TfKeys squash(double sx, double sy)
{
    return {{0, {}},
            {0.35, tfScale(sx, sy)},
            {0.66, tfScale(2 - sx * 0.9 - 0.1, 2 - sy * 0.9 - 0.1)},
            {1, {}}};
}
TfKeys spin(double deg)
{
    // The last key is the turned position, not the rest position. Whole turns such as 360 or -360
    // therefore end looking like the start, while any other angle would leave the part rotated at
    // the end.
    return {{0, {}}, {1, tfRot(deg)}};
}

// The name is read as Latin-1, so it should stay plain ASCII. Named states are not set here:
// markGlyph adds its own after the call.
NvGlyph glyph(const char *name, std::vector<NvEl> elements, std::vector<NvTrack> tracks = {})
{
    return NvGlyph{QString::fromLatin1(name), std::move(elements), std::move(tracks), {}};
}

// The brand emblem: a bird of three wing feathers, a body and a crest.
NvGlyph markGlyph()
{
    // The three feathers grow from the same root at (15.59, 12.6), and that point is also the
    // pivot of their tracks below. If the root moves, the pivots have to move with it, or the wing
    // comes away from the body.
    NvGlyph g = glyph(
        "mark",
        {fi(leaf(15.59, 12.6, 21.4, 3.2, 1.25), QStringLiteral("w1")),
         fi(leaf(15.59, 12.6, 22.6, 7.6, 1.2), QStringLiteral("w2")),
         fi(leaf(15.59, 12.6, 22.4, 12.4, 1.1), QStringLiteral("w3")),
         fi(QStringLiteral("M6.3 6.6C8.7 6.6 10.2 8.2 10.5 10.3C10.9 13.3 13.3 15.4 16.6 15.8C14.8 "
                           "18.9 11.8 20.6 8.7 20.3C5.4 20 3.4 17.4 3.8 14.3C4 12.6 4.9 11.5 4.4 "
                           "10L2.6 8.9C3.6 7.5 4.8 6.6 6.3 6.6Z"),
            QStringLiteral("body")),
         fi(leaf(6.4, 7, 8.4, 2.6, 0.75), QStringLiteral("crest"))},
        {});
    // These poses are given no state name, unlike the tracks that follow. All three feathers turn
    // by the same 5 degrees, so the wing tilts as one piece.
    for (const char *w : {"w1", "w2", "w3"})
        g.tracks.push_back(
            pose(QString::fromLatin1(w), 15.59, 12.6, tfRot(-5), 900, 0, NvCurve::settle));
    // The names must match the strings passed to stateTrack below, since a track is tied to its
    // state only through that text.
    g.states = {QStringLiteral("beat"), QStringLiteral("plume"), QStringLiteral("arrive")};
    // Marks a track as belonging to one state and sets whether it repeats. It writes into the play
    // part, so it accepts only tracks made by play.
    const auto stateTrack = [](NvTrack t, const char *state, bool loop) {
        t.state = QString::fromLatin1(state);
        t.play->loop = loop;
        return t;
    };
    // The upper feather swings furthest and the lowest one least, which fans the wing open. On the
    // way back each passes its rest angle by a fifth: 14 degrees up is followed by 2.8 down.
    const double wingBeat[] = {-14, -9, -5};
    const char *wings[] = {"w1", "w2", "w3"};
    // Each feather starts 60 ms after the previous one, at 0, 60 and 120 ms, so the beat runs
    // through the wing. All share the same 3400 ms length, which keeps those offsets constant from
    // one loop to the next.
    for (int i = 0; i < 3; ++i) {
        g.tracks.push_back(stateTrack(
            play(QString::fromLatin1(wings[i]),
                 15.59,
                 12.6,
                 {{0, {}}, {0.3, tfRot(wingBeat[i])}, {0.6, tfRot(wingBeat[i] * -0.2)}, {1, {}}},
                 3400,
                 i * 60,
                 NvCurve::settle),
            "beat",
            true));
    }
    // The body lasts as long as the wing beat, so that both loops stay in step.
    g.tracks.push_back(stateTrack(
        play(QStringLiteral("body"), 9, 14, bob(-0.6), 3400, 0, NvCurve::settle), "beat", true));
    // The feathers hold still here and only their opacity changes. The transform keys are two rest
    // positions because play needs a key list, and the dip to 0.55 moves across the wing with 200
    // ms between feathers.
    for (int i = 0; i < 3; ++i) {
        g.tracks.push_back(stateTrack(
            withOpacity(
                play(QString::fromLatin1(wings[i]), 15.59, 12.6, {{0, {}}, {1, {}}}, 2800, i * 200),
                {{0, 1}, {0.5, 0.55}, {1, 1}}),
            "plume",
            true));
    }
    g.tracks.push_back(
        stateTrack(withOpacity(play(QStringLiteral("crest"), 7.4, 4.8, pulse(1.15), 2800),
                               {{0, 1}, {0.5, 0.7}, {1, 1}}),
                   "plume",
                   true));
    // The entrance unfolds the wing: the feathers start at -40, -30 and -20 degrees, pass rest by
    // 4 degrees at 70 percent and then settle. They start transparent and are fully visible at 40
    // percent. It does not loop, since it should run a single time.
    for (int i = 0; i < 3; ++i) {
        g.tracks.push_back(
            stateTrack(withOpacity(play(QString::fromLatin1(wings[i]),
                                        15.59,
                                        12.6,
                                        {{0, tfRot(-40 + i * 10)}, {0.7, tfRot(4)}, {1, {}}},
                                        1300,
                                        i * 90,
                                        NvCurve::settle),
                                   {{0, 0}, {0.4, 1}, {1, 1}}),
                       "arrive",
                       false));
    }
    // The body rises from 3 units below its place and is opaque by 30 percent of the run, a little
    // sooner than the feathers.
    g.tracks.push_back(stateTrack(
        withOpacity(
            play(QStringLiteral("body"), 9, 14, {{0, tfTy(3)}, {1, {}}}, 1300, 0, NvCurve::settle),
            {{0, 0}, {0.3, 1}, {1, 1}}),
        "arrive",
        false));
    // With its 300 ms delay the crest finishes last, at 1600 ms, against 1480 ms for the third
    // feather. Its pivot lies in the middle of the crest, so it grows in place.
    g.tracks.push_back(stateTrack(withOpacity(play(QStringLiteral("crest"),
                                                   7.4,
                                                   4.8,
                                                   {{0, tfScale(0.2)}, {1, {}}},
                                                   1300,
                                                   300,
                                                   NvCurve::settle),
                                              {{0, 0}, {0.5, 1}, {1, 1}}),
                                  "arrive",
                                  false));
    return g;
}

// Creates the glyphs in the order in which nvGlyph looks them up. A new glyph has to go in at the
// position its NvGlyphId value has, because an entry added elsewhere would shift the glyphs after
// it onto the wrong ids. The list is in alphabetical order by name.
std::vector<NvGlyph> buildCatalogue()
{
    // Short shared strings for the track ids that many glyphs use. An id has meaning only within
    // its own glyph, so the same letter can name different parts in different glyphs.
    const QString d = QStringLiteral("d");
    const QString mk = QStringLiteral("mk");
    const QString x = QStringLiteral("x");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString h = QStringLiteral("h");
    const QString hd = QStringLiteral("head");

    std::vector<NvGlyph> c;
    // Only avoids regrowing the vector while it is filled. It does not check that the number of
    // glyphs added matches kNvGlyphCount.
    c.reserve(kNvGlyphCount);
    // clang-format off
    c.push_back(glyph("add-time", {st(circle(10.5, 13.5, 7.5)), st(poly({10.5, 9.5, 10.5, 13.5, 13, 15}), h), st(plusSign(19, 5.5, 3), QStringLiteral("pl"))},
                      {pose(QStringLiteral("pl"), 19, 5.5, tfRot(90)), pose(h, 10.5, 13.5, tfRot(30), 1000, 100)}));
    // The bar and its dot share one track id, so the exclamation mark hops as a whole while the
    // circle stays still. The critical, info and warning glyphs work the same way.
    c.push_back(glyph("alert", {st(circle(12, 12, 8.5)), st(line(12, 7.5, 12, 13), mk), dot(12, 16.3, mk)},
                      {play(mk, 12, 12, bob(-1.5))}));
    c.push_back(glyph("all-done", {st(poly({2, 12.5, 6, 16.5, 13.5, 9}), {}, 0), st(poly({10, 15, 11.5, 16.5, 21.5, 6.5}), {}, 1)}));
    c.push_back(glyph("archive", {st(archiveLid(), QStringLiteral("lid")), st(archiveBox()), st(line(10, 13, 14, 13))},
                      {pose(QStringLiteral("lid"), 3, 9, tfMove(0, -1.2), 950)}));
    c.push_back(glyph("arrived", {st(poly({13, 3.5, 19.5, 3.5, 19.5, 20.5, 13, 20.5})), st(arrow(3, 12, 13, 12), a, 0)},
                      {play(a, 8, 12, nudge(1.5), 1000)}));
    c.push_back(glyph("arrow-down", {st(line(12, 4, 12, 19.5) + arrowHead(12, 19.5, 90, 6), a)}, {play(a, 12, 12, bob(1.8), 1000)}));
    c.push_back(glyph("arrow-up", {st(line(12, 20, 12, 4.5) + arrowHead(12, 4.5, -90, 6), a)}, {play(a, 12, 12, bob(-1.8), 1000)}));
    // One continuous wire: every vertical run ends where the next arc starts. The first goes down
    // to (15.5, 15.5), the right end of the arc around (12, 15.5) with radius 3.5, which then
    // comes out at x 8.5 for the run up to y 6. Changing a radius or centre means changing its
    // neighbours as well.
    c.push_back(glyph("attach", {st(QStringLiteral("M15.5 8V15.5") + arcSegments(12, 15.5, 3.5, 0, 180) + QStringLiteral("V6") + arcSegments(11, 6, 2.5, 180, 360) + QStringLiteral("V15") + arcSegments(12, 15, 1.5, 0, 180) + QStringLiteral("V8"), a)},
                      {play(a, 12, 12, wiggle(10), 1100)}));
    c.push_back(glyph("bank", {st(polyZ({3, 9, 12, 3.5, 21, 9}), QStringLiteral("roof")), st(line(6, 11.5, 6, 17) + line(10, 11.5, 10, 17) + line(14, 11.5, 14, 17) + line(18, 11.5, 18, 17)), st(line(3, 20, 21, 20))},
                      {play(QStringLiteral("roof"), 12, 9, bob(-1.2), 1000)}));
    c.push_back(glyph("biometric", {st(arc(12, 12.5, 8.5, 160, 380), {}, 0), st(arc(12, 12.5, 5.75, 150, 390), {}, 1), st(arc(12, 12.5, 3, 180, 360) + QStringLiteral("V16"), {}, 2), st(line(12, 12.5, 12, 20.5), {}, 3)}));
    c.push_back(glyph("block", {st(circle(12, 12, 8.5)), st(line(6, 6, 18, 18), {}, 0)}));
    c.push_back(glyph("booked", {st(calendarBox()), st(calendarRings()), st(poly({8.5, 15, 11, 17.5, 15.5, 13}), {}, 0)}));
    // The rings are on a track of their own and lift off the box, while the five dots stay in
    // place.
    c.push_back(glyph("calendar", {st(calendarBox()), st(calendarRings(), QStringLiteral("r")), dot(8, 14), dot(12, 14), dot(16, 14), dot(8, 17.3), dot(12, 17.3)},
                      {play(QStringLiteral("r"), 12, 5, bob(-1.2), 900)}));
    c.push_back(glyph("call", {st(QStringLiteral("M8.5 4L10 8.2L8 9.8C9.2 12.3 11.7 14.8 14.2 16L15.8 14L20 15.5V18.5C20 19.6 19.1 20.5 18 20.4C10.4 19.8 4.2 13.6 3.6 6C3.5 4.9 4.4 4 5.5 4Z"), QStringLiteral("ph"))},
                      {play(QStringLiteral("ph"), 12, 12, wiggle(10), 1000)}));
    // A cross looks the same after a quarter turn, so the pose ends on the shape it started from.
    // The other crosses and the plus signs use 90 degrees for the same reason.
    c.push_back(glyph("cancelled", {st(circle(12, 12, 8.5)), st(crossX(12, 12, 3), x)}, {pose(x, 12, 12, tfRot(90))}));
    c.push_back(glyph("card", {st(rrect(2.5, 5.5, 19, 13, 2) + line(2.5, 10, 21.5, 10) + line(6, 14.5, 10, 14.5), QStringLiteral("c"))},
                      {pose(QStringLiteral("c"), 12, 12, tfRot(-6), 950)}));
    c.push_back(glyph("cash", {st(rrect(2.5, 6.5, 19, 11, 1.5), QStringLiteral("n")), st(circle(12, 12, 2.5), QStringLiteral("n")), dot(6, 12, QStringLiteral("n")), dot(18, 12, QStringLiteral("n"))},
                      {pose(QStringLiteral("n"), 12, 12, NvTf{0, -1, -4, 1, 1, 0}, 950)}));
    c.push_back(glyph("check", {st(poly({5, 12.5, 10, 17.5, 19.5, 7}), {}, 0)}));
    c.push_back(glyph("checklist", {st(poly({3.5, 7, 5, 8.5, 8, 5.5}), {}, 0), st(poly({3.5, 15.5, 5, 17, 8, 14}), {}, 1), st(line(11, 7, 20.5, 7) + line(11, 15.5, 20.5, 15.5))}));
    c.push_back(glyph("circle", {st(circle(12, 12, 8.5), QStringLiteral("c"))}, {play(QStringLiteral("c"), 12, 12, pulse(0.88), 1000)}));
    c.push_back(glyph("clinic", {st(poly({3, 10, 12, 3.5, 21, 10})), st(poly({5.5, 8.5, 5.5, 20.5, 18.5, 20.5, 18.5, 8.5})), st(plusSign(12, 14, 2.8), QStringLiteral("cr"))},
                      {play(QStringLiteral("cr"), 12, 14, pulse(1.25), 1000)}));
    c.push_back(glyph("clinician", {st(head(12, 7.5, 3.5), hd), st(shoulders(12, 13.5, 7)), st(poly({9.5, 14, 12, 17.5, 14.5, 14}))},
                      {play(hd, 12, 11, bob(-1.3), 1150)}));
    c.push_back(glyph("close", {st(crossX(12, 12, 6), x)}, {pose(x, 12, 12, tfRot(90))}));
    c.push_back(glyph("cloud", {st(cloudShape(), QStringLiteral("c"))}, {play(QStringLiteral("c"), 12, 12, nudge(0.8, -1), 1400)}));
    c.push_back(glyph("copy", {st(QStringLiteral("M15 6.5V5C15 4.2 14.3 3.5 13.5 3.5H5C4.2 3.5 3.5 4.2 3.5 5V13.5C3.5 14.3 4.2 15 5 15H6.5")), st(rrect(9, 9, 11.5, 11.5, 2), QStringLiteral("f"))},
                      {pose(QStringLiteral("f"), 14.75, 14.75, tfMove(1, 1), 900)}));
    c.push_back(glyph("credential", {st(rrect(2.5, 5, 19, 14, 2)), st(circle(8, 10.5, 2)), st(QStringLiteral("M4.8 16C5.3 14.4 6.5 13.5 8 13.5C9.5 13.5 10.7 14.4 11.2 16")), st(line(13.5, 10, 18.5, 10) + line(13.5, 14, 17, 14), {}, 0)}));
    c.push_back(glyph("critical", {st(polyZ({8.3, 3, 15.7, 3, 21, 8.3, 21, 15.7, 15.7, 21, 8.3, 21, 3, 15.7, 3, 8.3})), st(line(12, 7.5, 12, 13), mk), dot(12, 16.3, mk)},
                      {play(mk, 12, 12, bob(-1.5))}));
    c.push_back(glyph("dark", {st(QStringLiteral("M19.5 15.2C18.4 18.6 15.2 21 11.5 21C6.8 21 3 17.2 3 12.5C3 8.8 5.4 5.6 8.8 4.5C8.3 5.6 8 6.9 8 8.2C8 12.9 11.8 16.7 16.5 16.7C17.6 16.7 18.6 16.5 19.5 16.1Z"), QStringLiteral("moon")), st(plusSign(17.5, 5.5, 2.2), QStringLiteral("st"))},
                      {pose(QStringLiteral("moon"), 11, 12.5, tfRot(-15), 1000), play(QStringLiteral("st"), 17.5, 5.5, pulse(0.5), 1000, 100)}));
    c.push_back(glyph("day", {st(calendarBox()), st(calendarRings()), fi(rrect(10, 13, 4, 4, 0.8), d)}, {play(d, 12, 15, pulse(1.35), 1000)}));
    c.push_back(glyph("delete", {st(line(3.5, 6.5, 20.5, 6.5) + poly({9, 6.5, 9, 3.5, 15, 3.5, 15, 6.5}), QStringLiteral("lid")), st(QStringLiteral("M5.5 6.5L6.5 19C6.6 19.9 7.3 20.5 8.2 20.5H15.8C16.7 20.5 17.4 19.9 17.5 19L18.5 6.5")), st(line(10, 10.5, 10, 16.5) + line(14, 10.5, 14, 16.5))},
                      {pose(QStringLiteral("lid"), 4, 6.5, NvTf{0, -1, -8, 1, 1, 0}, 950)}));
    // The outer lines move towards the fixed middle one, from y 6 to 8 and from y 18 to 16, so the
    // spacing tightens evenly from 6 units to 4.
    c.push_back(glyph("density", {st(line(4, 6, 20, 6), QStringLiteral("t")), st(line(4, 12, 20, 12)), st(line(4, 18, 20, 18), b)},
                      {pose(QStringLiteral("t"), 12, 6, tfTy(2)), pose(b, 12, 18, tfTy(-2))}));
    c.push_back(glyph("direction", {st(polyZ({12, 3, 19, 20, 12, 16, 5, 20}), QStringLiteral("n"))}, {play(QStringLiteral("n"), 12, 12, wiggle(14), 1200)}));
    c.push_back(glyph("done", {st(circle(12, 12, 8.5)), st(poly({8, 12.3, 10.8, 15, 16, 9.5}), {}, 0)}));
    c.push_back(glyph("down", {st(poly({6, 9, 12, 15, 18, 9}), QStringLiteral("c"))}, {pose(QStringLiteral("c"), 12, 12, tfTy(1.5), 900)}));
    // The head's angle of -36 is typed in by hand and matches the last segment, from (12, 9) to
    // (19.5, 3.5), which slopes at about -36.3 degrees. It has to be adjusted if those points
    // change.
    c.push_back(glyph("earnings", {st(line(6, 20.5, 6, 15) + line(11, 20.5, 11, 12.5) + line(16, 20.5, 16, 10)), st(poly({3.5, 11, 8.5, 6.5, 12, 9, 19.5, 3.5}) + arrowHead(19.5, 3.5, -36, 3.5), a)},
                      {withOpacity(play(a, 12, 8, bob(-1.2), 1200), {{0, 1}, {0.4, 0.35}, {1, 1}})}));
    c.push_back(glyph("edit", {st(polyZ({15, 4.5, 19.5, 9, 9, 19.5, 4.5, 19.5, 4.5, 15}) + line(13, 6.5, 17.5, 11), QStringLiteral("p"))},
                      {play(QStringLiteral("p"), 4.5, 19.5, wiggle(-8), 1100)}));
    c.push_back(glyph("external", {st(QStringLiteral("M10 4.5H6.5C5.4 4.5 4.5 5.4 4.5 6.5V17.5C4.5 18.6 5.4 19.5 6.5 19.5H17.5C18.6 19.5 19.5 18.6 19.5 17.5V14")), st(line(11, 13, 19.5, 4.5) + poly({14, 4.5, 19.5, 4.5, 19.5, 10}), a)},
                      {pose(a, 15, 9, tfMove(1, -1), 900)}));
    c.push_back(glyph("family", {st(head(7.5, 6.5, 2.5)), st(QStringLiteral("M3 20V15C3 12.5 5 11 7.5 11C8.8 11 9.9 11.4 10.7 12.2")), st(head(16.5, 6.5, 2.5)), st(QStringLiteral("M21 20V15C21 12.5 19 11 16.5 11C15.2 11 14.1 11.4 13.3 12.2")),
                                 st(head(12, 14.2, 1.8), QStringLiteral("k")), st(QStringLiteral("M9.5 20.5C9.5 18.6 10.6 17.5 12 17.5C13.4 17.5 14.5 18.6 14.5 20.5"), QStringLiteral("k"))},
                      {play(QStringLiteral("k"), 12, 17, bob(-1.3), 1150)}));
    c.push_back(glyph("file-text", {st(document()), st(line(8.5, 11.5, 15.5, 11.5), {}, 0), st(line(8.5, 14.5, 15.5, 14.5), {}, 1), st(line(8.5, 17.5, 12.5, 17.5), {}, 2)}));
    c.push_back(glyph("filter-clear", {st(QStringLiteral("M3.5 4.5H18.5L12.5 11.5V18L9.5 19.5V11.5Z")), st(crossX(18.5, 17, 2.2), x)}, {pose(x, 18.5, 17, tfRot(90))}));
    c.push_back(glyph("finance", {st(poly({3.5, 3.5, 3.5, 20.5, 20.5, 20.5})), st(poly({7, 15.5, 11, 11.5, 14, 14, 19.5, 8}), QStringLiteral("tr"))},
                      {pose(QStringLiteral("tr"), 13, 12, tfTy(-1.5), 900)}));
    // The pivot lies on the bottom edge at y 19.5, so the folder is squashed against its base and
    // does not lift off it. The save glyph does the same at y 20.5.
    c.push_back(glyph("folder", {st(QStringLiteral("M3.5 6.5C3.5 5.4 4.4 4.5 5.5 4.5H9.5L11.5 7H18.5C19.6 7 20.5 7.9 20.5 9V17.5C20.5 18.6 19.6 19.5 18.5 19.5H5.5C4.4 19.5 3.5 18.6 3.5 17.5Z"), QStringLiteral("f"))},
                      {play(QStringLiteral("f"), 12, 19.5, squash(1.05, 0.9), 900)}));
    c.push_back(glyph("folder-open", {st(QStringLiteral("M3.5 17.5V6.5C3.5 5.4 4.4 4.5 5.5 4.5H9.5L11.5 7H17C18.1 7 19 7.9 19 9V10.5")), st(polyZ({3.5, 19.5, 6.5, 10.5, 21.5, 10.5, 18.5, 19.5}), QStringLiteral("fl"))},
                      {pose(QStringLiteral("fl"), 12, 19.5, NvTf{-0.6, 0, 0, 1, 0.88, 0}, 950)}));
    c.push_back(glyph("front-desk", {st(QStringLiteral("M5.5 16.5C5.5 12.9 8.4 10 12 10C15.6 10 18.5 12.9 18.5 16.5Z") + line(12, 7, 12, 10) + line(10.5, 7, 13.5, 7), b), st(line(3.5, 19.5, 20.5, 19.5))},
                      {play(b, 12, 16.5, wiggle(8), 1000)}));
    // Squeezing the meridian to 15 percent of its width halfway through and opening it again
    // suggests a turning sphere. The vertical factor stays at 1, so its ends remain on the outer
    // circle.
    c.push_back(glyph("globe", {st(circle(12, 12, 8.5)), st(QStringLiteral("M12 3.5C9.6 6 8.5 9 8.5 12C8.5 15 9.6 18 12 20.5C14.4 18 15.5 15 15.5 12C15.5 9 14.4 6 12 3.5Z"), QStringLiteral("m")), st(line(3.5, 12, 20.5, 12))},
                      {play(QStringLiteral("m"), 12, 12, {{0, {}}, {0.5, tfScale(0.15, 1)}, {1, {}}}, 1400)}));
    c.push_back(glyph("hide", {st(eye()), st(circle(12, 12, 2.8)), st(line(4, 4, 20, 20), {}, 0)}));
    // The head sits at the start of the arc: 210 degrees on radius 8.5 is the point (4.64, 7.75).
    // Its heading of 120 points against the clockwise sweep, so the arrow reads as going back in
    // time, and the hand's turn of -360 agrees with it.
    c.push_back(glyph("history", {st(arc(12, 12, 8.5, 210, 510) + arrowHead(4.64, 7.75, 120, 3.2)), st(poly({12, 7.5, 12, 12, 15, 14}), h)},
                      {play(h, 12, 12, spin(-360), 1800, 0, NvCurve::settle)}));
    c.push_back(glyph("home", {st(poly({3, 11, 12, 3.5, 21, 11}), QStringLiteral("r")), st(QStringLiteral("M5.5 9.5V19C5.5 19.8 6.2 20.5 7 20.5H17C17.8 20.5 18.5 19.8 18.5 19V9.5")), st(poly({10, 20.5, 10, 15, 14, 15, 14, 20.5}))},
                      {pose(QStringLiteral("r"), 12, 7, tfTy(-1.2), 900)}));
    c.push_back(glyph("hospital", {st(rrect(5, 3.5, 14, 17, 1.5)), st(line(2.5, 20.5, 21.5, 20.5)), st(line(9.5, 8, 9.5, 15) + line(14.5, 8, 14.5, 15) + line(9.5, 11.5, 14.5, 11.5), h)},
                      {play(h, 12, 11.5, pulse(1.2), 1000)}));
    // The line drops into the tray, jumps from 4 below to 2 above between 55 and 56 percent and
    // comes back down to rest. The opacity is 0 from 50 to 60 percent, so the jump stays hidden.
    // The two lists must keep these times aligned. The savings glyph uses the same trick for its
    // coin.
    c.push_back(glyph("inbox", {st(trayShape()), st(line(9.5, 8.5, 14.5, 8.5), QStringLiteral("l"))},
                      {withOpacity(play(QStringLiteral("l"), 12, 8.5, {{0, {}}, {0.55, tfTy(4)}, {0.56, tfTy(-2)}, {1, {}}}, 1200), {{0, 1}, {0.5, 0}, {0.6, 0}, {1, 1}})}));
    c.push_back(glyph("info", {st(circle(12, 12, 8.5)), st(line(12, 11, 12, 16.5), d), dot(12, 7.8, d)}, {play(d, 12, 12, bob(-1.5))}));
    c.push_back(glyph("invoice", {st(receipt()), st(line(8.5, 8, 15.5, 8), {}, 0), st(line(8.5, 11.5, 15.5, 11.5), {}, 1), st(line(8.5, 15, 12.5, 15), {}, 2)}));
    c.push_back(glyph("key", {st(circle(8, 15.5, 4) + line(10.85, 12.65, 19.5, 4) + line(16.5, 7, 18.5, 9) + line(14, 9.5, 15.5, 11), QStringLiteral("k"))},
                      {pose(QStringLiteral("k"), 8, 15.5, tfRot(15), 1000)}));
    c.push_back(glyph("keyboard", {st(rrect(2.5, 6, 19, 12, 2)), dot(6.5, 9.5), dot(10, 9.5), dot(13.5, 9.5), dot(17, 9.5), st(line(7.5, 14.5, 16.5, 14.5), QStringLiteral("sp"))},
                      {play(QStringLiteral("sp"), 12, 14.5, bob(0.9), 800)}));
    c.push_back(glyph("late", {st(line(6, 3.5, 18, 3.5) + line(6, 20.5, 18, 20.5)), st(QStringLiteral("M7.5 3.5C7.5 8 12 9.5 12 12C12 14.5 7.5 16 7.5 20.5M16.5 3.5C16.5 8 12 9.5 12 12C12 14.5 16.5 16 16.5 20.5")), fi(polyZ({9.5, 19, 12, 16.5, 14.5, 19}), QStringLiteral("s"))},
                      {play(QStringLiteral("s"), 12, 18, pulse(0.7), 1200)}));
    {
        // Eight rays stand 45 degrees apart and run from radius 6.5 to 9, clear of the disc of
        // radius 4. The pose turns them by 45 degrees, which puts each ray where its neighbour
        // was, so the end looks like the start.
        QString rays;
        for (int i = 0; i < 8; ++i) {
            const double t = i * std::numbers::pi / 4;
            rays += line(12 + 6.5 * std::cos(t), 12 + 6.5 * std::sin(t), 12 + 9 * std::cos(t), 12 + 9 * std::sin(t));
        }
        c.push_back(glyph("light", {st(circle(12, 12, 4)), st(rays, QStringLiteral("r"))}, {pose(QStringLiteral("r"), 12, 12, tfRot(45), 1000)}));
    }
    // The two halves pull apart along the diagonal while the joining line fades. It is invisible
    // at 35 percent, the moment when nudge has the halves furthest apart, and back to full opacity
    // by 70 percent.
    c.push_back(glyph("link", {st(capsule(5.9, 18.1, 10.1, 13.9, 3.1) , a), st(capsule(13.9, 10.1, 18.1, 5.9, 3.1), b), st(line(9.5, 14.5, 14.5, 9.5), QStringLiteral("ln"))},
                      {play(a, 8, 16, nudge(-0.8, 0.8), 1000), play(b, 16, 8, nudge(0.8, -0.8), 1000),
                       withOpacity(play(QStringLiteral("ln"), 12, 12, {{0, {}}, {1, {}}}, 1000), {{0, 1}, {0.35, 0}, {0.7, 1}, {1, 1}})}));
    c.push_back(glyph("location", {st(QStringLiteral("M12 21C12 21 5 14.5 5 9.5C5 5.6 8.1 3 12 3C15.9 3 19 5.6 19 9.5C19 14.5 12 21 12 21Z") + circle(12, 9.5, 2.5), QStringLiteral("p"))},
                      {play(QStringLiteral("p"), 12, 21, bob(-2), 1100)}));
    c.push_back(glyph("lock", {st(rrect(5, 10.5, 14, 10, 2)), st(QStringLiteral("M8 10.5V7.5C8 5.3 9.8 3.5 12 3.5C14.2 3.5 16 5.3 16 7.5V10.5"), QStringLiteral("sh")), st(line(12, 14.5, 12, 16.5))},
                      {pose(QStringLiteral("sh"), 12, 7, tfTy(-1.5), 900)}));
    c.push_back(glyph("logout", {st(QStringLiteral("M10 3.5H6.5C5.4 3.5 4.5 4.4 4.5 5.5V18.5C4.5 19.6 5.4 20.5 6.5 20.5H10")), st(arrow(9.5, 12, 20, 12), a)},
                      {pose(a, 15, 12, tfTx(1.5), 900)}));
    c.push_back(markGlyph());
    {
        // Each dot gets its own id, d0 to d5, because a shared one would make all the dots scale
        // together about a single pivot. Here every dot pulses about its own centre and starts 80
        // ms after the one before, so the wave ends at 400 + 800 = 1200 ms.
        std::vector<NvEl> els{st(calendarBox() + calendarRings())};
        std::vector<NvTrack> tracks;
        const double xs[] = {8, 12, 16, 8, 12, 16};
        const double ys[] = {13.8, 13.8, 13.8, 17.2, 17.2, 17.2};
        for (int i = 0; i < 6; ++i) {
            const QString id = QStringLiteral("d%1").arg(i);
            // The same id string goes to the element and to its track, which is what connects
            // them.
            els.push_back(dot(xs[i], ys[i], id));
            tracks.push_back(play(id, xs[i], ys[i], pulse(1.6), 800, i * 80));
        }
        c.push_back(glyph("month", std::move(els), std::move(tracks)));
    }
    c.push_back(glyph("next", {st(poly({15, 6, 9, 12, 15, 18}), QStringLiteral("c"))}, {pose(QStringLiteral("c"), 12, 12, tfTx(-1.5), 900)}));
    c.push_back(glyph("no-results", {st(circle(10.5, 10.5, 6.5) + line(15.2, 15.2, 20.5, 20.5)), st(crossX(10.5, 10.5, 2.2), x)}, {pose(x, 10.5, 10.5, tfRot(90))}));
    c.push_back(glyph("no-show", {st(head(10, 7.5, 3.5), hd), st(QStringLiteral("M3.5 20.5C3.5 16.5 6.4 13.5 10 13.5C11.5 13.5 12.9 14 14 14.9")), st(crossX(18.5, 17.5, 2.5), x)},
                      {play(hd, 10, 11, bob(-1.3), 1150), pose(x, 18.5, 17.5, tfRot(90), 1000, 100)}));
    c.push_back(glyph("note", {st(QStringLiteral("M6.5 3.5H17.5C18.6 3.5 19.5 4.4 19.5 5.5V18.5C19.5 19.6 18.6 20.5 17.5 20.5H10L4.5 15V5.5C4.5 4.4 5.4 3.5 6.5 3.5Z")), st(QStringLiteral("M4.5 15H8.5C9.3 15 10 15.7 10 16.5V20.5"), QStringLiteral("f")), st(line(8, 8, 16, 8), {}, 0), st(line(8, 11.5, 16, 11.5), {}, 1)},
                      {play(QStringLiteral("f"), 4.5, 19.5, {{0, {}}, {0.35, tfScale(1.25)}, {0.66, tfScale(0.92)}, {1, {}}}, 1000, 300)}));
    c.push_back(glyph("offline", {st(cloudShape()), st(line(3.5, 3.5, 20.5, 20.5), {}, 0)}));
    c.push_back(glyph("outbox", {st(QStringLiteral("M3.5 14V18.5C3.5 19.6 4.4 20.5 5.5 20.5H18.5C19.6 20.5 20.5 19.6 20.5 18.5V14")), st(line(12, 16, 12, 4) + arrowHead(12, 4, -90, 4.5), a)},
                      {play(a, 12, 10, bob(-1.5), 1000)}));
    c.push_back(glyph("overview", {st(rrect(3.5, 3.5, 7, 7, 1.5)), st(rrect(13.5, 3.5, 7, 7, 1.5), QStringLiteral("tr")), st(rrect(3.5, 13.5, 7, 7, 1.5)), st(rrect(13.5, 13.5, 7, 7, 1.5))},
                      {pose(QStringLiteral("tr"), 17, 7, tfRot(45), 1000)}));
    c.push_back(glyph("patient-add", {st(head(14.5, 7.5, 3.5), hd), st(shoulders(14.5, 13.5, 6.5)), st(plusSign(5, 12, 3), QStringLiteral("pl"))},
                      {play(hd, 14.5, 20, {{0, {}}, {0.3, tfTy(-1.3)}, {0.62, tfTy(0.25)}, {1, {}}}, 1150),
                       pose(QStringLiteral("pl"), 5, 12, tfRot(90), 1000, 100)}));
    c.push_back(glyph("patients", {st(head(9, 7.5, 3.2)), st(shoulders(9, 13.5, 6)), st(head(16.8, 8, 2.6), QStringLiteral("p2")), st(QStringLiteral("M17 13.6C19.4 14 21 16.6 21 20.5"), QStringLiteral("p2"))},
                      {play(QStringLiteral("p2"), 17, 14, nudge(1), 1100)}));
    c.push_back(glyph("pause", {fi(rrect(7, 5, 3.5, 14, 1), QStringLiteral("l")), fi(rrect(13.5, 5, 3.5, 14, 1), QStringLiteral("r"))},
                      {play(QStringLiteral("l"), 8.75, 12, squash(1, 0.8), 900), play(QStringLiteral("r"), 15.25, 12, squash(1, 0.8), 900, 120)}));
    {
        // The dash pattern is set on the element directly, since st has no parameter for it. The
        // dashes also make the rotation visible: a solid ring turning about its centre would look
        // motionless.
        NvEl ring = st(circle(12, 12, 8), QStringLiteral("c"));
        ring.dash = std::vector<double>{2.6, 2.4};
        c.push_back(glyph("pending", {ring}, {pose(QStringLiteral("c"), 12, 12, tfRot(60), 1600, 0, NvCurve::settle)}));
    }
    c.push_back(glyph("people", {st(head(12, 7.5, 3), QStringLiteral("c")), st(shoulders(12, 13.5, 5.5)), st(head(4.8, 10, 2)), st(head(19.2, 10, 2)), st(QStringLiteral("M2.5 18.5C2.5 16.3 3.5 14.8 5 14.8M21.5 18.5C21.5 16.3 20.5 14.8 19 14.8"))},
                      {play(QStringLiteral("c"), 12, 10, bob(-1.3), 1150)}));
    c.push_back(glyph("person-remove", {st(head(14.5, 7.5, 3.5)), st(shoulders(14.5, 13.5, 6.5)), st(line(2, 12, 8, 12), QStringLiteral("m"))},
                      {play(QStringLiteral("m"), 5, 12, nudge(-1.2), 1000)}));
    c.push_back(glyph("plus", {st(plusSign(12, 12, 7), QStringLiteral("p"))}, {pose(QStringLiteral("p"), 12, 12, tfRot(90))}));
    // The knobs trade places along their rails: 8.5 + 7 = 15.5 and 15.5 - 7 = 8.5. The second one
    // follows 80 ms later.
    c.push_back(glyph("preferences", {st(line(3.5, 7, 20.5, 7) + line(3.5, 17, 20.5, 17)), fi(circle(8.5, 7, 2.4), QStringLiteral("k1")), fi(circle(15.5, 17, 2.4), QStringLiteral("k2"))},
                      {pose(QStringLiteral("k1"), 8.5, 7, tfTx(7), 1000), pose(QStringLiteral("k2"), 15.5, 17, tfTx(-7), 1000, 80)}));
    c.push_back(glyph("prev", {st(poly({9, 6, 15, 12, 9, 18}), QStringLiteral("c"))}, {pose(QStringLiteral("c"), 12, 12, tfTx(1.5), 900)}));
    c.push_back(glyph("print", {st(poly({7, 8, 7, 3.5, 17, 3.5, 17, 8})), st(QStringLiteral("M7 17H5C4.2 17 3.5 16.3 3.5 15.5V9.5C3.5 8.7 4.2 8 5 8H19C19.8 8 20.5 8.7 20.5 9.5V15.5C20.5 16.3 19.8 17 19 17H17")), st(polyZ({7, 13, 17, 13, 17, 20.5, 7, 20.5}), QStringLiteral("pp"))},
                      {pose(QStringLiteral("pp"), 12, 17, tfTy(1), 900)}));
    c.push_back(glyph("radio", {st(circle(12, 12, 8.5)), fi(circle(12, 12, 3.5), d)}, {play(d, 12, 12, pulse(1.3), 900)}));
    c.push_back(glyph("redo", {st(QStringLiteral("M20 9H9C6 9 3.5 11.5 3.5 14.5C3.5 17.5 6 20 9 20H13") + arrowHead(20, 9, 0, 4.5), QStringLiteral("r"))},
                      {pose(QStringLiteral("r"), 12, 14, tfTx(1.2), 900)}));
    // The arc ends at 270 degrees, the topmost point (12, 4), where a clockwise sweep is heading
    // right. That is why the head sits there with angle 0.
    c.push_back(glyph("refresh", {st(arc(12, 12, 8, -20, 270) + arrowHead(12, 4, 0, 3.6), QStringLiteral("r"))},
                      {pose(QStringLiteral("r"), 12, 12, tfRot(180), 1200)}));
    c.push_back(glyph("rejected", {st(document()), st(crossX(12, 14.5, 2.5), x)}, {pose(x, 12, 14.5, tfRot(90))}));
    c.push_back(glyph("repeat", {st(QStringLiteral("M4.5 11V10C4.5 8.1 6.1 6.5 8 6.5H19.5") + arrowHead(19.5, 6.5, 0, 3.5), a), st(QStringLiteral("M19.5 13V14C19.5 15.9 17.9 17.5 16 17.5H4.5") + arrowHead(4.5, 17.5, 180, 3.5), b)},
                      {play(a, 12, 6.5, nudge(1.5), 1000), play(b, 12, 17.5, nudge(-1.5), 1000)}));
    c.push_back(glyph("reschedule", {st(calendarBox()), st(calendarRings()), st(arrow(8, 15.5, 16, 15.5, 3), a)}, {play(a, 12, 15.5, nudge(1.5), 1000)}));
    c.push_back(glyph("right", {st(arrow(4, 12, 20, 12, 6), a)}, {play(a, 12, 12, nudge(1.8), 1000)}));
    // The pivot at x 6 is the door's left edge, so narrowing to 80 percent brings the right edge
    // from 18 to 15.6 while the hinge side stays put. The handle shares the track and moves along
    // with the door.
    c.push_back(glyph("room", {st(line(3.5, 20.5, 20.5, 20.5)), st(QStringLiteral("M6 20.5V4.5C6 3.9 6.4 3.5 7 3.5H17C17.6 3.5 18 3.9 18 4.5V20.5"), QStringLiteral("dr")), dot(15, 12.5, QStringLiteral("dr"))},
                      {pose(QStringLiteral("dr"), 6, 12, tfScale(0.8, 1), 1000)}));
    c.push_back(glyph("save", {st(QStringLiteral("M5.5 3.5H15.5L20.5 8.5V18.5C20.5 19.6 19.6 20.5 18.5 20.5H5.5C4.4 20.5 3.5 19.6 3.5 18.5V5.5C3.5 4.4 4.4 3.5 5.5 3.5Z"), QStringLiteral("s")), st(poly({7.5, 3.5, 7.5, 8, 14.5, 8, 14.5, 3.5}), QStringLiteral("s")), st(poly({7, 20.5, 7, 14, 17, 14, 17, 20.5}), QStringLiteral("s"))},
                      {play(QStringLiteral("s"), 12, 20.5, squash(1.04, 0.92), 900)}));
    c.push_back(glyph("savings", {st(QStringLiteral("M5.5 10V18.5C5.5 19.6 6.4 20.5 7.5 20.5H16.5C17.6 20.5 18.5 19.6 18.5 18.5V10") + line(4, 10, 20, 10) + line(10, 14, 14, 14)), st(circle(12, 5, 2.2), QStringLiteral("cn"))},
                      {withOpacity(play(QStringLiteral("cn"), 12, 5, {{0, {}}, {0.6, tfTy(5)}, {0.61, tfTy(-1.5)}, {1, {}}}, 1300), {{0, 1}, {0.55, 0}, {0.65, 0}, {1, 1}})}));
    c.push_back(glyph("search", {st(circle(10.5, 10.5, 6.5) + line(15.2, 15.2, 20.5, 20.5), QStringLiteral("s"))}, {play(QStringLiteral("s"), 10.5, 10.5, wiggle(-12), 1100)}));
    c.push_back(glyph("select", {st(poly({8, 9.5, 12, 5.5, 16, 9.5}), QStringLiteral("u")), st(poly({8, 14.5, 12, 18.5, 16, 14.5}), d)},
                      {pose(QStringLiteral("u"), 12, 7.5, tfTy(-1), 900), pose(d, 12, 16.5, tfTy(1), 900)}));
    c.push_back(glyph("send-later", {st(polyZ({3, 10.5, 20.5, 3.5, 14, 20.5, 11, 13}) + line(11, 13, 20.5, 3.5), QStringLiteral("pl"))},
                      {play(QStringLiteral("pl"), 12, 12, nudge(1.2, -1.2), 1100)}));
    // With eight teeth the gear repeats every 45 degrees, so a turn of 90 moves it on by exactly
    // two teeth and it ends looking unchanged. A different tooth count may need a different angle.
    c.push_back(glyph("settings", {st(gear(12, 12, 9, 6.8, 8) + circle(12, 12, 2.8), QStringLiteral("g"))}, {pose(QStringLiteral("g"), 12, 12, tfRot(90), 1400, 0, NvCurve::settle)}));
    c.push_back(glyph("shuffle", {st(QStringLiteral("M3.5 7H7C9.5 7 10.5 9 12 12C13.5 15 14.5 17 17 17H20.5") + arrowHead(20.5, 17, 0, 3), a), st(QStringLiteral("M3.5 17H7C9.5 17 10.5 15 12 12C13.5 9 14.5 7 17 7H20.5") + arrowHead(20.5, 7, 0, 3), b)},
                      {play(a, 12, 12, nudge(0, 1), 1000), play(b, 12, 12, nudge(0, -1), 1000)}));
    c.push_back(glyph("sort", {st(line(8, 4, 8, 20) + arrowHead(8, 20, 90, 4.5), d), st(line(16, 20, 16, 4) + arrowHead(16, 4, -90, 4.5), QStringLiteral("u"))},
                      {play(d, 8, 12, bob(1.5), 1000), play(QStringLiteral("u"), 16, 12, bob(-1.5), 1000, 100)}));
    c.push_back(glyph("swap", {st(arrow(4.5, 8, 19.5, 8), a), st(arrow(19.5, 16, 4.5, 16), b)}, {play(a, 12, 8, nudge(1.5), 1000), play(b, 12, 16, nudge(-1.5), 1000)}));
    c.push_back(glyph("time", {st(circle(12, 12, 8.5)), st(QStringLiteral("M12 6.5V12L15 14"), QStringLiteral("mn"))}, {play(QStringLiteral("mn"), 12, 12, spin(360), 1800, 0, NvCurve::settle)}));
    c.push_back(glyph("unarchive", {st(archiveLid()), st(archiveBox()), st(line(12, 18, 12, 11.5) + arrowHead(12, 11.5, -90, 3), a)}, {play(a, 12, 15, bob(-1.3), 1000)}));
    c.push_back(glyph("undo", {st(QStringLiteral("M4 9H15C18 9 20.5 11.5 20.5 14.5C20.5 17.5 18 20 15 20H11") + arrowHead(4, 9, 180, 4.5), QStringLiteral("r"))},
                      {pose(QStringLiteral("r"), 12, 14, tfTx(-1.2), 900)}));
    c.push_back(glyph("unpaid", {st(receipt(), QStringLiteral("rc")), st(line(12, 7.5, 12, 12), QStringLiteral("rc")), dot(12, 15, QStringLiteral("rc"))},
                      {pose(QStringLiteral("rc"), 12, 20.5, tfRot(-8), 950)}));
    c.push_back(glyph("up", {st(poly({6, 15, 12, 9, 18, 15}), QStringLiteral("c"))}, {pose(QStringLiteral("c"), 12, 12, tfTy(-1.5), 900)}));
    c.push_back(glyph("upload", {st(QStringLiteral("M4 15V18.5C4 19.6 4.9 20.5 6 20.5H18C19.1 20.5 20 19.6 20 18.5V15")), st(line(12, 16, 12, 4) + arrowHead(12, 4, -90, 4.5), a)},
                      {play(a, 12, 10, bob(-1.5), 1000)}));
    c.push_back(glyph("video", {st(rrect(2.5, 6.5, 13, 11, 2)), st(polyZ({15.5, 10.5, 21, 7.5, 21, 16.5, 15.5, 13.5}), QStringLiteral("l"))},
                      {play(QStringLiteral("l"), 15.5, 12, pulse(1.15), 900)}));
    // The pupil glances right and then left by 1.8. With its radius of 2.8 it reaches 4.6 from the
    // centre at most, well inside the corners of the eye at 9.5.
    c.push_back(glyph("view", {st(eye()), st(circle(12, 12, 2.8), QStringLiteral("p"))},
                      {play(QStringLiteral("p"), 12, 12, {{0, {}}, {0.3, tfTx(1.8)}, {0.65, tfTx(-1.8)}, {1, {}}}, 1300)}));
    c.push_back(glyph("waitlist", {st(line(3.5, 6, 14, 6) + line(3.5, 11, 10.5, 11) + line(3.5, 16, 9.5, 16)), st(circle(17, 16, 4.5)), st(poly({17, 13.8, 17, 16, 18.6, 17}), h)},
                      {pose(h, 17, 16, tfRot(90), 1000)}));
    c.push_back(glyph("wallet", {st(rrect(3.5, 7.5, 17, 13, 2)), st(QStringLiteral("M5.5 7.5L15.5 4.6C16.3 4.4 17 5 17 5.8V7.5")), st(polyZ({20.5, 11.5, 15.5, 11.5, 15.5, 16.5, 20.5, 16.5}), QStringLiteral("pk")), dot(17.7, 14, QStringLiteral("pk"), 0.9)},
                      {play(QStringLiteral("pk"), 18, 14, nudge(-1), 1000)}));
    c.push_back(glyph("warning", {st(polyZ({12, 3.5, 21, 19.5, 3, 19.5})), st(line(12, 9.5, 12, 14), mk), dot(12, 16.8, mk)}, {play(mk, 12, 14, bob(-1.5))}));
    c.push_back(glyph("week", {st(calendarBox()), st(calendarRings(), QStringLiteral("r")), st(rrect(6.5, 13, 11, 4, 1), {}, 0)},
                      {withOpacity(play(QStringLiteral("r"), 12, 5, {{0, {}}, {0.5, tfTy(-0.6)}, {1, {}}}, 1000), {{0, 1}, {0.5, 0.3}, {1, 1}})}));
    // clang-format on
    return c;
}

}  // namespace nv_glyph_vocab

// The list is built on the first call and shared after that. A local static is initialised once
// even if several threads arrive together, and the returned reference stays good until the
// program's statics are destroyed.
const std::vector<NvGlyph> &nvGlyphCatalogue()
{
    static const std::vector<NvGlyph> catalogue = nv_glyph_vocab::buildCatalogue();
    return catalogue;
}

// The id is used directly as a position and is not range checked, so it must be a value for which
// buildCatalogue has added a glyph. The reference points into the shared list and must not be
// treated as a private copy.
const NvGlyph &nvGlyph(NvGlyphId id)
{
    return nvGlyphCatalogue()[size_t(id)];
}

}  // namespace navira
