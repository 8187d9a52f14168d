/*
 * Builds the centred panel that stands in for content when there is nothing to show or a load
 * failed. The factories fill a Content and hand it to DeskStateBody, whose constructor turns the
 * tone into colours and stacks the parts that are present in one column. Those colours are
 * resolved values, so a theme callback resolves them again and pushes them into the same widgets.
 * A panel in an urgent tone also announces itself to assistive technology when it is shown.
 */
#include "core/widgets/desk_state.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

// The round tinted badge that holds the state's glyph.
class StateBadgeCircle : public QWidget
{
public:
    StateBadgeCircle(QColor soft, QColor accent, NvGlyphId glyph, QWidget *parent)
        : QWidget(parent), m_soft(soft)
    {
        setFixedSize(52, 52);
        m_icon = new NvIcon(glyph, this);
        m_icon->setIconSize(24);
        m_icon->setColor(accent);
        // Centres the icon by hand, as there is no layout here: (52 - 24) / 2 = 14 on each side.
        // The circle size, icon size and offset have to change together.
        m_icon->setGeometry(14, 14, 24, 24);
    }

    void setColors(QColor soft, QColor accent)
    {
        // The soft colour is read only while painting, so the new one shows only after the
        // update() below.
        m_soft = soft;
        m_icon->setColor(accent);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_soft);
        p.drawEllipse(rect());
    }

private:
    QColor m_soft;
    NvIcon *m_icon = nullptr;
};

QLabel *stateLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a message that contains angle brackets from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QLabel *stateLabel(const QString &text, const DeskTextStyle &style, DeskTone tone, QWidget *parent)
{
    QLabel *label = stateLabel(text, parent);
    deskStyleLabel(label, style, tone);
    return label;
}

}  // namespace

// Resolves a tone against the theme that `context` is in and returns plain colours, which do not
// change with the theme afterwards. Callers that outlive a theme switch have to call it again. Red
// and amber set liveRegion, which makes the panel announce itself.
DeskStateToneColors deskStateToneColors(DeskStateTone tone, const QWidget *context)
{
    const DeskColors colors(context);
    switch (tone) {
        case DeskStateTone::red:
            // The strong red is too dark to read on the dark page: there, the theme's red.
            return {colors.isDarkMode() ? colors.deskDanger()
                                        : QColor::fromRgba(DeskPalette::kDangerStrong),
                    colors.deskDangerBg(),
                    true};
        case DeskStateTone::amber:
            return {colors.deskCaution(), colors.deskCautionBg(), true};
        case DeskStateTone::slate:
            return {colors.deskTextMuted(), colors.deskHover(), false};
        case DeskStateTone::brand:
            // Leaves the switch for the return below, which also gives a defined result for a
            // value outside the enum. The brand accent is the same in both themes; only its soft
            // colour comes from the theme.
            break;
    }
    return {QColor::fromRgba(DeskPalette::kBrand), colors.deskAccentBg(), false};
}

DeskStateBody::DeskStateBody(Content content, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    // `content` has been moved from by now, so everything below reads m_content.
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(parent);
    const DeskStateToneColors tone = deskStateToneColors(m_content.tone, parent);
    m_live = tone.liveRegion;
    setAccessibleName(m_content.title);
    if (m_content.message)
        setAccessibleDescription(*m_content.message);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 40, 24, 40);
    auto *inner = new QWidget(this);
    inner->setMaximumWidth(360);
    outer->addWidget(inner, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *circle = new StateBadgeCircle(tone.soft, tone.accent, m_content.glyph, inner);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    // Stays null without a caption; the theme callback below tests it before restyling.
    QLabel *caption = nullptr;
    if (m_content.caption) {
        column->addSpacing(16);
        caption = stateLabel(*m_content.caption, inner);
        // The caption takes the tone's resolved accent, unlike the title, message and footnote,
        // which are given a DeskColors accessor. That is why the theme callback restyles the
        // caption and leaves those three alone.
        deskStyleLabel(caption, theme.labelMedium, tone.accent);
        column->addWidget(caption);
    }
    column->addSpacing(8);
    column->addWidget(stateLabel(
        m_content.title, deskStyleAt(theme.titleMedium, 15), &DeskColors::deskTextBody, inner));
    if (m_content.message) {
        column->addSpacing(8);
        column->addWidget(
            stateLabel(*m_content.message, theme.bodyMedium, &DeskColors::deskTextMuted, inner));
    }
    if (m_content.action) {
        column->addSpacing(20);
        m_button = new DeskFilledButton(m_content.action->label, inner);
        m_button->setColors(tone.accent, colors.deskSurface());
        m_button->setPadding(20, 12);
        // The click handler holds its own copy of the callback, and an empty one makes the click
        // do nothing.
        auto onPressed = m_content.action->onPressed;
        connect(m_button, &QAbstractButton::clicked, this, [onPressed] {
            if (onPressed)
                onPressed();
        });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    if (m_content.footnote) {
        column->addSpacing(16);
        column->addWidget(
            stateLabel(*m_content.footnote, theme.labelMedium, &DeskColors::deskTextDim, inner));
    }
    // The tone's colours were picked in the theme in force: pick them again on a live switch.
    deskFollowTheme(this, [this, circle, caption] {
        // Resolved through this widget rather than the constructor's parent, which the callback
        // does not keep. The circle and caption it captures are descendants of this panel.
        const DeskStateToneColors now = deskStateToneColors(m_content.tone, this);
        circle->setColors(now.soft, now.accent);
        if (caption)
            deskStyleLabel(caption, AppTheme::current().labelMedium, now.accent);
        if (m_button)
            m_button->setColors(now.accent, DeskColors(this).deskSurface());
    });
}

// Must keep the order in which the constructor adds the parts, since callers read it as top to
// bottom.
QStringList DeskStateBody::shownTexts() const
{
    QStringList out;
    if (m_content.caption)
        out << *m_content.caption;
    out << m_content.title;
    if (m_content.message)
        out << *m_content.message;
    if (m_content.action)
        out << m_content.action->label;
    if (m_content.footnote)
        out << *m_content.footnote;
    return out;
}

void DeskStateBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on each show event, so a live panel that is hidden and shown again is announced again.
    if (m_live) {
        QAccessibleEvent announce(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
}

DeskEmptyState::DeskEmptyState(Content content, QWidget *parent)
    : DeskStateBody(std::move(content), parent)
{}

// Builds the slate variant, which is not announced on show. The callback is moved into the action
// and runs when the clear button is clicked.
DeskEmptyState *DeskEmptyState::noResults(std::function<void()> onClearFilters, QWidget *parent)
{
    Content c;
    c.title = WidgetTexts::kNoResultsTitle;
    c.message = WidgetTexts::kNoResultsMessage;
    c.caption = WidgetTexts::kNoResultsCaption;
    c.glyph = NvGlyphId::Search;
    c.tone = DeskStateTone::slate;
    c.footnote = WidgetTexts::kNoResultsFootnote;
    c.action = DeskStateAction{WidgetTexts::kClearFilters, std::move(onClearFilters)};
    return new DeskEmptyState(std::move(c), parent);
}

DeskErrorState::DeskErrorState(Content content, QWidget *parent)
    : DeskStateBody(std::move(content), parent)
{}

DeskErrorState *DeskErrorState::fetch(std::function<void()> onRetry,
                                      const QString &title,
                                      QWidget *parent)
{
    Content c;
    c.title = title;
    c.message = WidgetTexts::kFetchMessage;
    c.caption = WidgetTexts::kFetchCaption;
    c.glyph = NvGlyphId::Alert;
    c.tone = DeskStateTone::red;
    c.footnote = WidgetTexts::kFetchFootnote;
    c.action = DeskStateAction{WidgetTexts::kFetchAction, std::move(onRetry)};
    return new DeskErrorState(std::move(c), parent);
}

// Sets neither caption nor footnote, so the column holds just the badge, title, message and
// button, with the caller's text as the message under a set title.
DeskErrorState *DeskErrorState::message(std::function<void()> onRetry,
                                        const QString &message,
                                        QWidget *parent)
{
    Content c;
    c.title = WidgetTexts::kLoadFailedTitle;
    c.message = message;
    c.glyph = NvGlyphId::Alert;
    c.tone = DeskStateTone::red;
    c.action = DeskStateAction{WidgetTexts::kTryAgain, std::move(onRetry)};
    return new DeskErrorState(std::move(c), parent);
}

}  // namespace navira
