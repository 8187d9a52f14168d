/*
 * Draws the series and family parts of the booking form from values handed to render(), and
 * reports clicks and choices through the callbacks in Steps without changing those values itself.
 * The form is expected to update its own state on a step and call render() again, which compares
 * the new values with the last ones and rebuilds just the chips, rows or preview panel that
 * differ. Widgets that are replaced are hidden at once and deleted later, because a rebuild can
 * start from a click inside them. The preview panel is filled once from its preview and replaced
 * as a whole when another arrives.
 */
#include "features/schedule/presentation/booking_series_sections.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/schedule/presentation/booking_choice.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/schedule_texts.h"
#include "features/schedule/series_texts.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kSkipChipsPerRow = 4;
// The count list runs from the least to the most, both included, so it has 51 entries and entry 0
// stands for 2. Index and count differ, which is why the count travels as item data.
constexpr int kLeastCount = 2;
constexpr int kMostCount = 52;

QLabel *sectionLabel(const QString &text,
                     const DeskTextStyle &style,
                     DeskTone tone,
                     QWidget *parent)
{
    QLabel *label = deskPlainLabel(text, style, tone, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *mutedLabel(const QString &text, QWidget *parent)
{
    QLabel *label = bookingMutedLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Reads the labels themselves, so the result is what is on screen, in the order the labels were
// made.
QStringList textsOf(const std::vector<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *label : labels)
        out << label->text();
    return out;
}

// Takes every item out of the layout; its widgets go once their events are done.
void emptyLayout(QLayout *layout)
{
    // takeAt(0) moves the remaining items up, so the loop takes the first one until the layout
    // returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater() leaves the widget a visible child of its parent until control is back
            // in the event loop. Without hide() the old chip or row would show beside its
            // replacement for that time.
            widget->hide();
            // A remove button's click can lead through its step straight back into render() and so
            // to here. Deleting at once would destroy the button while it is still sending that
            // click.
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it frees the layout's wrapper, not
        // the widget inside.
        delete item;
    }
}

// The start's Jalali date and time in the clinic zone between left-to-right isolates; the date
// alone when asked.
QString occurrenceWhen(const SeriesOccurrence &occurrence, bool dateOnly)
{
    QString text = QString(QChar(0x2066)) + PersianDateTime::jalaliDate(occurrence.startAt);
    if (!dateOnly)
        text += QStringLiteral(" - ") + PersianDateTime::timeHm(occurrence.startAt);
    return text + QChar(0x2069);
}

}  // namespace

SeriesOccurrenceLines::Line seriesOccurrenceLine(const SeriesOccurrence &occurrence)
{
    if (occurrence.isBookable())
        return {PersianNumerals::toPersian(occurrence.index) + QStringLiteral(". ")
                    + occurrenceWhen(occurrence, false),
                true};
    // This status alone drops the time; the others that are not bookable keep date and time in
    // front of their label.
    const bool dateOnly = occurrence.status == QLatin1String("NONEXISTENT_TIME");
    return {QStringLiteral("— ") + occurrenceWhen(occurrence, dateOnly) + l10n_texts::kJoin
                + seriesOccurrenceLabel(occurrence.status),
            false};
}

// ---- Occurrence lines ---------------------------------------------------------------------

SeriesOccurrenceLines::SeriesOccurrenceLines(std::vector<Line> lines, QWidget *parent)
    : QWidget(parent), m_lines(std::move(lines))
{
    // With a fixed vertical policy the layout gives the widget exactly the height of sizeHint(),
    // which has room for the lines and no more.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const DeskTextStyle style = deskStyleAt(AppTheme::current().bodySmall, 12);
    // The font is set on the widget and not just on the painter, so that fontMetrics() gives
    // sizeHint() and paintEvent() the same line height.
    setFont(style.font());
    QStringList accessible;
    for (const Line &line : m_lines)
        accessible << line.text;
    // Painted text has no child labels a screen reader could find, so the lines are also given as
    // the description, one per row.
    setAccessibleDescription(accessible.join(QLatin1Char('\n')));
}

QSize SeriesOccurrenceLines::sizeHint() const
{
    // The 4 px are the air of each line: 12 lines at a line spacing of 16 ask for 12 * (16 + 4) =
    // 240 px of height. The width is a mere preference that the layout may stretch or shrink.
    return {240, int(m_lines.size()) * (fontMetrics().lineSpacing() + 4)};
}

void SeriesOccurrenceLines::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    const DeskColors colors(this);
    // Must stay the same sum as in sizeHint(). A larger step here would push the last lines out of
    // the widget, a smaller one would leave a gap below them.
    const int step = fontMetrics().lineSpacing() + 4;
    int y = 0;
    for (const Line &line : m_lines) {
        painter.setPen(line.bookable ? colors.deskTextBody() : colors.deskTextMuted());
        // The side is chosen here from the widget's layout direction, and AlignAbsolute keeps Qt
        // from mirroring it a second time for right-to-left text.
        painter.drawText(
            QRect(0, y, width(), step),
            int(Qt::AlignVCenter) | int(Qt::AlignAbsolute)
                | (layoutDirection() == Qt::RightToLeft ? int(Qt::AlignRight) : int(Qt::AlignLeft)),
            line.text);
        y += step;
    }
}

// ---- Preview panel ------------------------------------------------------------------------

SeriesPreviewPanel::SeriesPreviewPanel(const AppointmentSeriesPreview &preview, QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    // The stylesheet selects by this name, so the border and background stay on the frame and do
    // not spread to the labels inside it.
    frame->setObjectName(QStringLiteral("seriesPreviewFrame"));
    const auto styleFrame = [frame] {
        const DeskColors colors(frame);
        frame->setStyleSheet(
            QStringLiteral("#seriesPreviewFrame { background: %1; border: 1px solid %2; "
                           "border-radius: 10px; }")
                .arg(colors.deskAccentBg().name(QColor::HexArgb),
                     colors.deskAccentBorder().name(QColor::HexArgb)));
    };
    // Styled once by hand for the first showing; the same lambda then serves theme changes.
    styleFrame();
    deskFollowTheme(frame, styleFrame);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    // The number is the preview's own bookableCount; it is not counted from the occurrence lines
    // below.
    m_count = sectionLabel(
        PersianNumerals::toPersian(preview.bookableCount) + series_texts::kBookableSuffix,
        deskStyleAt(theme.bodyMedium, 13, 700),
        &DeskColors::deskTextStrong,
        frame);
    column->addWidget(m_count);
    // Without a reached horizon no label is made and horizonLine() returns null, so callers must
    // check it.
    if (preview.horizonReached) {
        m_horizon = sectionLabel(
            series_texts::kHorizonReached, theme.bodySmall, &DeskColors::deskTextBody, frame);
        column->addWidget(m_horizon);
    }
    for (const SeriesSoftConflict &conflict : preview.softConflicts) {
        QLabel *line = sectionLabel(
            QStringLiteral("⚠ ") + conflict.label(), theme.bodySmall, &DeskColors::deskWarn, frame);
        m_conflicts.push_back(line);
        column->addWidget(line);
    }
    column->addSpacing(4);
    std::vector<SeriesOccurrenceLines::Line> lines;
    // Occurrences that cannot be booked are listed too, in their place in the order, so the user
    // sees which dates fall out and why.
    for (const SeriesOccurrence &occurrence : preview.occurrences)
        lines.push_back(seriesOccurrenceLine(occurrence));
    m_occurrences = new SeriesOccurrenceLines(std::move(lines), frame);
    column->addWidget(m_occurrences);
}

QStringList SeriesPreviewPanel::conflictLines() const
{
    return textsOf(m_conflicts);
}

// ---- Series section -----------------------------------------------------------------------

BookingSeriesSection::BookingSeriesSection(Steps steps, QWidget *parent)
    : QWidget(parent), m_steps(std::move(steps))
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // 1. Count and interval.
    auto *fields = new QHBoxLayout;
    fields->setSpacing(12);
    auto *countBox = new QVBoxLayout;
    countBox->setSpacing(4);
    countBox->addWidget(mutedLabel(series_texts::kSessionCount, this));
    m_count = new QComboBox(this);
    m_count->setAccessibleName(series_texts::kSessionCount);
    for (int count = kLeastCount; count <= kMostCount; ++count)
        m_count->addItem(PersianNumerals::toPersian(count), count);
    // activated comes from a choice by the user and not from setCurrentIndex(), so what render()
    // selects is never reported back as a step. The same holds for the interval.
    connect(m_count, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_count->itemData(index);
        // A step may be left unset, and calling an empty std::function throws, hence the test
        // before each call. The fallback of 12 matches the default count in BookingSeriesView.
        if (m_steps.countChosen)
            m_steps.countChosen(value.isValid() ? value.toInt() : 12);
    });
    countBox->addWidget(m_count);
    fields->addLayout(countBox, 1);
    auto *intervalBox = new QVBoxLayout;
    intervalBox->setSpacing(4);
    intervalBox->addWidget(mutedLabel(series_texts::kInterval, this));
    m_interval = new QComboBox(this);
    m_interval->setAccessibleName(series_texts::kInterval);
    m_interval->addItem(series_texts::kWeekly, 1);
    m_interval->addItem(series_texts::kFortnightly, 2);
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_interval->itemData(index);
        if (m_steps.intervalChosen)
            m_steps.intervalChosen(value.isValid() ? value.toInt() : 1);
    });
    intervalBox->addWidget(m_interval);
    fields->addLayout(intervalBox, 1);
    column->addLayout(fields);

    // 2 and 3. The dates left out, and the button that adds one.
    column->addWidget(mutedLabel(series_texts::kSkipDatesLabel, this));
    m_chips = new QWidget(this);
    // Made with the widget as parent, the grid installs itself as its layout; render() fetches it
    // back through layout() with a cast, so the type here and there must agree.
    new QGridLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    auto *add = new DeskGlyphButton(NvGlyphId::Calendar, series_texts::kAddDate, 16, this);
    add->setTone(&DeskColors::deskAccent);
    add->setAccessibleName(series_texts::kAddDate);
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (m_steps.addSkipDate)
            m_steps.addSkipDate();
    });
    m_addDate = add;
    column->addWidget(hostedGlyphButton(add), 0, Qt::AlignLeading);

    // 4. The hint.
    column->addWidget(sectionLabel(series_texts::kSkipHint,
                                   deskStyleAt(theme.labelMedium, 12),
                                   &DeskColors::deskTextMuted,
                                   this));

    // 5. The preview button, with its ring while a preview runs.
    auto *previewRow = new QHBoxLayout;
    previewRow->setSpacing(8);
    auto *preview = new DeskGlyphButton(NvGlyphId::View, series_texts::kPreview, 16, this);
    preview->setTone(&DeskColors::deskAccent);
    preview->setAccessibleName(series_texts::kPreview);
    connect(preview, &QAbstractButton::clicked, this, [this] {
        // The button's enabled state carries the rule set in render(): a preview is allowed and
        // none is running. It is tested again here before the step is reported.
        if (m_steps.preview && m_preview->isEnabled())
            m_steps.preview();
    });
    m_preview = preview;
    previewRow->addWidget(hostedGlyphButton(preview));
    m_previewRing = new DeskProgressRing(16, 2, this);
    m_previewRing->hide();
    previewRow->addWidget(m_previewRing);
    previewRow->addStretch(1);
    column->addLayout(previewRow);

    // 6. The error.
    m_error = sectionLabel(QString(), theme.bodySmall, &DeskColors::deskDanger, this);
    m_error->hide();
    column->addWidget(m_error);

    // 7. The preview.
    m_panelBox = new QVBoxLayout;
    m_panelBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_panelBox);
    // Comes last because render() touches the widgets made above. Nothing has been rendered yet,
    // so this first call fills every part from the default view: 12 sessions, weekly, no dates, no
    // preview.
    render(m_view);
}

void BookingSeriesSection::render(const BookingSeriesView &view)
{
    // An equal view changes nothing on screen and is dropped. The flag lets the first call
    // through, although the view it gets equals m_view.
    if (m_rendered && view == m_view)
        return;
    // Both comparisons need the previous view, so they have to be made before m_view is
    // overwritten.
    const bool datesChanged = !m_rendered || view.skipDates != m_view.skipDates;
    const bool previewChanged = !m_rendered || view.preview != m_view.preview;
    m_rendered = true;
    m_view = view;
    {
        // These values come from the form, so setting them should not send change signals out of
        // the fields.
        const QSignalBlocker countBlocker(m_count);
        // findData() gives -1 for a count that is not in the list, and max() turns that into the
        // first entry. A count of 12 is found at index 10, since the list starts at 2.
        m_count->setCurrentIndex(std::max(0, m_count->findData(view.count)));
        const QSignalBlocker intervalBlocker(m_interval);
        m_interval->setCurrentIndex(std::max(0, m_interval->findData(view.intervalWeeks)));
    }
    // Chips are rebuilt for changed dates only; when just the running flag or the error changes,
    // the buttons stay and with them the keyboard focus.
    if (datesChanged) {
        auto *grid = static_cast<QGridLayout *>(m_chips->layout());
        emptyLayout(grid);
        // The accessors hand these pointers out, so they are cleared together with the chips they
        // belong to and filled again in list order.
        m_removers.clear();
        m_chipTexts.clear();
        const AppThemeData &theme = AppTheme::current();
        int index = 0;
        for (const QDate &date : view.skipDates) {
            auto *chip = new QFrame(m_chips);
            chip->setObjectName(QStringLiteral("seriesSkipChip"));
            const auto styleChip = [chip] {
                const DeskColors colors(chip);
                chip->setStyleSheet(QStringLiteral("#seriesSkipChip { background: %1; border: 1px "
                                                   "solid %2; border-radius: 14px; }")
                                        .arg(colors.deskSurfaceSubtle().name(QColor::HexArgb),
                                             colors.deskBorder().name(QColor::HexArgb)));
            };
            styleChip();
            deskFollowTheme(chip, styleChip);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(10, 2, 4, 2);
            row->setSpacing(4);
            QLabel *text = deskPlainLabel(PersianDateTime::jalaliDate(date),
                                          theme.bodySmall,
                                          &DeskColors::deskTextBody,
                                          chip);
            row->addWidget(text);
            auto *remove = new DeskGlyphButton(NvGlyphId::Close, QString(), 14, chip);
            remove->setTone(&DeskColors::deskTextSubtle);
            remove->setToolTip(series_texts::kRemoveSkipDate);
            remove->setAccessibleName(series_texts::kRemoveSkipDate);
            // The date is captured by value, because the loop's reference points into a list that
            // may be replaced before the click.
            connect(remove, &QAbstractButton::clicked, this, [this, date] {
                if (m_steps.skipDateRemoved)
                    m_steps.skipDateRemoved(date);
            });
            row->addWidget(remove);
            m_removers.push_back(remove);
            m_chipTexts.push_back(text);
            // Chips fill the grid row by row: the sixth has index 5 and goes to row 5 / 4 = 1,
            // column 5 % 4 = 1.
            grid->addWidget(chip, index / kSkipChipsPerRow, index % kSkipChipsPerRow);
            ++index;
        }
        // Hidden when empty, so that the column spends no spacing on a box without chips.
        m_chips->setVisible(!view.skipDates.empty());
    }
    m_preview->setEnabled(view.mayPreview && !view.running);
    m_previewRing->setVisible(view.running);
    m_error->setVisible(view.error.has_value());
    m_error->setText(view.error.value_or(QString()));
    // The panel cannot be updated in place. A changed preview replaces it, a preview that is gone
    // leaves m_panel null, and an unchanged one keeps its panel.
    if (previewChanged) {
        if (m_panel) {
            m_panel->hide();
            m_panel->deleteLater();
            m_panel = nullptr;
        }
        if (view.preview) {
            m_panel = new SeriesPreviewPanel(*view.preview, this);
            m_panelBox->addWidget(m_panel);
        }
    }
}

QStringList BookingSeriesSection::skipDateChipTexts() const
{
    return textsOf(m_chipTexts);
}

// ---- Family section -----------------------------------------------------------------------

BookingFamilySection::BookingFamilySection(state::ProviderContainer &container,
                                           Steps steps,
                                           QWidget *parent)
    : QWidget(parent), m_steps(std::move(steps))
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(mutedLabel(series_texts::kOtherMembers, this));
    m_picker = new PatientPicker(
        container, std::nullopt, [this](const std::optional<PatientOption> &chosen) {
            // The picker never shows a choice: it empties again for the next relative.
            m_picker->setSelected(std::nullopt);
            m_picker->queryField()->clear();
            // An empty choice still clears the picker but is not reported. Whether the person
            // joins the list is up to the form, which shows it by calling render().
            if (chosen && m_steps.memberChosen)
                m_steps.memberChosen(*chosen);
        });
    m_picker->setParent(this);
    m_picker->setRegistrationSubtitle(schedule_texts::kRegisterThenBook);
    column->addWidget(m_picker);
    m_rows = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    column->addWidget(m_rows);
    column->addWidget(sectionLabel(series_texts::kFamilyHint,
                                   deskStyleAt(theme.labelMedium, 12),
                                   &DeskColors::deskTextMuted,
                                   this));
    // The first call with an empty list hides the row box from the start.
    render({});
}

void BookingFamilySection::render(const std::vector<PatientOption> &members)
{
    // The same members in the same order need no rebuild; the flag lets the constructor's empty
    // list through once.
    if (m_rendered && members == m_members)
        return;
    // False on the first call, which leaves the picker alone. Going from 2 members to 3, or back,
    // counts as a change; swapping one member for another does not.
    const bool countChanged = m_rendered && members.size() != m_members.size();
    m_rendered = true;
    m_members = members;
    auto *rows = static_cast<QVBoxLayout *>(m_rows->layout());
    emptyLayout(rows);
    m_removers.clear();
    const AppThemeData &theme = AppTheme::current();
    for (const PatientOption &member : members) {
        auto *row = new QWidget(m_rows);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->setSpacing(8);
        auto *link = new NvIcon(NvGlyphId::Link, row);
        link->setIconSize(16);
        deskSetIconTone(link, &DeskColors::deskAccent);
        line->addWidget(link);
        line->addWidget(
            deskPlainLabel(member.displayName, theme.bodyMedium, &DeskColors::deskTextBody, row),
            1);
        auto *remove = new DeskGlyphButton(NvGlyphId::Close, QString(), 14, row);
        remove->setTone(&DeskColors::deskTextSubtle);
        remove->setToolTip(series_texts::kRemoveMember);
        remove->setAccessibleName(series_texts::kRemoveMember);
        // The id is copied into the lambda, since member refers to an element of the caller's
        // list, which may not outlive this call.
        connect(remove, &QAbstractButton::clicked, this, [this, id = member.id] {
            if (m_steps.memberRemoved)
                m_steps.memberRemoved(id);
        });
        line->addWidget(remove);
        m_removers.push_back(remove);
        rows->addWidget(row);
    }
    m_rows->setVisible(!members.empty());
    if (countChanged) {
        // The list has grown or shrunk, so the picker is emptied and ready to search for the next
        // person.
        m_picker->setSelected(std::nullopt);
        m_picker->queryField()->clear();
    }
}

}  // namespace navira
