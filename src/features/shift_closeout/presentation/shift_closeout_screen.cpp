/*
 * Draws the shift close-out page from one value, ShiftCloseoutView, and runs its actions. bind()
 * reads the two providers, renders once, then listens; each change copies m_view, updates its own
 * part and goes through render(), which skips a view equal to the one drawn. rebuild() replaces
 * m_content as a whole with the report, the error panel or the loading card, so pointers into it
 * are reset there. The note editor is the exception: the constructor makes it once and it moves
 * from card to card, keeping typed text. Save, print and add-note need a report in m_view and
 * return early without one.
 */
#include "features/shift_closeout/presentation/shift_closeout_screen.h"

#include "core/errors/desk_error_message.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/navigation/desk_routes.h"
#include "core/navigation/router_providers.h"
#include "core/printing/print_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_table.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_icon.h"
#include "features/shift_closeout/shift_closeout_texts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace navira {

namespace {

namespace t = shift_closeout_texts;

QString closeoutScreenText(const char *text)
{
    return QString::fromUtf8(text);
}

QString persianCount(qint64 value)
{
    return PersianNumerals::toPersian(value);
}

// Caution leaves the switch and shares the final return, so a value outside the three enumerators
// is drawn as caution too. With no default label, a compiler can warn here when a tone is added.
// closeoutToneBackground() must be extended in step, since the band takes its text and its fill
// from the two functions.
QColor closeoutToneColor(CloseoutTone tone, const DeskColors &colors)
{
    switch (tone) {
        case CloseoutTone::danger:
            return colors.deskDanger();
        case CloseoutTone::success:
            return colors.deskSuccess();
        case CloseoutTone::caution:
            break;
    }
    return colors.deskCaution();
}

QColor closeoutToneBackground(CloseoutTone tone, const DeskColors &colors)
{
    switch (tone) {
        case CloseoutTone::danger:
            return colors.deskDangerBg();
        case CloseoutTone::success:
            return colors.deskSuccessBg();
        case CloseoutTone::caution:
            break;
    }
    return colors.deskCautionBg();
}

// The open-work icons' own colours.
QColor closeoutRed()
{
    return QColor(0xBF, 0x36, 0x36);
}

// Unlike closeoutRed(), which is the same in both themes, this colour is chosen by the theme: a
// light yellow on dark, a brown on light. The choice is made when a row is built, so a theme
// switch needs a rebuild to show.
QColor closeoutAmber(const DeskColors &colors)
{
    return colors.isDarkMode() ? QColor(0xFE, 0xE9, 0x66) : QColor(0xA3, 0x5F, 0x1B);
}

NvIcon *closeoutIcon(NvGlyphId glyph, const QColor &color, int size, QWidget *parent)
{
    auto *icon = new NvIcon(glyph, parent);
    icon->setIconSize(size);
    icon->setColor(color);
    return icon;
}

// Wrapping lets long text grow downwards instead of widening the page. AlignLeading follows the
// layout direction, so the text starts at the right edge in a right-to-left layout and at the left
// edge otherwise.
QLabel *closeoutLabel(const QString &text,
                      const DeskTextStyle &style,
                      const QColor &color,
                      QWidget *parent)
{
    QLabel *label = deskPlainLabel(text, style, color, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return label;
}

// An outlined button with an icon and its label; the label is its tooltip too.
QPushButton *closeoutActionButton(NvGlyphId glyph, const QString &label, QWidget *parent)
{
    const DeskColors colors(parent);
    // The button's own text stays empty because the label is drawn by a child QLabel in the row.
    // The accessible name therefore has to be set by hand, or a screen reader would find a button
    // without a name.
    QPushButton *button = deskButton(QString(), DeskButtonKind::outlined, parent);
    button->setAccessibleName(label);
    button->setToolTip(deskPlainToolTip(label));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    NvIcon *icon = closeoutIcon(glyph, colors.deskTextBody(), 16, button);
    // The icon and the text lie on top of the button. Letting mouse events pass through them makes
    // a click on either one reach the button beneath.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *text
        = deskPlainLabel(label, AppTheme::current().labelMedium, colors.deskTextBody(), button);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(text);
    // The minimum size is worked out from the row, since the empty button text says nothing about
    // the width needed. A row that asks for 90 pixels gives a button at least 98 wide and 36 high.
    button->setMinimumSize(row->sizeHint().width() + 8, 36);
    return button;
}

// A row of the open-work card: icon, title over subtitle, and the "next" chevron.
class CloseoutOpenRow : public QAbstractButton
{
public:
    CloseoutOpenRow(NvGlyphId glyph,
                    const QColor &color,
                    const QString &title,
                    const QString &subtitle,
                    QWidget *parent)
        : QAbstractButton(parent)
    {
        const DeskColors colors(this);
        const AppThemeData &theme = AppTheme::current();
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // QAbstractButton's own text is never set, so the title and subtitle are handed to
        // accessibility here. The title is also how a caller can tell the entries of openRows()
        // apart.
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(closeoutIcon(glyph, color, 18, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = closeoutLabel(
            title, deskStyleAt(theme.bodyMedium, 13, 600), colors.deskTextStrong(), this);
        QLabel *subtitleLabel
            = closeoutLabel(subtitle, theme.bodySmall, colors.deskTextMuted(), this);
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        row->addLayout(texts, 1);
        NvIcon *next = closeoutIcon(NvGlyphId::Next, colors.deskTextSubtle(), 16, this);
        next->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(next, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An idle row paints nothing, so the card shows through. Hover or focus fills the rounded
        // shape, and focus adds the ring on top; a row with both gets the fill once and the ring
        // after it, because the fill would cover a ring drawn first.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DeskColors(this).deskHover());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (hasFocus())
            deskPaintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
    // No hover flag is stored: paintEvent() asks underMouse() each time. Entering and leaving must
    // therefore both request a repaint, or the background would appear late or stay behind after
    // the pointer has gone.
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// A card with its header row (muted icon, title, count) above its content.
QVBoxLayout *closeoutSection(QVBoxLayout *column,
                             NvGlyphId glyph,
                             const char *title,
                             qint64 count,
                             std::optional<QColor> countColor,
                             QWidget *parent)
{
    const DeskColors colors(parent);
    const AppThemeData &theme = AppTheme::current();
    auto *body = new QWidget;
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(closeoutIcon(glyph, colors.deskTextMuted(), 18, body));
    header->addWidget(deskPlainLabel(closeoutScreenText(title),
                                     deskStyleAt(theme.titleMedium, 15, 700),
                                     colors.deskTextStrong(),
                                     body));
    header->addWidget(deskPlainLabel(persianCount(count),
                                     deskStyleAt(theme.labelMedium, 13, 700),
                                     countColor.value_or(colors.deskTextMuted()),
                                     body));
    header->addStretch(1);
    inner->addLayout(header);
    column->addWidget(new DeskCard(body, QMargins(18, 14, 18, 16), std::nullopt, parent));
    return inner;
}

// The method totals as wrapped badges: label, "، ", the grouped total and the unit.
QWidget *closeoutMethodBadges(const PaymentMethodTotals &totals, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    QHBoxLayout *row = nullptr;
    const bool dark = isDarkMode(parent);
    int inRow = 0;
    for (const auto &[method, total] : totals) {
        // A new row starts for the first badge and after every fourth one. The row is added to the
        // column before it is filled, and inRow counts the badges in the current row only.
        if (!row || inRow == 4) {
            row = new QHBoxLayout;
            row->setSpacing(6);
            rows->addLayout(row);
            inRow = 0;
        }
        const PaymentMethodMeta *meta = paymentMethodMeta(method);
        const StatusTone tone = statusToneFor(paymentMethodRole(method), dark);
        DeskBadge::Look look;
        look.label = paymentMethodLabel(method) + l10n_texts::kJoin + MoneyFormat::tomanSum(total);
        look.color = QColor::fromRgba(tone.foreground);
        look.background = QColor::fromRgba(tone.background);
        look.dot = true;
        // A method without metadata falls back to the cash glyph, so its badge still has an icon.
        // Its label and total are shown as for any other method.
        look.glyph = meta ? meta->glyph : NvGlyphId::Cash;
        row->addWidget(new DeskBadge(look, holder));
        ++inRow;
    }
    // The stretch is added once the rows are complete, since badges added after it would land on
    // its far side. It takes up the spare width, so a short last row keeps its badges together at
    // the leading edge.
    for (int i = 0; i < rows->count(); ++i) {
        if (auto *line = qobject_cast<QHBoxLayout *>(rows->itemAt(i)->layout()))
            line->addStretch(1);
    }
    return holder;
}

// The label has the stretch, which pushes the amount to the far edge. The returned layout has no
// parent yet, so the caller must add it to a layout that will own it; the two labels already
// belong to the given parent.
QHBoxLayout *closeoutTotalRow(const QString &label,
                              const QString &amount,
                              const QColor &amountColor,
                              QWidget *parent)
{
    const DeskColors colors(parent);
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout;
    row->addWidget(deskPlainLabel(label, theme.bodyMedium, colors.deskTextBody(), parent), 1);
    QLabel *value
        = deskPlainLabel(amount, deskStyleAt(theme.bodyLarge, 15, 700), amountColor, parent);
    row->addWidget(value);
    return row;
}

}  // namespace

// The sync verdict is weighed before the open work: conflicts give danger and a pending queue
// gives caution, whatever isClean says. Only a settled verdict looks at isClean. So settled with
// open work is caution with the Pending glyph, and success needs both settled and clean.
CloseoutBand closeoutBandOf(CloseoutSyncState verdict, bool isClean)
{
    switch (verdict) {
        case CloseoutSyncState::conflicted:
            return {CloseoutTone::danger, NvGlyphId::Critical};
        case CloseoutSyncState::pending:
            return {CloseoutTone::caution, NvGlyphId::Upload};
        case CloseoutSyncState::settled:
            break;
    }
    return isClean ? CloseoutBand{CloseoutTone::success, NvGlyphId::Credential}
                   : CloseoutBand{CloseoutTone::caution, NvGlyphId::Pending};
}

ShiftCloseoutScreen::ShiftCloseoutScreen(state::ProviderContainer &container, QWidget *parent)
    : DeskScreen(container, parent)
{
    setAccessibleName(closeoutScreenText(t::kPageTitle));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    // m_body holds a single child, m_content, which rebuild() swaps. The scroll area and the page
    // around it stay the same for the life of the screen.
    m_body = new QVBoxLayout(page);
    m_body->setContentsMargins(24, 20, 24, 24);
    m_body->setSpacing(0);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // The hand-off editor: made once, moved into each new hand-off card.
    const AppThemeData &theme = AppTheme::current();
    m_handoffEditor = new QWidget(this);
    m_handoffEditor->hide();
    auto *editor = new QVBoxLayout(m_handoffEditor);
    editor->setContentsMargins(0, 4, 0, 0);
    editor->setSpacing(6);
    m_handoffField = new QPlainTextEdit(m_handoffEditor);
    m_handoffField->setAccessibleName(closeoutScreenText(t::kHandoff));
    m_handoffField->setPlaceholderText(closeoutScreenText(t::kHandoffHint));
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // leave the field.
    m_handoffField->setTabChangesFocus(true);
    // The limits follow the font. With a line spacing of 20 pixels the field is between 56 and 76
    // high, room for two to three lines; longer text scrolls inside it.
    const int line = m_handoffField->fontMetrics().lineSpacing();
    m_handoffField->setMinimumHeight(line * 2 + 16);
    m_handoffField->setMaximumHeight(line * 3 + 16);
    editor->addWidget(m_handoffField);
    auto *under = new QHBoxLayout;
    auto *submit = new DeskFilledButton(closeoutScreenText(t::kHandoffSubmit), m_handoffEditor);
    submit->setAccessibleName(closeoutScreenText(t::kHandoffSubmit));
    m_handoffButton = submit;
    under->addWidget(submit);
    under->addStretch(1);
    // rebuild() never remakes this label, so it is given the colour getter rather than a colour
    // fixed now, as the cards' labels are. Adding the row to the editor's layout makes the editor
    // its parent, so it moves along with the field.
    m_handoffCounter = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskTextMuted, this);
    under->addWidget(m_handoffCounter);
    editor->addLayout(under);
    // Counts the text as it stands in the field, in QString's UTF-16 units, the same measure the
    // cut below uses. Spaces at the ends count here, although addHandoffNote() trims them before
    // sending.
    const auto showCount = [this] {
        m_handoffCounter->setText(persianCount(m_handoffField->toPlainText().size())
                                  + QStringLiteral(" / ") + persianCount(kDayNoteBodyMaxLength));
    };
    connect(m_handoffField, &QPlainTextEdit::textChanged, this, [this, showCount] {
        // Whatever goes beyond the server's limit (typed or pasted) is cut where it starts.
        const QString text = m_handoffField->toPlainText();
        if (text.size() > kDayNoteBodyMaxLength) {
            // setPlainText() would emit textChanged and enter this handler again, so signals are
            // blocked for the length of this block. It also puts the cursor at the start, hence
            // the move to the end. With a limit of 5, "abcdefg" becomes "abcde" and the counter
            // then shows 5.
            const QSignalBlocker quiet(m_handoffField);
            m_handoffField->setPlainText(text.left(kDayNoteBodyMaxLength));
            m_handoffField->moveCursor(QTextCursor::End);
        }
        showCount();
    });
    showCount();
    connect(submit, &QAbstractButton::clicked, this, [this] { addHandoffNote(); });
    m_handoffField->installEventFilter(this);

    // m_view still holds its default, a loading report, so this first call draws the placeholder
    // and the page is not blank before bind() runs.
    rebuild();
    // The cards took the colours of the theme they were drawn in: a live switch draws them again.
    // The loading placeholder paints in the theme in force and stays: made anew, it would hide
    // for its delay and restart its shimmer.
    deskFollowTheme(this, [this] {
        // Calls rebuild() directly, because the view itself has not changed and render() would
        // return early.
        if (m_view.report.value() || m_view.report.hasError())
            rebuild();
    });
}

void ShiftCloseoutScreen::bind()
{
    // Both providers are read before the first render, so a report and a save that are already
    // there are drawn together. The listeners come after it and handle later changes.
    ShiftCloseoutView view = m_view;
    view.report = container().read(shiftCloseoutReportProvider);
    if (const auto *saved = container().read(savedShiftCloseoutProvider).value())
        view.saved = *saved;
    render(view);
    listen(shiftCloseoutReportProvider, [this] {
        // Starting from a copy of m_view keeps the other part as it was: a new report does not
        // drop the saved card, and a new save does not disturb the report.
        ShiftCloseoutView changed = m_view;
        changed.report = container().read(shiftCloseoutReportProvider);
        render(changed);
    });
    listen(savedShiftCloseoutProvider, [this](const auto &next) {
        ShiftCloseoutView changed = m_view;
        // There are three cases. A value replaces the saved card's data. Loading without a value
        // leaves the old card in place, so it does not flicker while the provider reads again.
        // Neither value nor loading, as after an error, removes the card.
        if (next.value())
            changed.saved = *next.value();
        else if (!next.isLoading())
            changed.saved.reset();
        render(changed);
    });
}

void ShiftCloseoutScreen::render(const ShiftCloseoutView &view)
{
    // Skipping an equal view spares the widgets, and with them keyboard focus. m_rendered lets the
    // first call through even when it brings the default loading view that m_view already equals.
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    // Must come before rebuild(), which takes everything it draws from m_view. Pointers got
    // earlier from m_view.report.value() should not be used after this assignment.
    m_view = view;
    rebuild();
}

// Gathers by kind: the non-empty labels of the content first, then the badges, then the texts of a
// state panel of type DeskStateBody. While the report is shown, the editor's counter sits inside
// the content and is included; what is typed in the field is not.
QStringList ShiftCloseoutScreen::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    for (const QLabel *label : m_content->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    for (const DeskBadge *badge : m_content->findChildren<DeskBadge *>())
        texts << badge->look().label;
    if (auto *state = qobject_cast<DeskStateBody *>(m_statePanel))
        texts << state->shownTexts();
    return texts;
}

void ShiftCloseoutScreen::rebuild()
{
    if (m_content) {
        // The editor outlives the card it sits in.
        m_handoffEditor->hide();
        // Deleting m_content deletes its children, so the editor has to be taken out first. It
        // waits hidden under the screen, with its text and enabled state intact, until
        // buildReport() puts it in a new card; in the loading and error states it stays there.
        m_handoffEditor->setParent(this);
        m_body->removeWidget(m_content);
        m_content->hide();
        // The old content is deleted only when control returns to the event loop. A rebuild may be
        // started by a button inside that content, whose click handler still has to finish.
        m_content->deleteLater();
    }
    // These point into the content just given up for deletion, so they are cleared before anything
    // new is drawn. A part that is not drawn this time then reads as null, or as empty for the
    // rows and the band.
    m_statePanel = nullptr;
    m_savedCard = nullptr;
    m_save = m_print = m_refresh = nullptr;
    m_openRows.clear();
    m_band.reset();
    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_body->addWidget(m_content);

    // A report that is present comes first, then an error, and loading is what remains. Only the
    // report branch builds its own header with the actions; the other two share the plain one
    // below.
    if (const ShiftCloseoutReport *report = m_view.report.value()) {
        buildReport(column, *report);
        column->addStretch(1);
        return;
    }
    column->addWidget(new DeskPageHeader(closeoutScreenText(t::kPageTitle)));
    if (m_view.report.hasError()) {
        m_statePanel = DeskErrorState::fetch(
            [this] { refresh(); }, closeoutScreenText(t::kReportFailed), m_content);
        column->addWidget(m_statePanel);
    } else {
        auto *loading = new DeskCard(new DeskTableLoading, QMargins(0, 0, 0, 0));
        m_statePanel = loading;
        column->addWidget(loading);
    }
    column->addStretch(1);
}

// Adds the cards from top to bottom in the order of the code. It expects rebuild() to have made a
// fresh m_content and cleared the member pointers, since it sets the ones it draws and appends to
// m_openRows.
void ShiftCloseoutScreen::buildReport(QVBoxLayout *column, const ShiftCloseoutReport &report)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    QWidget *content = m_content;

    // Header with the three actions, always enabled.
    QPushButton *save
        = closeoutActionButton(NvGlyphId::Save, closeoutScreenText(t::kSave), content);
    QPushButton *print
        = closeoutActionButton(NvGlyphId::Print, closeoutScreenText(t::kPrint), content);
    QPushButton *refresh
        = closeoutActionButton(NvGlyphId::Refresh, closeoutScreenText(t::kRefresh), content);
    // The local buttons hide the methods of the same names, so the calls need the explicit this->.
    connect(save, &QAbstractButton::clicked, this, [this] { this->save(); });
    connect(print, &QAbstractButton::clicked, this, [this] { this->print(); });
    connect(refresh, &QAbstractButton::clicked, this, [this] { this->refresh(); });
    m_save = save;
    m_print = print;
    m_refresh = refresh;
    column->addWidget(new DeskPageHeader(closeoutScreenText(t::kPageTitle),
                                         PersianDateTime::jalaliDate(report.day),
                                         std::nullopt,
                                         {save, print, refresh},
                                         content));

    // The verdict band.
    const CloseoutBand band = closeoutBandOf(report.verdict(), report.isClean());
    m_band = band;
    const QColor toneColor = closeoutToneColor(band.tone, colors);
    {
        auto *body = new QWidget;
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(closeoutIcon(band.glyph, toneColor, 28, body), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(4);
        lines->addWidget(closeoutLabel(
            report.verdictLabel(), deskStyleAt(theme.titleMedium, 16, 700), toneColor, body));
        lines->addWidget(
            closeoutLabel(report.syncDisclosure(), theme.bodyMedium, colors.deskTextBody(), body));
        lines->addWidget(closeoutLabel(
            closeoutScreenText(t::kBandQueued) + persianCount(report.queuedCount)
                + l10n_texts::kJoin + closeoutScreenText(t::kBandConflicts)
                + persianCount(report.conflictCount) + l10n_texts::kJoin
                + closeoutScreenText(t::kBandRejected) + persianCount(report.rejectedCount)
                + l10n_texts::kJoin + report.lastSyncLabel,
            theme.bodySmall,
            colors.deskTextMuted(),
            body));
        row->addLayout(lines, 1);
        column->addWidget(new DeskCard(
            body, QMargins(18, 16, 18, 16), closeoutToneBackground(band.tone, colors), content));
    }

    // The latest save.
    if (m_view.saved) {
        const SavedShiftCloseout &saved = *m_view.saved;
        auto *body = new QWidget;
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(closeoutIcon(NvGlyphId::Save, colors.deskTextMuted(), 18, body));
        top->addWidget(deskPlainLabel(closeoutScreenText(t::kLastSave),
                                      deskStyleAt(theme.titleMedium, 15, 700),
                                      colors.deskTextStrong(),
                                      body));
        if (saved.isProvisional) {
            DeskBadge::Look look;
            look.label = closeoutScreenText(t::kProvisional);
            look.color = colors.deskCaution();
            look.background = colors.deskCautionBg();
            top->addWidget(new DeskBadge(look, body));
        }
        top->addStretch(1);
        lines->addLayout(top);
        lines->addWidget(closeoutLabel(PersianDateTime::jalaliDateTimeIsolated(saved.savedAt),
                                       theme.bodySmall,
                                       colors.deskTextMuted(),
                                       body));
        lines->addLayout(closeoutTotalRow(closeoutScreenText(t::kSavedTotal),
                                          MoneyFormat::tomanSum(saved.grandTotal),
                                          colors.deskTextStrong(),
                                          body));
        if (!saved.methodTotals.empty())
            lines->addWidget(closeoutMethodBadges(saved.methodTotals, body));
        lines->addWidget(closeoutLabel(
            persianCount(saved.paymentsCount) + closeoutScreenText(t::kSavedReceipts)
                + l10n_texts::kJoin + persianCount(saved.openItemCount)
                + closeoutScreenText(t::kSavedOpen) + l10n_texts::kJoin
                + persianCount(saved.queuedCount) + closeoutScreenText(t::kSavedQueued)
                + l10n_texts::kJoin + persianCount(saved.conflictCount)
                + closeoutScreenText(t::kSavedConflicts) + l10n_texts::kJoin
                + persianCount(saved.rejectedCount) + closeoutScreenText(t::kSavedRejected),
            theme.bodySmall,
            colors.deskTextMuted(),
            body));
        m_savedCard = new DeskCard(body, QMargins(18, 14, 18, 16), std::nullopt, content);
        column->addWidget(m_savedCard);
    }

    // Today's receipts.
    {
        QVBoxLayout *section = closeoutSection(column,
                                               NvGlyphId::Cash,
                                               t::kReceiptsToday,
                                               report.payments.count(),
                                               std::nullopt,
                                               content);
        // This is the section's body widget inside the card, not the DeskCard itself. The sections
        // below get their parent in the same way.
        QWidget *card = section->parentWidget();
        if (!report.payments.methodTotals.empty()) {
            section->addWidget(closeoutMethodBadges(report.payments.methodTotals, card));
        } else {
            section->addWidget(closeoutLabel(closeoutScreenText(t::kNoReceipts),
                                             theme.bodyMedium,
                                             colors.deskTextMuted(),
                                             card));
        }
        // The total is drawn with or without receipts, so a day without any shows the notice
        // followed by its total.
        section->addLayout(closeoutTotalRow(closeoutScreenText(t::kGrandTotal),
                                            MoneyFormat::tomanSum(report.payments.grandTotal),
                                            colors.deskSuccess(),
                                            card));
        if (report.payments.pendingCount > 0) {
            section->addWidget(closeoutLabel(persianCount(report.payments.pendingCount)
                                                 + closeoutScreenText(t::kUnsyncedReceipts),
                                             theme.bodySmall,
                                             colors.deskCaution(),
                                             card));
        }
    }

    // The open work.
    {
        const qint64 open = report.openItemCount();
        QVBoxLayout *section
            = closeoutSection(column,
                              NvGlyphId::Checklist,
                              t::kOpenWork,
                              open,
                              open == 0 ? colors.deskSuccess() : colors.deskDanger(),
                              content);
        QWidget *card = section->parentWidget();
        // isClean() decides between the notice and the rows, while the number in the header and
        // its colour come from openItemCount().
        if (report.isClean()) {
            section->addWidget(closeoutLabel(closeoutScreenText(t::kNothingOpen),
                                             theme.bodyMedium,
                                             colors.deskTextBody(),
                                             card));
        } else {
            const auto toOutbox = [this] {
                // The router is read at the click, not when the row is built, and a click does
                // nothing when there is none.
                if (const auto router = container().read(routerProvider))
                    router->go(QString::fromLatin1(desk_paths::kConflicts));
            };
            // The order of the calls is the order on the page and in openRows(). The lambda
            // captures by reference and is used only while building; the action is moved into the
            // connection, so it must own what it needs after this function returns.
            const auto addRow = [&](NvGlyphId glyph,
                                    const QColor &color,
                                    const QString &title,
                                    const QString &subtitle,
                                    std::function<void()> action) {
                auto *row = new CloseoutOpenRow(glyph, color, title, subtitle, card);
                connect(row, &QAbstractButton::clicked, this, std::move(action));
                section->addWidget(row);
                m_openRows.push_back(row);
            };
            const QString review = closeoutScreenText(t::kReviewInOutbox);
            // Conflicts and rejections get one row each with their count, while payments and
            // appointments get a row per item. Three conflicts and two overdue appointments make
            // three rows.
            if (report.conflictCount > 0) {
                addRow(NvGlyphId::Alert,
                       closeoutRed(),
                       persianCount(report.conflictCount) + closeoutScreenText(t::kConflictRow),
                       review,
                       toOutbox);
            }
            if (report.rejectedCount > 0) {
                addRow(NvGlyphId::Block,
                       closeoutRed(),
                       persianCount(report.rejectedCount) + closeoutScreenText(t::kRejectedRow),
                       review,
                       toOutbox);
            }
            for (const PaymentListItem &payment : report.payments.toReturn) {
                addRow(NvGlyphId::Alert,
                       closeoutRed(),
                       payment.patientName.value_or(QString()) + l10n_texts::kJoin
                           + MoneyFormat::toman(payment.amount),
                       closeoutScreenText(t::kRowMoneyToReturn),
                       [this] {
                           if (const auto router = container().read(routerProvider))
                               router->go(QString::fromLatin1(desk_paths::kPayments));
                       });
            }
            const auto openAppointment = [this](const QString &id) {
                // The id is copied into the action. The appointment belongs to the report in
                // m_view, which render() replaces while the old rows still exist.
                return [this, id] {
                    if (const auto registry = container().read(deskFeatureRegistryProvider))
                        registry->openRecord(DeskRecordKind::appointment, container(), this, id);
                };
            };
            for (const AppointmentDemo &appointment : report.attention.overdue) {
                addRow(NvGlyphId::Time,
                       closeoutAmber(colors),
                       appointment.patientName,
                       closeoutScreenText(t::kOverdueRow),
                       openAppointment(appointment.id));
            }
            for (const AppointmentDemo &appointment : report.attention.unpaid) {
                addRow(NvGlyphId::Time,
                       closeoutRed(),
                       appointment.patientName,
                       closeoutScreenText(t::kUnpaidRow),
                       openAppointment(appointment.id));
            }
            // The progress line appears only while something is undecided. With 3 of 5 decided, 2
            // remain and it is shown; with 5 of 5 it is left out.
            const int undecided = report.attention.total - report.attention.decided;
            if (undecided > 0) {
                section->addWidget(closeoutLabel(
                    persianCount(report.attention.decided) + closeoutScreenText(t::kDecidedOf)
                        + persianCount(report.attention.total) + closeoutScreenText(t::kDecidedEnd),
                    theme.bodySmall,
                    colors.deskTextMuted(),
                    card));
            }
        }
    }

    // The hand-off notes and the editor that adds one.
    {
        QVBoxLayout *section = closeoutSection(column,
                                               NvGlyphId::Note,
                                               t::kHandoff,
                                               report.handoffNotes.size(),
                                               std::nullopt,
                                               content);
        QWidget *card = section->parentWidget();
        if (report.handoffNotes.isEmpty()) {
            section->addWidget(closeoutLabel(closeoutScreenText(t::kNoNotesToday),
                                             theme.bodyMedium,
                                             colors.deskTextMuted(),
                                             card));
        }
        for (const QString &note : report.handoffNotes) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(
                closeoutIcon(NvGlyphId::Circle, colors.deskTextMuted(), 8, card), 0, Qt::AlignTop);
            row->addWidget(closeoutLabel(note, theme.bodyMedium, colors.deskTextBody(), card), 1);
            section->addLayout(row);
        }
        // setParent() hides a widget, and rebuild() has hidden this one as well, so show() has to
        // follow or the editor would stay invisible in its new card.
        m_handoffEditor->setParent(card);
        section->addWidget(m_handoffEditor);
        m_handoffEditor->show();
    }
}

bool ShiftCloseoutScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Enter submits the multi-line field; Enter alone starts a new line.
    if (watched == m_handoffField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return is the main key and Enter the one on the keypad. Testing only the Ctrl flag, not
        // the exact set of modifiers, matters because keypad keys carry a modifier of their own.
        // Returning true keeps the key from the field, so no line break is added.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            addHandoffNote();
            return true;
        }
    }
    return DeskScreen::eventFilter(watched, event);
}

// The field is locked together with the button because a successful save clears it, and anything
// typed meanwhile would be lost. Both controls outlive a rebuild, so the state need not be set
// again when the report changes.
void ShiftCloseoutScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_handoffField->setEnabled(!busy);
    m_handoffButton->setEnabled(!busy);
}

// Only marks the report for reading again. The page itself changes when the listener set up in
// bind() hears of it, so nothing is drawn here.
void ShiftCloseoutScreen::refresh()
{
    container().invalidate(shiftCloseoutReportProvider);
}

void ShiftCloseoutScreen::addHandoffNote()
{
    const QString body = m_handoffField->toPlainText().trimmed();
    const ShiftCloseoutReport *report = m_view.report.value();
    // Ctrl+Enter and direct calls do not go through the button, so the checks are made here: blank
    // text, a note already on its way, or no report all end the call without a message.
    if (body.isEmpty() || m_busy || !report)
        return;
    setBusy(true);
    // Taken before the work starts and handed to confirm() on success. Read in the callback, it
    // would also cover toasts raised in the meantime.
    const int since = DeskToastController::lastId();
    run(
        navira::addHandoffNote(container().read(dayNotesRepositoryProvider), body, report->day),
        [this, since](const QString &) {
            // Clearing happens only on success and resets the counter through textChanged. After a
            // failure the text stays in the field, so the user can try again.
            m_handoffField->clear();
            refresh();
            DeskSaveToast::confirm(this, since, closeoutScreenText(t::kNoteAdded));
            setBusy(false);
        },
        [this](std::exception_ptr error) {
            DeskSaveToast::showFailure(this, error, closeoutScreenText(t::kNoteFailed));
            setBusy(false);
        });
}

// Stores the report as shown, without reading a newer one first. It does not set m_view.saved: the
// card for the latest save changes through the listener in bind().
void ShiftCloseoutScreen::save()
{
    const ShiftCloseoutReport *report = m_view.report.value();
    if (!report)
        return;
    run(
        saveShiftCloseout(container().read(shiftCloseoutRepositoryProvider), *report),
        [this](const SavedShiftCloseout &saved) {
            // A provisional save is still a success, but it is announced as a warning with its own
            // title so that it is not taken for a final one.
            if (saved.isProvisional) {
                DeskToast::notify(this,
                                  closeoutScreenText(t::kProvisional),
                                  closeoutScreenText(t::kSaved),
                                  DeskToastVariant::warning);
            } else {
                DeskToast::notify(
                    this, QString(), closeoutScreenText(t::kSaved), DeskToastVariant::success);
            }
        },
        [this](std::exception_ptr error) {
            DeskSaveToast::showFailure(this, error, closeoutScreenText(t::kSaveFailed));
        });
}

// Prints the report held in m_view, so paper and page show the same figures. The string the job
// returns is not used; the user gets a toast for success or for failure.
void ShiftCloseoutScreen::print()
{
    const ShiftCloseoutReport *report = m_view.report.value();
    if (!report)
        return;
    run(
        printShiftCloseout(container().read(privatePrintServiceProvider), *report),
        [this](const QString &) {
            DeskToast::notify(
                this, QString(), closeoutScreenText(t::kPrinted), DeskToastVariant::success);
        },
        [this](std::exception_ptr error) {
            DeskSaveToast::showFailure(this, error, closeoutScreenText(t::kPrintFailed));
        });
}

}  // namespace navira
