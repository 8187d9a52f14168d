#pragma once

#include "core/widgets/nv_glyph.h"
#include "core/widgets/nv_glyphs.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace navira {

class NvHost;
class NvTicker;
class NvTickerSource;

// The evaluated state of one track in one frame.
struct NvTrackState
{
    QPointF origin;
    NvTf transform;
    double opacity = 1;
};

using NvFrameStates = QHash<QString, NvTrackState>;

// Evaluates `track` at `t` ms after it started.
NvTrackState nvEvalTrack(const NvTrack &track, double t);
// The keyframe value at fraction f, each segment eased by `curve` on its own.
NvTf nvTransformAtKeys(const std::vector<NvKey<NvTf>> &keys, double f, const NvCurve &curve);
double nvOpacityAtKeys(const std::vector<NvKey<double>> &keys, double f, const NvCurve &curve);

// The leading part of every contour of `path`, from length 0 to length x fraction.
QPainterPath nvLeadingPart(const QPainterPath &path, double fraction);
// The dashes of `path`: every contour walked from its start with the pattern (on, off, ...).
QPainterPath nvDashed(const QPainterPath &path, const std::vector<double> &pattern);

// Paints `glyph` into `box` in `color` with this frame's track states. `drawProgress` gives the
// draw-on progress of an element's drawIndex (1 when not given).
void nvPaintGlyph(QPainter &painter,
                  const QRectF &box,
                  const NvGlyph &glyph,
                  const QColor &color,
                  const NvFrameStates &states = {},
                  const std::function<double(int)> &drawProgress = {});

// The animation state of one shown icon: at rest, active, settling or looping.
class NvIconState
{
public:
    explicit NvIconState(std::function<void()> onFrame = {});
    ~NvIconState();

    void setGlyph(const NvGlyph *glyph);
    const NvGlyph *glyph() const { return m_glyph; }

    // React to the host's active value: _activate then _sync.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    double now() const { return m_base + m_elapsed; }
    bool isTicking() const;
    std::optional<double> activeSince() const { return m_activeSince; }
    std::optional<double> settleSince() const { return m_settleSince; }

    NvFrameStates states() const;
    double drawProgress(int index) const;
    double settleMs() const;

private:
    void activate(bool value);
    void sync();
    void tick(double elapsed);
    bool hasLoopingHoverTrack() const;

    std::function<void()> m_onFrame;
    const NvGlyph *m_glyph = nullptr;
    std::unique_ptr<NvTicker> m_ticker;
    double m_elapsed = 0;
    double m_base = 0;
    std::optional<double> m_activeSince;
    std::optional<double> m_settleSince;
    std::optional<double> m_loopSince;
    QHash<QString, NvTrackState> m_lastStates;
    bool m_active = false;
};

// One glyph of the catalogue at any size and colour, played while the nearest NvHost above it
// is active and at rest otherwise.
class NvIcon : public QWidget
{
    Q_OBJECT
public:
    explicit NvIcon(const NvGlyph *glyph = nullptr, QWidget *parent = nullptr);
    explicit NvIcon(NvGlyphId id, QWidget *parent = nullptr);
    ~NvIcon() override;

    void setGlyph(const NvGlyph *glyph);
    void setGlyph(NvGlyphId id) { setGlyph(&nvGlyph(id)); }
    const NvGlyph *glyph() const { return m_state.glyph(); }

    // None: the theme's icon size (16); the widget is a square of this edge.
    void setIconSize(std::optional<double> size);
    double iconSize() const;
    // None: the theme's icon colour for the brightness in force.
    void setColor(std::optional<QColor> color);
    QColor resolvedColor() const;
    // With a label the icon is an image with that accessible name.
    void setSemanticLabel(const QString &label);

    const NvIconState &animation() const { return m_state; }

    // Finds the nearest host again; hosts call it when they take in a subtree.
    void bindHost();

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NvIconState m_state;
    std::optional<double> m_size;
    std::optional<QColor> m_color;
    QPointer<NvHost> m_host;
};

}  // namespace navira
