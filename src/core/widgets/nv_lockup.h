#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <optional>

namespace navira {

class NvIcon;

// The brand artwork: a 467.87 x 120 unit box holding the emblem (right end) and the Persian
// wordmark, both filled in one colour.
struct NvLockupArtwork
{
    static constexpr double kWidth = 467.87;
    static constexpr double kHeight = 120;
    static const QString &emblemPath();
    static const QString &wordmarkPath();
    // The two paths, parsed once.
    static const QPainterPath &emblem();
    static const QPainterPath &wordmark();
    // Builds the artwork, and the glyph catalogue it draws on, on a worker thread, so the first
    // screen finds them ready instead of building them while it is drawn.
    static void prepareInBackground();
};

// The wide wordmark lockup, fitted by height.
class NvLockup : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kFallbackColor = 0xFF14171C;

    explicit NvLockup(double height,
                      std::optional<QColor> color = {},
                      const QString &label = QStringLiteral("ناویرا"),
                      QWidget *parent = nullptr);

    double lockupHeight() const { return m_height; }
    QSizeF lockupSize() const;
    void setColor(std::optional<QColor> color);
    // Own colour; else the ambient text colour (an ancestor's "deskTextColor" property, or the
    // body text colour of the theme in force); 0xFF14171C when that has no colour.
    QColor resolvedColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_height;
    std::optional<QColor> m_color;
};

// Paints the lockup artwork into `painter`, scaled by height / 120 from the current origin.
void nvPaintLockup(QPainter &painter, double height, const QColor &color);

// The brand: the lockup `size` wide when `wordmark` is set, else the emblem ("mark" glyph) of
// edge `size` in the brand teal of the theme in force.
class AppLogo : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kEmblemLight = 0xFF109385;
    static constexpr QRgb kEmblemDark = 0xFF45B3A7;

    AppLogo(bool wordmark, double size, QWidget *parent = nullptr);

    NvLockup *lockup() const { return m_lockup; }
    NvIcon *emblem() const { return m_emblem; }
    QColor emblemColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NvLockup *m_lockup = nullptr;
    NvIcon *m_emblem = nullptr;
};

}  // namespace navira
