/*
 * Builds the confirmation dialog and turns its closing into a yes or no. The constructor lays out
 * title, description, details, warnings and buttons, and collects in m_recolour a callback for
 * each part whose colour depends on the theme. restyle() runs that list once at the end of
 * construction and again after a theme switch. The buttons close the overlay route with true or
 * false, and DeskConfirm::show() awaits that answer.
 */
#include "core/widgets/desk_confirm.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace navira {

namespace {

// Covers the Hebrew and Arabic blocks and the Arabic presentation forms by code point range. Whole
// blocks count, so the Persian digits at U+06F0 to U+06F9 are taken as right-to-left as well.
bool isRtlStrong(uint c)
{
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF)
           || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF)
           || (c >= 0xFE70 && c <= 0xFEFF);
}

// A panel with a rounded background and a border, for the details and warnings; its colours are
// the theme's at each paint, so a live switch repaints it in the new ones.
class ConfirmInset : public QWidget
{
public:
    enum class Kind { details, warnings };
    ConfirmInset(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        QColor background = colors.deskSurfaceSubtle();
        QColor border = colors.deskBorderFaint();
        if (m_kind == Kind::warnings) {
            background = colors.deskCautionBg();
            border = colors.deskCaution();
            // Thins the caution colour to about a third, so the border stays fainter than the
            // heading and glyph in the same colour.
            border.setAlphaF(0.35f);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(background);
        // The half-pixel inset puts the 1 px pen on whole pixels and keeps it inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    Kind m_kind;
};

QLabel *confirmLabel(const QString &text, const DeskTextStyle &style, QColor color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Wrapping is the default for the dialog's texts; the short ones in rows turn it off again.
    label->setWordWrap(true);
    deskStyleLabel(label, style, color);
    return label;
}

}  // namespace

// The first letter that decides wins; ASCII digits, spaces and signs are passed over. "12 AB" is
// left-to-right because of the A, while "123" and an empty value reach the end and get
// right-to-left, the direction of the desk.
Qt::LayoutDirection deskDirectionOf(const QString &value)
{
    for (const uint c : value.toUcs4()) {
        if (isRtlStrong(c))
            return Qt::RightToLeft;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return Qt::LeftToRight;
    }
    return Qt::RightToLeft;
}

DeskConfirmDialog::DeskConfirmDialog(const QString &confirmLabelText,
                                     const QString &title,
                                     const DeskConfirmOptions &options,
                                     QWidget *parent)
    : QWidget(parent), m_tone(options.tone)
{
    const AppThemeData &theme = AppTheme::current();
    setMaximumWidth(DeskConfirm::kMaxWidth);
    setAccessibleName(title);

    // Each text takes its colour from the theme in force, now and after a live switch.
    const auto text = [this](const QString &value,
                             const DeskTextStyle &style,
                             std::function<QColor(const DeskColors &)> color,
                             QWidget *parent) {
        // The colour is worked out for the first showing before the function is moved into the
        // callback below, which needs it for every later switch.
        QLabel *label = confirmLabel(value, style, color(DeskColors(this)), parent);
        // The style is copied into the callback, because the argument may be a temporary. The
        // label pointer stays good as the label is a descendant of the dialog that owns the list.
        m_recolour.push_back([label, style, color = std::move(color)](const DeskColors &colors) {
            deskStyleLabel(label, style, color(colors));
        });
        return label;
    };
    const auto pick = [](const DeskToneColor &themed) {
        // Adapts a palette entry with a light and a dark value to the function that the text
        // helper expects. The entry is captured by value.
        return [themed](const DeskColors &colors) {
            return themed.pick(colors.isDarkMode());
        };
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);
    column->addWidget(text(
        title,
        deskStyleAt(theme.titleMedium, 15),
        [](const DeskColors &colors) { return colors.deskTextStrong(); },
        this));

    // A description of blanks only counts as none, so it leaves no empty gap under the title.
    if (options.description && !options.description->trimmed().isEmpty()) {
        column->addSpacing(8);
        column->addWidget(text(
            *options.description,
            theme.bodyMedium,
            [](const DeskColors &colors) { return colors.deskTextMuted(); },
            this));
    }

    if (!options.details.empty()) {
        column->addSpacing(16);
        auto *panel = new ConfirmInset(ConfirmInset::Kind::details, this);
        panel->setObjectName(QStringLiteral("deskConfirmDetails"));
        auto *rows = new QVBoxLayout(panel);
        rows->setContentsMargins(12, 2, 12, 2);
        rows->setSpacing(0);
        for (size_t i = 0; i < options.details.size(); ++i) {
            // Dividers go between rows only: three details get two lines, and a single detail gets
            // none.
            if (i > 0) {
                auto *line = new QWidget(panel);
                line->setFixedHeight(1);
                line->setAutoFillBackground(true);
                // The line has no colour of its own until restyle() runs at the end of the
                // constructor.
                m_recolour.push_back([line](const DeskColors &colors) {
                    QPalette pal = line->palette();
                    pal.setColor(QPalette::Window,
                                 DeskPalette::kConfirmDivider.pick(colors.isDarkMode()));
                    line->setPalette(pal);
                });
                rows->addWidget(line);
            }
            const DeskConfirmDetail &d = options.details[i];
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 9, 0, 9);
            auto *label
                = text(d.label, theme.bodySmall, pick(DeskPalette::kConfirmDetailLabel), panel);
            // Label and value each stay on one line, pushed to opposite ends of the row by the
            // stretch between them.
            label->setWordWrap(false);
            row->addWidget(label);
            row->addStretch(1);
            auto *value = text(d.value,
                               deskStyleAt(theme.labelLarge, 12),
                               pick(DeskPalette::kConfirmDetailValue),
                               panel);
            value->setWordWrap(false);
            // Set for each value by its own first letter, so a Latin code reads left-to-right
            // inside the right-to-left dialog.
            value->setLayoutDirection(deskDirectionOf(d.value));
            value->setObjectName(QStringLiteral("deskConfirmValue"));
            row->addWidget(value);
            rows->addLayout(row);
        }
        column->addWidget(panel);
    }

    if (!options.warnings.empty()) {
        column->addSpacing(16);
        auto *alert = new ConfirmInset(ConfirmInset::Kind::warnings, this);
        alert->setObjectName(QStringLiteral("deskConfirmWarnings"));
        auto *lines = new QVBoxLayout(alert);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(6);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(6);
        auto *glyph = new NvIcon(NvGlyphId::Warning, alert);
        glyph->setIconSize(16);
        // The icon is not a text, so it adds its own callback to the list.
        m_recolour.push_back(
            [glyph](const DeskColors &colors) { glyph->setColor(colors.deskCaution()); });
        heading->addWidget(glyph);
        heading->addWidget(text(
            WidgetTexts::kReadBeforeConfirm,
            theme.labelLarge,
            [](const DeskColors &colors) { return colors.deskCaution(); },
            alert));
        heading->addStretch(1);
        lines->addLayout(heading);
        for (const QString &warning : options.warnings) {
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            auto *bullet = text(
                WidgetTexts::kBullet, theme.bodySmall, pick(DeskPalette::kConfirmBullet), alert);
            bullet->setWordWrap(false);
            // Aligned to the top, so the bullet stays beside the first line when the warning
            // wraps. The stretch of 1 gives the warning the rest of the width.
            line->addWidget(bullet, 0, Qt::AlignTop);
            line->addWidget(
                text(warning, theme.bodySmall, pick(DeskPalette::kConfirmWarningText), alert), 1);
            lines->addLayout(line);
        }
        column->addWidget(alert);
    }

    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = deskButton(WidgetTexts::kCancel, DeskButtonKind::text, this);
    m_cancel = cancel;
    m_confirm = new DeskFilledButton(confirmLabelText, this);
    // Both buttons are coloured together. setColors() stops the confirm button from following the
    // theme's primary, so this callback is what keeps it right after a switch.
    m_recolour.push_back([this, cancel](const DeskColors &colors) {
        QPalette cancelPalette = cancel->palette();
        cancelPalette.setColor(QPalette::ButtonText, colors.deskTextSubtle());
        cancel->setPalette(cancelPalette);
        // The label in white or near black, whichever reads better on the tone (the dark
        // theme's caution yellow and accent teal are light).
        const QColor tone = toneColor();
        // The surfaces of the two themes serve as the white and the ink, whichever theme is in
        // force. On equal contrast white is used.
        const QColor white = DeskColors::forDarkMode(false).deskSurface();
        const QColor ink = DeskColors::forDarkMode(true).deskSurface();
        m_confirm->setColors(
            tone, deskContrastRatio(white, tone) >= deskContrastRatio(ink, tone) ? white : ink);
    });
    // Enter answers with the default, however the dialog was opened (a button, a key, a context
    // menu): it confirms, unless confirming destroys something, when one stray Enter must not
    // (the focus starts on «انصراف» and the confirm button is reached by Tab or the pointer).
    markDeskDefaultButton(m_tone == DeskConfirmTone::danger ? static_cast<QAbstractButton *>(cancel)
                                                            : m_confirm);
    // In the right-to-left row the end edge is the left one: cancel, then confirm after it.
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Must come after the last entry is added to m_recolour: the dividers, the warning glyph and
    // the buttons get their first colours here.
    restyle();
    // One follower on the dialog serves all its parts through the list, instead of one for each
    // child.
    deskFollowTheme(this, [this] { restyle(); });

    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        // The route is looked up at the click, since the dialog is built before it is placed in an
        // overlay. Outside one, the click closes nothing.
        if (auto *route = DeskOverlayRoute::of(this))
            route->close(true);
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close(false);
    });
}

void DeskConfirmDialog::restyle()
{
    // Made anew at each run so that the callbacks see the theme now in force. Running the list
    // again is harmless, as each callback just sets a colour.
    const DeskColors colors(this);
    for (const auto &recolour : m_recolour)
        recolour(colors);
    update();
}

QColor DeskConfirmDialog::toneColor() const
{
    switch (m_tone) {
        case DeskConfirmTone::danger:
            // A fixed colour, the same in light and dark, unlike the other two tones.
            return QColor::fromRgba(DeskPalette::kDangerStrong);
        case DeskConfirmTone::warning:
            return DeskColors(this).deskCaution();
        case DeskConfirmTone::primary:
            break;
    }
    // The accent, not the brand teal: white on that reads at 3.8:1 only.
    return DeskColors(this).deskAccent();
}

QSize DeskConfirmDialog::sizeHint() const
{
    // Always asks for the full width, and for the height the wrapped texts need at that width. The
    // title wraps in every dialog, so the layout can answer; without a wrapping item
    // heightForWidth() would give -1.
    return QSize(DeskConfirm::kMaxWidth, heightForWidth(DeskConfirm::kMaxWidth));
}

void DeskConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Read at each paint, so the update() in restyle() is enough to show the new surface.
    p.setBrush(DeskColors(this).deskSurface());
    p.drawRoundedRect(rect(), 14, 14);
}

// The options are taken by value, while the context and the texts are references. They are used
// before the task waits for the answer, so the caller's strings need not outlast the dialog.
QCoro::Task<bool> DeskConfirm::show(QWidget *context,
                                    const QString &confirmLabel,
                                    const QString &title,
                                    DeskConfirmOptions options)
{
    QColor barrier(Qt::black);
    barrier.setAlphaF(float(DeskPalette::kConfirmBarrierOpacity));
    auto *dialog = new DeskConfirmDialog(confirmLabel, title, options);
    // Waits here until the dialog closes. Confirm arrives as true and cancel as false; an invalid
    // value means that neither button was used.
    const QVariant answer = co_await showDeskDialog(context, dialog, barrier);
    // Any close without an answer (barrier, Esc, lock) is a no.
    co_return answer.isValid() && answer.toBool();
}

}  // namespace navira
