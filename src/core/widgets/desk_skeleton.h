#pragma once

// Loading placeholders that shimmer where content will appear (shown only when loading takes
// longer than a blink), the card that frames a section, and the small label pill.

#include "core/theme/desk_colors.h"
#include "core/widgets/nv_glyphs.h"
#include "foundation/time/timer_source.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace navira {

class DeskAnimation;

// A block of the given size with rounded corners and a band of light crossing it from right to
// left every 1900 ms; plain when the platform asks to reduce motion.
class DeskSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1900;

    DeskSkeleton(int width, int height, double radius, QWidget *parent = nullptr);
    ~DeskSkeleton() override;

    bool isShimmering() const;
    // The band's eased position, 0 to 1, within the current period.
    double phase() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void checkMotion();

    double m_radius;
    std::unique_ptr<DeskAnimation> m_shimmer;
};

// Shows nothing (no size) until `delay` after it is made, then its child.
class DeskDelayedLoader : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{180};

    explicit DeskDelayedLoader(QWidget *child,
                               std::chrono::milliseconds delay = kDelay,
                               QWidget *parent = nullptr);
    ~DeskDelayedLoader() override;

    bool isChildShown() const { return m_shown; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void reveal();

    QPointer<QWidget> m_child;
    TimerId m_timer = 0;
    bool m_shown = false;
};

// `count` placeholder rows of a list.
class DeskListSkeletonRows : public QWidget
{
    Q_OBJECT
public:
    explicit DeskListSkeletonRows(int count, QWidget *parent = nullptr);
};

// The list placeholder: 6 rows behind the 180 ms delay.
class DeskListSkeleton : public DeskDelayedLoader
{
    Q_OBJECT
public:
    explicit DeskListSkeleton(QWidget *parent = nullptr);
};

// A whole-screen placeholder behind the 180 ms delay.
class DeskScreenSkeleton : public DeskDelayedLoader
{
    Q_OBJECT
public:
    explicit DeskScreenSkeleton(QWidget *parent = nullptr);
};

// The frame of a section: radius 10, a soft outline and two soft shadows.
class DeskCard : public QWidget
{
    Q_OBJECT
public:
    explicit DeskCard(QWidget *child,
                      std::optional<QMargins> padding = std::nullopt,
                      std::optional<QColor> color = std::nullopt,
                      QWidget *parent = nullptr);

    QColor background() const;
    // The background is the theme's `tone`, in whichever theme is in force when it paints.
    void setTone(DeskTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_color;
    DeskTone m_tone = nullptr;
};

// A small label pill: glyph or dot, then the label, in one colour on a tint.
class DeskBadge : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString label;
        QColor color;
        std::optional<QColor> background;  // `color` at 11 % when absent
        bool dot = false;
        std::optional<NvGlyphId> glyph;
        std::optional<QString> semanticLabel;  // the label when absent
    };

    explicit DeskBadge(Look look, QWidget *parent = nullptr);
    // The badge of `lookOf` in the theme in force for it, taken again after a live theme switch.
    explicit DeskBadge(std::function<Look(const QWidget *context)> lookOf,
                       QWidget *parent = nullptr);

    QColor background() const;
    bool showsDot() const { return !m_look.glyph && m_look.dot; }
    bool showsGlyph() const { return m_look.glyph.has_value(); }
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The badge of `look` drawn without a widget (a table's cells draw theirs so).
    static QSize sizeFor(const Look &look);
    static void paint(QPainter &painter,
                      const QRect &area,
                      const Look &look,
                      Qt::LayoutDirection direction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

}  // namespace navira
