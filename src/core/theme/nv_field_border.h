#pragma once

#include "core/theme/nv_field_tokens.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace navira {

// The gap the floating label leaves in a field's outline, measured from the left edge of the
// decorator's rectangle.
struct NvFieldGap
{
    double gapStart = 0;
    double gapExtent = 0;
    double gapPercentage = 0;
};

// The outlined border of a form field: a soft shadow, the fill, a gradient "tab" behind the
// floating label and a rounded outline notched around the tab. Radius, gap padding and side
// are fixed; copying it keeps only the look, so the decorator's own state colours never reach
// the outline.
class NvFieldBorder
{
public:
    static constexpr double kBorderRadius = 4;
    static constexpr double kGapPadding = 4;
    static constexpr double kBodyInset = 13;
    static constexpr double kBodyRadius = 10;

    explicit NvFieldBorder(const NvFieldLook &look) : m_look(look) {}

    const NvFieldLook &look() const { return m_look; }
    NvFieldBorder copyWith() const { return NvFieldBorder(m_look); }

    // The rectangle of the label tab, when the gap calls for one.
    static std::optional<QRectF> tabRect(const QRectF &rect,
                                         Qt::LayoutDirection direction,
                                         const std::optional<NvFieldGap> &gap);
    // Whether the concave fillet beside the tab is drawn.
    static bool hasFillet(const QRectF &rect,
                          Qt::LayoutDirection direction,
                          const std::optional<NvFieldGap> &gap);
    static QPainterPath outline(const QRectF &rect,
                                Qt::LayoutDirection direction,
                                const std::optional<NvFieldGap> &gap);

    void paint(QPainter &painter,
               const QRectF &rect,
               Qt::LayoutDirection direction,
               const std::optional<NvFieldGap> &gap = {}) const;

private:
    NvFieldLook m_look;
};

// Wraps a form card and gives the line edits inside it the desk's field look: each gets the
// NvFieldBorder of its state (normal, focused, or error when its "deskError" property is true)
// painted around it, and the typed text, hint and cursor colours of the field tokens.
class DeskFormTheme : public QWidget
{
    Q_OBJECT
public:
    explicit DeskFormTheme(QWidget *child = nullptr, QWidget *parent = nullptr);

    // The look a line edit inside this form is drawn with now.
    NvFieldLook lookFor(const QWidget *field) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTokens();

    bool m_dark = false;
    bool m_applying = false;
};

}  // namespace navira
