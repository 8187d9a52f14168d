/*
 * Glyphs are painted element by element, with each element moved and faded by the state of its
 * track at the current time. NvIconState keeps the clock and the timestamps of activation, release
 * and looping; its ticker advances the clock and requests a repaint, and the paint then derives
 * the track states from those timestamps. NvIcon connects this to the nearest host, whose active
 * value starts the play or the settling back to rest. With reduced motion the ticker stops, no
 * track states are produced and elements are drawn complete.
 */
#include "core/widgets/nv_icon.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_path.h"
#include "core/widgets/nv_ticker.h"

#include <QEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace navira {

namespace {

constexpr double kSettleMs = 700;
constexpr double kDrawStaggerMs = 140;
constexpr double kDrawMs = 1000;
constexpr double kStrokeWidth = 1.6;
// Qt measures the miter limit from the join point in pen widths; a miter ratio of 2.5 (miter
// length over stroke width) is half of that.
constexpr double kMiterLimit = 2.5 / 2;
constexpr double kMeasureScale = 16;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

template<typename T, typename Lerp>
T valueAtKeys(const std::vector<NvKey<T>> &keys, double f, const NvCurve &curve, Lerp lerp)
{
    const size_t n = keys.size();
    if (n == 0)
        return T{};
    if (n == 1)
        return keys[0].value;
    size_t i = 0;
    // At least two keys are left here, so n - 2 cannot wrap around; stopping there keeps keys[i +
    // 1] valid even for f = 1.
    while (i < n - 2 && f >= keys[i + 1].t)
        ++i;
    const double span = keys[i + 1].t - keys[i].t;
    if (span == 0)
        return keys[i].value;
    const double g = clamp01((f - keys[i].t) / span);
    return lerp(keys[i].value, keys[i + 1].value, curve.transform(g));
}

// Scaling up before curves are flattened to lines makes the flattening error smaller in glyph
// units. Lengths measured on the result are therefore 16 times the glyph's own, and scaledBack()
// must be applied to what is built from them.
QList<QPolygonF> measuredContours(const QPainterPath &path)
{
    return QTransform::fromScale(kMeasureScale, kMeasureScale).map(path).toSubpathPolygons();
}

double polylineLength(const QPolygonF &poly)
{
    double len = 0;
    for (qsizetype i = 1; i < poly.size(); ++i)
        len += QLineF(poly[i - 1], poly[i]).length();
    return len;
}

// Appends the part of `poly` between lengths a and b as a new subpath.
void appendRange(QPainterPath &out, const QPolygonF &poly, double a, double b)
{
    double walked = 0;
    bool started = false;
    for (qsizetype i = 1; i < poly.size(); ++i) {
        const QLineF seg(poly[i - 1], poly[i]);
        const double len = seg.length();
        const double s0 = walked, s1 = walked + len;
        walked = s1;
        // Segments of no length are skipped because the division by len below needs a positive
        // value.
        if (s1 < a || len <= 0)
            continue;
        if (s0 > b)
            break;
        // Clips the range to this segment. For two segments of length 10 and the range 5 to 15,
        // the first gives 5 to 10 and the second 10 to 15, joined into one subpath.
        const double from = std::max(a, s0), to = std::min(b, s1);
        const QPointF p0 = seg.pointAt((from - s0) / len);
        const QPointF p1 = seg.pointAt((to - s0) / len);
        if (!started) {
            out.moveTo(p0);
            started = true;
        }
        out.lineTo(p1);
    }
}

QPainterPath scaledBack(const QPainterPath &path)
{
    return QTransform::fromScale(1 / kMeasureScale, 1 / kMeasureScale).map(path);
}

}  // namespace

NvTf nvTransformAtKeys(const std::vector<NvKey<NvTf>> &keys, double f, const NvCurve &curve)
{
    return valueAtKeys<NvTf>(keys, f, curve, &NvTf::lerp);
}

double nvOpacityAtKeys(const std::vector<NvKey<double>> &keys, double f, const NvCurve &curve)
{
    return valueAtKeys<double>(
        keys, f, curve, [](double a, double b, double g) { return a + (b - a) * g; });
}

NvTrackState nvEvalTrack(const NvTrack &track, double t)
{
    NvTrackState s{QPointF(track.originX, track.originY), NvTf::identity(), 1};
    if (track.pose) {
        const NvPose &p = *track.pose;
        // During the delay f is clamped to 0. A duration of zero gives the final pose at once,
        // whatever the delay.
        const double f = p.durationMs > 0 ? clamp01((t - p.delayMs) / p.durationMs) : 1;
        s.transform = NvTf::lerp(NvTf::identity(), p.to, p.curve.transform(f));
    }
    if (track.play) {
        const NvPlay &p = *track.play;
        double local = t - p.delayMs;
        // The delay applies once, before the first cycle. With a delay of 100 and a duration of
        // 600, t = 1500 gives local = 1400, which wraps to 200, a third of the way through.
        // Negative times are left for the clamp below.
        if (p.loop && local >= 0 && p.durationMs > 0)
            local = std::fmod(local, double(p.durationMs));
        const double f = p.durationMs > 0 ? clamp01(local / p.durationMs) : 1;
        // Keyframes replace the transform of the pose rather than add to it.
        if (p.keys)
            s.transform = nvTransformAtKeys(*p.keys, f, p.curve);
        if (p.opacity)
            s.opacity = nvOpacityAtKeys(*p.opacity, f, p.curve);
    }
    return s;
}

QPainterPath nvLeadingPart(const QPainterPath &path, double fraction)
{
    QPainterPath out;
    for (const QPolygonF &poly : measuredContours(path))
        appendRange(out, poly, 0, polylineLength(poly) * clamp01(fraction));
    return scaledBack(out);
}

QPainterPath nvDashed(const QPainterPath &path, const std::vector<double> &pattern)
{
    double period = 0;
    for (double v : pattern)
        period += v;
    // A positive period also guarantees that the walk below ends, since each full round of the
    // pattern moves pos forward.
    if (pattern.empty() || period <= 0)
        return path;
    QPainterPath out;
    for (const QPolygonF &poly : measuredContours(path)) {
        const double total = polylineLength(poly);
        double pos = 0;
        size_t i = 0;
        while (pos < total) {
            // Pattern lengths are in glyph units and are scaled to match the measured contour. On
            // and off follow the running index, not the place in the pattern, so an odd pattern
            // swaps roles each round: 2, 1, 3 gives on 2, off 1, on 3, off 2, on 1, off 3.
            const double len = pattern[i % pattern.size()] * kMeasureScale;
            if (i % 2 == 0)
                appendRange(out, poly, pos, std::min(total, pos + len));
            pos += len;
            ++i;
        }
    }
    return scaledBack(out);
}

void nvPaintGlyph(QPainter &painter,
                  const QRectF &box,
                  const NvGlyph &glyph,
                  const QColor &color,
                  const NvFrameStates &states,
                  const std::function<double(int)> &drawProgress)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.topLeft());
    // Glyph coordinates span 24 units, and the pen width scales with them: a 48 pixel box draws
    // the 1.6 stroke 3.2 pixels wide.
    painter.scale(box.width() / 24, box.height() / 24);
    QPen pen(color, kStrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    for (const NvEl &el : glyph.elements) {
        const NvTrackState *state = nullptr;
        if (el.track) {
            // An element whose track has no state this frame is drawn at rest, untransformed and
            // at full opacity.
            const auto it = states.constFind(*el.track);
            if (it != states.constEnd())
                state = &it.value();
        }
        const double opacity = state ? state->opacity : 1;
        if (opacity <= 0)
            continue;
        QPainterPath path;
        try {
            path = nvPath(el.path);
        } catch (const NvPathFormatError &e) {
            // A malformed element is left out and reported at every paint; the rest of the
            // glyph still shows.
            qWarning("%s: %s", qPrintable(glyph.name), e.what());
            continue;
        }
        // The draw-on cut comes before the dashes, so that dashes stay in place while the line
        // grows.
        if (el.drawIndex) {
            const double p = drawProgress ? drawProgress(*el.drawIndex) : 1;
            if (p <= 0)
                continue;
            if (p < 1)
                path = nvLeadingPart(path, p);
        }
        if (el.dash)
            path = nvDashed(path, *el.dash);

        QColor c = color;
        c.setAlphaF(float(c.alphaF() * std::min(opacity, 1.0)));
        painter.save();
        if (state) {
            const NvTf &tf = state->transform;
            // The painter applies these calls to points in reverse order: the origin is moved to
            // zero, then the shape is skewed, scaled and rotated around it, and last moved back
            // with the track's offset added. Reordering them changes the result.
            painter.translate(tf.tx + state->origin.x(), tf.ty + state->origin.y());
            painter.rotate(tf.rotate);
            painter.scale(tf.sx, tf.sy);
            // The skew is an angle in degrees, while shear() takes a factor: 45 degrees becomes 1.
            if (tf.skewX != 0)
                painter.shear(std::tan(tf.skewX * std::numbers::pi / 180), 0);
            painter.translate(-state->origin.x(), -state->origin.y());
        }
        if (el.fill) {
            painter.fillPath(path, c);
        } else {
            pen.setColor(c);
            painter.strokePath(path, pen);
        }
        painter.restore();
    }
    painter.restore();
}

NvIconState::NvIconState(std::function<void()> onFrame) : m_onFrame(std::move(onFrame)) {}

// Defined here because the header only forward-declares NvTicker, and unique_ptr needs the full
// type to delete it.
NvIconState::~NvIconState() = default;

// The glyph is kept as a plain pointer, so it must outlive its use here. Old timestamps and track
// states belong to the previous glyph and are dropped; if the icon is still active, sync() starts
// the new glyph from its beginning.
void NvIconState::setGlyph(const NvGlyph *glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    m_activeSince.reset();
    m_settleSince.reset();
    m_lastStates.clear();
    sync();
}

void NvIconState::setActive(bool active)
{
    activate(active);
    sync();
}

bool NvIconState::isTicking() const
{
    return m_ticker && m_ticker->isActive();
}

bool NvIconState::hasLoopingHoverTrack() const
{
    if (!m_glyph)
        return false;
    return std::any_of(m_glyph->tracks.begin(), m_glyph->tracks.end(), [](const NvTrack &t) {
        return t.isHoverTrack() && t.play && t.play->loop;
    });
}

void NvIconState::activate(bool value)
{
    if (value == m_active)
        return;
    m_active = value;
    if (value) {
        m_activeSince = now();
        // m_activeSince is kept on release, because unfinished plays and draw-ons go on from it
        // while the icon settles. The snapshot is where settling starts from.
        m_settleSince.reset();
    } else if (m_activeSince) {
        m_lastStates.clear();
        if (m_glyph) {
            for (const NvTrack &t : m_glyph->tracks) {
                if (t.isHoverTrack())
                    m_lastStates.insert(t.id, nvEvalTrack(t, now() - *m_activeSince));
            }
        }
        m_settleSince = now();
    }
}

void NvIconState::sync()
{
    if (DeskMotionX::deskReducedMotion()) {
        if (m_ticker)
            m_ticker->stop();
        return;
    }
    // The start time can be missing on an active icon after a glyph change.
    if (m_active && !m_activeSince)
        m_activeSince = now();
    const bool loops = hasLoopingHoverTrack();
    // Set once and then kept, so that loops hold their phase when the icon turns active or
    // inactive.
    if (loops && !m_loopSince)
        m_loopSince = now();
    if (!m_active && !m_settleSince && !loops)
        return;
    if (!m_ticker)
        m_ticker = nvTickerSource().createTicker([this](double elapsed) { tick(elapsed); });
    if (!m_ticker->isActive()) {
        // Folds the last run into the base so that now() carries on instead of jumping back: after
        // a run of 900 ms, an elapsed value of 16 in the next run reads as 916.
        m_base += m_elapsed;
        m_elapsed = 0;
        m_ticker->start();
    }
}

void NvIconState::tick(double elapsed)
{
    m_elapsed = elapsed;
    const bool keep = m_active || hasLoopingHoverTrack()
                      || (m_settleSince && now() - *m_settleSince <= settleMs());
    if (!keep) {
        // Both timestamps are cleared before the last onFrame call, so that the final repaint
        // shows the glyph at rest.
        m_settleSince.reset();
        m_activeSince.reset();
        m_ticker->stop();
    }
    if (m_onFrame)
        m_onFrame();
}

// The time to keep ticking after release: the settle time at least, or longer if a play or draw-on
// still has to finish. A play with delay 200 and duration 1200, released after 300 ms, needs 1100
// ms more.
double NvIconState::settleMs() const
{
    double ms = kSettleMs;
    if (!m_glyph || !m_activeSince)
        return ms;
    const double held = m_settleSince.value_or(now()) - *m_activeSince;
    for (const NvTrack &t : m_glyph->tracks) {
        if (t.isHoverTrack() && t.play && !t.play->loop)
            ms = std::max(ms, t.play->delayMs + t.play->durationMs - held);
    }
    const auto drawn = std::count_if(m_glyph->elements.begin(),
                                     m_glyph->elements.end(),
                                     [](const NvEl &e) { return e.drawIndex.has_value(); });
    // The last of n elements, numbered from 0, starts at 140 * (n - 1) and takes 1000 ms, so it
    // ends at 140 * n + 860. Three elements end at 1280 ms.
    if (drawn > 0)
        ms = std::max(ms, double(drawn) * kDrawStaggerMs + 860 - held);
    return ms;
}

NvFrameStates NvIconState::states() const
{
    NvFrameStates map;
    if (!m_glyph || DeskMotionX::deskReducedMotion())
        return map;
    const double t = now();
    for (const NvTrack &track : m_glyph->tracks) {
        if (!track.isHoverTrack())
            continue;
        // Looping tracks run on their own start time, whether or not the icon is active.
        if (track.play && track.play->loop) {
            map.insert(track.id, nvEvalTrack(track, t - m_loopSince.value_or(t)));
        } else if (m_active && m_activeSince) {
            map.insert(track.id, nvEvalTrack(track, t - *m_activeSince));
        } else if (m_settleSince && m_activeSince) {
            const NvTrackState from = m_lastStates.value(
                track.id, NvTrackState{QPointF(track.originX, track.originY), {}, 1});
            double o = clamp01((t - *m_settleSince) / kSettleMs);
            // The curve is skipped at both ends, so that settling starts exactly at the snapshot
            // and ends exactly at rest.
            if (o > 0 && o < 1)
                o = NvCurve::settle.transform(o);
            NvTrackState s = from;
            s.origin = QPointF(track.originX, track.originY);
            s.transform = NvTf::lerp(from.transform, NvTf::identity(), o);
            s.opacity = from.opacity + (1 - from.opacity) * o;
            const double sinceActive = t - *m_activeSince;
            // A play cut short by the release runs on to its end and overrides settling, but just
            // for the values it has keyframes for.
            if (track.play && sinceActive < track.play->delayMs + track.play->durationMs) {
                const NvTrackState playing = nvEvalTrack(track, sinceActive);
                if (track.play->keys)
                    s.transform = playing.transform;
                if (track.play->opacity)
                    s.opacity = playing.opacity;
            }
            map.insert(track.id, s);
        }
    }
    return map;
}

double NvIconState::drawProgress(int index) const
{
    if (DeskMotionX::deskReducedMotion() || !m_activeSince)
        return 1;
    // Elements start one after another: index 2 waits 280 ms, so 780 ms after activation it is at
    // 0.5 before easing. Without a start time the element counts as fully drawn.
    const double p = clamp01((now() - *m_activeSince - kDrawStaggerMs * index) / kDrawMs);
    return NvCurve::pose.transform(p);
}

NvIcon::NvIcon(const NvGlyph *glyph, QWidget *parent)
    : QWidget(parent), m_state([this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    m_state.setGlyph(glyph);
    setIconSize(std::nullopt);
    bindHost();
}

NvIcon::NvIcon(NvGlyphId id, QWidget *parent) : NvIcon(&nvGlyph(id), parent) {}

NvIcon::~NvIcon() = default;

void NvIcon::setGlyph(const NvGlyph *glyph)
{
    m_state.setGlyph(glyph);
    m_state.setActive(m_host && m_host->isActive());
    update();
}

void NvIcon::setIconSize(std::optional<double> size)
{
    m_size = size;
    updateGeometry();
    // Rounded up so that a fractional size still fits: 15.5 gives a 16 pixel widget, while
    // painting uses 15.5.
    const int edge = int(std::ceil(iconSize()));
    setFixedSize(edge, edge);
    update();
}

double NvIcon::iconSize() const
{
    return m_size.value_or(AppTheme::current().iconSize);
}

void NvIcon::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor NvIcon::resolvedColor() const
{
    if (m_color)
        return *m_color;
    return isDarkMode(this) ? AppTheme::dark().icon : AppTheme::light().icon;
}

void NvIcon::setSemanticLabel(const QString &label)
{
    setAccessibleName(label);
}

QSize NvIcon::sizeHint() const
{
    const int edge = int(std::ceil(iconSize()));
    return {edge, edge};
}

void NvIcon::bindHost()
{
    NvHost *host = NvHost::nearest(parentWidget());
    // Connecting just on a change keeps repeated calls from adding a second connection to the same
    // host.
    if (host != m_host) {
        if (m_host)
            disconnect(m_host, nullptr, this, nullptr);
        m_host = host;
        if (host) {
            connect(host, &NvHost::activeChanged, this, [this](bool active) {
                m_state.setActive(active);
                update();
            });
        }
    }
    // Runs even when the host is the same, because activeChanged reports changes and not the value
    // a host already had. A destroyed host leaves m_host null, which counts as inactive.
    m_state.setActive(m_host && m_host->isActive());
}

bool NvIcon::event(QEvent *event)
{
    // ParentChange covers a move of the icon itself; Show catches moves of a widget above it made
    // while it was hidden.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        bindHost();
    return QWidget::event(event);
}

void NvIcon::paintEvent(QPaintEvent *)
{
    const NvGlyph *glyph = m_state.glyph();
    if (!glyph)
        return;
    QPainter painter(this);
    const double edge = iconSize();
    nvPaintGlyph(painter,
                 QRectF(0, 0, edge, edge),
                 *glyph,
                 resolvedColor(),
                 m_state.states(),
                 [this](int i) { return m_state.drawProgress(i); });
}

}  // namespace navira
