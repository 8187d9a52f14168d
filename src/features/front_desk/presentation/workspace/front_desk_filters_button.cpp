/*
 * Shows the front desk's filters as a button whose label counts the active ones, and opens a panel
 * to change them. The caller hands the filters, therapists and rooms to the button, and each
 * opened panel starts from copies of them. A control in the panel derives new filters from the
 * panel's current ones, redraws all its controls from the result and then reports it; the button
 * stores that and passes it to its own callback. The controls are always written from the stored
 * filters, and a flag held during that writing keeps the two lists from reporting it as a choice.
 */
#include "features/front_desk/presentation/workspace/front_desk_filters_button.h"

#include "core/domain/appointment_status_ui.h"
#include "core/domain/status_color_role.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/front_desk/front_desk_texts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace texts = front_desk_texts;

namespace {

// Ties a status code, as the filters store it, to the text on its chip. The code must be plain
// Latin-1, since it is read back with fromLatin1.
struct StatusChipText
{
    const char *code;
    QString label;
};

// The order here is shared: it places the chips in the grid, and it gives statusCodes() and
// m_statuses the same indexes. Each code must also be one that parseAppointmentStatus knows,
// because showFilters dereferences its result without a check.
const std::vector<StatusChipText> &statusChips()
{
    static const std::vector<StatusChipText> kChips{
        {"SCHEDULED", QStringLiteral("زمان\u200Cبندی شده")},
        {"CONFIRMED", QStringLiteral("تأیید شده")},
        {"COMPLETED", QStringLiteral("تکمیل شده")},
        {"NO_SHOW", QStringLiteral("عدم حضور")},
        {"CANCELLED_BY_PATIENT", QStringLiteral("لغو (مراجع)")},
        {"CANCELLED_BY_THERAPIST", QStringLiteral("لغو (درمانگر)")},
        {"CANCELLED_BY_CLINIC", QStringLiteral("لغو (کلینیک)")},
    };
    return kChips;
}

// The change that takes the therapist out of the filters, used when the entry with the empty id is
// picked; withTherapist handles the entries that carry a real id.
FrontDeskFilters::Change clearingTherapist()
{
    FrontDeskFilters::Change change;
    change.clearTherapist = true;
    return change;
}

FrontDeskFilters::Change clearingRoom()
{
    FrontDeskFilters::Change change;
    change.clearRoom = true;
    return change;
}

// The colours are written with their alpha (#AARRGGBB), because a chosen chip's border is
// translucent: an alpha of 0.35 becomes 59 in hex. The plain name() form would drop it and draw
// the border solid.
QString chipStyle(const QColor &ink, const QColor &fill, const QColor &border)
{
    return QStringLiteral(
               "QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:14px;"
               "padding:4px 10px;}")
        .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb));
}

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, deskStyleAt(AppTheme::current().labelLarge, 13), &DeskColors::deskTextLabel, parent);
}

}  // namespace

// With no active filter the label is the bare word; with three it is followed by a space and the
// Persian digit for 3 in brackets.
QString filtersButtonLabel(const FrontDeskFilters &filters)
{
    const int count = filters.activeCount();
    return count == 0 ? texts::kFilters
                      : texts::kFilters + QStringLiteral(" (") + PersianNumerals::toPersian(count)
                            + QStringLiteral(")");
}

const QStringList &FrontDeskFiltersPanel::statusCodes()
{
    // Built once from the chip table on the first call, so a position in this list is also the
    // chip's position in m_statuses.
    static const QStringList kCodes = [] {
        QStringList codes;
        for (const StatusChipText &chip : statusChips())
            codes << QString::fromLatin1(chip.code);
        return codes;
    }();
    return kCodes;
}

// Builds every control first, connects the signals next and calls showFilters last, when all the
// widgets it writes to exist. The panel works on its own copy of the filters; onChanged is the way
// its choices get out, and it may be empty.
FrontDeskFiltersPanel::FrontDeskFiltersPanel(
    state::ProviderContainer &container,
    FrontDeskFilters filters,
    std::vector<TherapistDemo> therapists,
    QStringList rooms,
    std::function<void(const FrontDeskFilters &)> onChanged,
    QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_filters(std::move(filters))
    , m_therapists(std::move(therapists))
    , m_rooms(std::move(rooms))
    , m_onChanged(std::move(onChanged))
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    setAccessibleName(texts::kFilters);
    setFixedWidth(320);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(deskPlainLabel(
        texts::kFilters, deskStyleAt(theme.titleMedium, 15), &DeskColors::deskTextStrong, this));
    header->addStretch(1);
    m_clearAll = deskButton(texts::kClearAll, DeskButtonKind::text, this);
    header->addWidget(m_clearAll);
    column->addLayout(header);

    column->addWidget(sectionLabel(texts::kFilterTherapist, this));
    m_therapist = new QComboBox(this);
    m_therapist->setAccessibleName(texts::kFilterTherapist);
    // The entry for all therapists must stay first and carry an empty id: showFilters falls back
    // to index 0, and the change handler reads an empty id as no therapist filter. The room list
    // follows the same rule.
    m_therapist->addItem(texts::kAllTherapists, QString());
    for (const TherapistDemo &therapist : m_therapists)
        m_therapist->addItem(therapist.name, therapist.id);
    column->addWidget(m_therapist);

    column->addWidget(sectionLabel(texts::kFilterRoom, this));
    m_room = new QComboBox(this);
    m_room->setAccessibleName(texts::kFilterRoom);
    m_room->addItem(texts::kAllRooms, QString());
    for (const QString &room : m_rooms)
        m_room->addItem(room, room);
    column->addWidget(m_room);

    column->addWidget(sectionLabel(texts::kFilterStatus, this));
    auto *chips = new QGridLayout;
    chips->setSpacing(6);
    int index = 0;
    for (const StatusChipText &chip : statusChips()) {
        auto *button = new QPushButton(chip.label, this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(chip.label);
        // Fills two columns row by row: the fourth chip, index 3, lands in row 1, column 1, and
        // the seventh stands alone in row 3.
        chips->addWidget(button, index / 2, index % 2);
        const QString code = QString::fromLatin1(chip.code);
        // Listens to clicked, which setChecked does not emit, so showFilters can set the chips
        // without setting off another change.
        connect(button, &QAbstractButton::clicked, this, [this, code] {
            change(m_filters.toggleStatus(code));
        });
        m_statuses.push_back(button);
        ++index;
    }
    column->addLayout(chips);

    column->addWidget(sectionLabel(texts::kFilterAge, this));
    auto *ages = new QHBoxLayout;
    ages->setSpacing(0);
    const auto segment = [&](const QString &label) {
        auto *button = new QPushButton(label, this);
        button->setCheckable(true);
        button->setAccessibleName(label);
        ages->addWidget(button, 1);
        return button;
    };
    m_ageAll = segment(texts::kAgeAll);
    m_ageAdult = segment(texts::kAgeAdult);
    m_ageChild = segment(texts::kAgeChild);
    column->addLayout(ages);

    connect(m_clearAll, &QAbstractButton::clicked, this, [this] { change(FrontDeskFilters{}); });
    // Connected only after the entries are in, since adding the first entry to an empty combo box
    // moves its current index to 0 and emits this signal.
    connect(m_therapist, &QComboBox::currentIndexChanged, this, [this](int i) {
        // showFilters is moving the index itself; going on would report a change nobody made and
        // enter showFilters again.
        if (m_showing)
            return;
        const QString id = m_therapist->itemData(i).toString();
        change(id.isEmpty() ? m_filters.copyWith(clearingTherapist())
                            : m_filters.withTherapist(id));
    });
    connect(m_room, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_showing)
            return;
        const QString room = m_room->itemData(i).toString();
        change(room.isEmpty() ? m_filters.copyWith(clearingRoom()) : m_filters.withRoom(room));
    });
    // The segments form no exclusive group, so a click on the chosen one first unchecks it. The
    // change that follows runs showFilters, which checks it again, and so exactly one segment is
    // left checked.
    connect(m_ageAll, &QAbstractButton::clicked, this, [this] {
        change(m_filters.withMinor(std::nullopt));
    });
    connect(m_ageAdult, &QAbstractButton::clicked, this, [this] {
        change(m_filters.withMinor(false));
    });
    connect(
        m_ageChild, &QAbstractButton::clicked, this, [this] { change(m_filters.withMinor(true)); });
    showFilters();
    // The chips and segments were coloured for the theme the panel opened in.
    deskFollowTheme(this, [this] { showFilters(); });
}

// Finds the chip by its code's position, so COMPLETED gives index 2; a code outside the table
// gives null.
QAbstractButton *FrontDeskFiltersPanel::statusChip(const QString &code) const
{
    const qsizetype at = statusCodes().indexOf(code);
    return at < 0 ? nullptr : m_statuses[std::size_t(at)];
}

// No value means all ages, true the children's segment and false the adults' one.
QAbstractButton *FrontDeskFiltersPanel::ageSegment(std::optional<bool> minor) const
{
    return !minor ? m_ageAll : (*minor ? m_ageChild : m_ageAdult);
}

// The one path for every choice in the panel. The filters are stored and the controls redrawn
// before the callback runs, so the callback finds the panel already showing what it is told.
void FrontDeskFiltersPanel::change(const FrontDeskFilters &next)
{
    m_filters = next;
    showFilters();
    if (m_onChanged)
        m_onChanged(m_filters);
}

// Writes all controls from m_filters, whatever they showed before, and can be run at any time, as
// it is after each change and when the theme changes. The colours are read anew on each run,
// because the style sheets hold fixed colour values.
void FrontDeskFiltersPanel::showFilters()
{
    // Must stay set until both combo boxes have their index, and be cleared on the way out: left
    // set, it would make the lists ignore the person's choices. An early return added below would
    // have to clear it too.
    m_showing = true;
    const DeskColors colors(this);
    const bool dark = colors.isDarkMode();
    m_clearAll->setVisible(m_filters.hasAny());
    // findData gives -1 for an id that is not among the entries; the clamp then shows the first
    // entry, while m_filters keeps the id.
    const int therapist = m_filters.therapistId ? m_therapist->findData(*m_filters.therapistId) : 0;
    m_therapist->setCurrentIndex(std::max(0, therapist));
    const int room = m_filters.roomLabel ? m_room->findData(*m_filters.roomLabel) : 0;
    m_room->setCurrentIndex(std::max(0, room));
    for (std::size_t i = 0; i < m_statuses.size(); ++i) {
        const QString code = statusCodes().at(qsizetype(i));
        const bool chosen = m_filters.statuses.contains(code);
        m_statuses[i]->setChecked(chosen);
        if (chosen) {
            const StatusTone tone = toneOf(*parseAppointmentStatus(code), dark);
            QColor border = QColor::fromRgba(tone.foreground);
            border.setAlphaF(0.35f);
            m_statuses[i]->setStyleSheet(chipStyle(
                QColor::fromRgba(tone.foreground), QColor::fromRgba(tone.background), border));
        } else {
            m_statuses[i]->setStyleSheet(
                chipStyle(colors.deskTextBody(), colors.deskSurface(), colors.deskBorder()));
        }
    }
    // Asks whether an age choice exists, not whether it is false. The two comparisons below are
    // both false when there is none, so the three lines check one segment for each of the three
    // states.
    m_ageAll->setChecked(!m_filters.minor);
    m_ageAdult->setChecked(m_filters.minor == false);
    m_ageChild->setChecked(m_filters.minor == true);
    // The chosen segment is filled (the accent, or the info role for children); the others are
    // plain. The first and last keep the rounded outer corners of the joined row.
    const StatusTone info = statusToneFor(StatusColorRole::info, dark);
    QAbstractButton *const ages[] = {m_ageAll, m_ageAdult, m_ageChild};
    for (int i = 0; i < 3; ++i) {
        QAbstractButton *button = ages[i];
        const bool chosen = button->isChecked();
        const QColor fill = !chosen  ? colors.deskSurface()
                            : i == 2 ? QColor::fromRgba(info.background)
                                     : colors.deskAccent();
        const QColor ink = !chosen  ? colors.deskTextBody()
                           : i == 2 ? QColor::fromRgba(info.foreground)
                                    : QColor(Qt::white);
        const QColor border = !chosen  ? colors.deskBorder()
                              : i == 2 ? QColor::fromRgba(info.foreground)
                                       : colors.deskAccent();
        // Right to left: the first segment stands at the right.
        const QString corners = i == 0 ? QStringLiteral(
                                    "border-top-right-radius:8px;"
                                    "border-bottom-right-radius:8px;")
                                : i == 2 ? QStringLiteral(
                                      "border-top-left-radius:8px;"
                                      "border-bottom-left-radius:8px;")
                                         : QString();
        button->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;%4"
                           "padding:5px 10px;font-weight:%5;}")
                .arg(ink.name(QColor::HexArgb),
                     fill.name(QColor::HexArgb),
                     border.name(QColor::HexArgb),
                     corners,
                     chosen ? QStringLiteral("600") : QStringLiteral("400")));
    }
    m_showing = false;
}

FrontDeskFiltersButton::FrontDeskFiltersButton(state::ProviderContainer &container, QWidget *parent)
    : QAbstractButton(parent), m_container(container)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(filtersButtonLabel(m_filters));
    setAccessibleName(text());
    connect(this, &QAbstractButton::clicked, this, [this] { openPanel(); });
}

// Keeps copies for the next panel and rebuilds the label. A panel that is already open has its own
// copies and is not touched. The layout is told as well, because the full width follows the length
// of the label.
void FrontDeskFiltersButton::render(const FrontDeskFilters &filters,
                                    const std::vector<TherapistDemo> &therapists,
                                    const QStringList &rooms)
{
    m_filters = filters;
    m_therapists = therapists;
    m_rooms = rooms;
    setText(filtersButtonLabel(filters));
    setAccessibleName(text());
    // The compact button paints only its glyph, so the tooltip carries the label; at full width
    // the label is painted and the tooltip is cleared.
    setToolTip(m_compact ? deskPlainToolTip(text()) : QString());
    updateGeometry();
    update();
}

void FrontDeskFiltersButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    setToolTip(m_compact ? deskPlainToolTip(text()) : QString());
    updateGeometry();
    update();
}

int FrontDeskFiltersButton::fullWidth() const
{
    // The 48 px leave the text 4 px more than its measured width, as paintEvent gives it the
    // button's width less 44. A 60 px label makes a button 108 px wide, with the text in 10 to 74
    // and the glyph in 80 to 96. Change these numbers together.
    return fontMetrics().horizontalAdvance(text()) + 48;
}

// Opens a new panel on copies of the present filters and lists. The panel's callback captures this
// button, so the button must still exist whenever the panel reports a change.
FrontDeskFiltersPanel *FrontDeskFiltersButton::openPanel()
{
    auto *panel = new FrontDeskFiltersPanel(
        m_container, m_filters, m_therapists, m_rooms, [this](const FrontDeskFilters &next) {
            // Stored before the callback runs, so a panel opened before the next render starts
            // from the latest choice. The label is rebuilt only in render, which the owner is left
            // to call with the new filters.
            m_filters = next;
            if (onChanged)
                onChanged(next);
        });
    // The colour is black at 31 of 255, about 12 % opacity.
    panel->openDialog(this, QColor(0, 0, 0, 31));
    return panel;
}

QSize FrontDeskFiltersButton::sizeHint() const
{
    return {m_compact ? kCompactWidth : fullWidth(), 36};
}

void FrontDeskFiltersButton::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const bool any = m_filters.hasAny();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the centre of the 1 px outline in the middle of a pixel
    // row, so antialiasing does not smear it over two.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(any ? colors.deskAccent() : colors.deskBorderStrong(), 1));
    p.setBrush(any ? colors.deskAccentBg() : colors.deskSurface());
    p.drawRoundedRect(area, 8, 8);
    const QColor ink = any ? colors.deskAccent() : colors.deskTextBody();
    // Compact, the 16 px glyph is centred; otherwise it starts 28 px from the right edge, which
    // leaves 12 px beyond it and 6 px between it and the right-aligned text.
    const double glyphLeft = m_compact ? (width() - 16) / 2.0 : width() - 28;
    nvPaintGlyph(
        p, QRectF(glyphLeft, (height() - 16) / 2.0, 16, 16), nvGlyph(NvGlyphId::Preferences), ink);
    p.setPen(ink);
    if (!m_compact)
        p.drawText(QRect(10, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignRight, text());
    if (hasFocus())
        deskPaintFocusRing(p, area, 8);
}

}  // namespace navira
