/*
 * Dialog that moves a group of appointments by one number of minutes, in three steps: setup,
 * preview and done. The choices live in members of the dialog, and buildStep() throws away the old
 * frame and draws the current step from them. On setup, each change that affects the choice ends
 * in refreshSetup(), which works out the candidates and the selection again. runPreview() and
 * commit() are coroutines that may outlive the dialog, so they check a QPointer after waiting. A
 * commit sends the appointments of the stored preview, so a preview has to come first.
 */
#include "features/schedule/presentation/bulk_shift_dialog.h"

#include "core/db/local_database_providers.h"
#include "core/errors/desk_error_message.h"
#include "core/forms/desk_form_field.h"
#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/schedule/bulk_shift_texts.h"
#include "features/schedule/data/bulk_shift_api.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "foundation/state/provider_container.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace navira {

namespace {

namespace tx = bulk_shift_texts;

// The order matters: refreshSetup() pairs each preset with the chip at the same index in m_chips,
// and the custom chip comes after them.
constexpr int kPresets[] = {15, 30, 60};
constexpr int kCandidateBoxHeight = 200;
constexpr int kPreviewTableHeight = 280;
const QColor kHardRed{0xBF, 0x36, 0x36};
const QColor kOverrideAmber{0xA3, 0x5F, 0x1B};
const QString kManagePermission = QStringLiteral("appointment.manage");

// Unscoped, so that a value converts to the plain int that notice() takes. There info has no case
// of its own and falls to the default branch.
enum NoticeTone { info, warning, danger, success };

// The zone decides the time shown: the same instant reads differently in another zone, so callers
// pass the zone of the dialog's inputs.
QString clockText(Instant instant, const QString &zone)
{
    return PersianNumerals::toPersian(zonedWallParts(instant, zone).time);
}

// An appointment without a readable start still gets a row, with a dash where the time would be.
QString startText(const AppointmentDemo &appointment, const QString &zone)
{
    const std::optional<QString> hm = appointment.clinicStartHm(zone);
    return hm ? PersianNumerals::toPersian(*hm) : QStringLiteral("—");
}

// A preview time, "—" for the epoch the lenient reading gives a missing one.
QString previewTimeText(Instant instant, const QString &zone)
{
    return instant == Instant::fromUnixSeconds(0) ? QStringLiteral("—") : clockText(instant, zone);
}

// Both roles are set because labels draw with WindowText and input-like widgets with Text. The
// change is made on a copy of the widget's own palette, so its other colours stay as they were.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Names and labels from the server are text, never markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Wrapping lets a long sentence grow downwards instead of forcing the dialog wider.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A switch with its caption (and a line under it when given), the whole row toggling it.
QWidget *switchRow(DeskSwitch *toggle, const QString &caption, const QString &line, QWidget *parent)
{
    // The caption column takes the stretch, so the switch stays at the far edge of the row. The
    // switch arrives without a parent and is owned by the row from here on, and it takes the
    // caption as its accessible name because the visible caption is a separate label.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(caption, row));
    if (!line.isEmpty()) {
        auto *under = wrappedLabel(line, row);
        setTextColor(under, DeskColors(row).deskTextMuted());
        texts->addWidget(under);
    }
    layout->addLayout(texts, 1);
    toggle->setParent(row);
    toggle->setAccessibleName(caption);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

// The inputs are moved into m_inputs first, and the therapist filter is then copied from the
// member, so m_inputs has to be declared before m_therapistFilter. The custom minutes and the
// reason are made once here and not in a step, which is how their text survives going to the
// preview and back.
BulkShiftDialog::BulkShiftDialog(state::ProviderContainer &container,
                                 BulkShiftDialogInputs inputs,
                                 QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_inputs(std::move(inputs))
    , m_timePicker(openBookingTimeDialog)
    , m_therapistFilter(m_inputs.therapistFilter)
{
    setLayoutDirection(Qt::RightToLeft);
    m_frame = new QVBoxLayout(this);
    m_frame->setContentsMargins(0, 0, 0, 0);

    m_custom = new QLineEdit(this);
    m_custom->setObjectName(QStringLiteral("bulkShiftCustomMinutes"));
    m_custom->setAccessibleName(tx::kCustom);
    // An optional leading minus and digits of any set, shown in Persian.
    m_custom->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^-?[0-9\u06F0-\u06F9\u0660-\u0669]*$")), m_custom));
    deskNumberInput(m_custom, false);
    apptInputDecoration(m_custom, tx::kCustomHint);
    // The Preview button depends on this text, so each edit checks it again. On the other steps
    // refreshSetup() returns at once.
    connect(m_custom, &QLineEdit::textChanged, this, [this] { refreshSetup(); });

    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("bulkShiftReason"));
    m_reason->setAccessibleName(tx::kReason);
    apptInputDecoration(m_reason, tx::kReasonHint);
    connect(m_reason, &QLineEdit::textChanged, this, [this] { refreshSetup(); });

    buildStep();
    // Each step took the colours of the theme it was built in: a live switch builds it again.
    deskFollowTheme(this, [this] { buildStep(); });
}

BulkShiftDialog::~BulkShiftDialog() = default;

// The current step's frame sets the size. The fallback covers a call before the first frame
// exists.
QSize BulkShiftDialog::sizeHint() const
{
    return m_shell ? m_shell->sizeHint() : QWidget::sizeHint();
}

// Replaces the picker set in the constructor. The new one must accept the anchor widget, the time
// to start from and a callback for the chosen time.
void BulkShiftDialog::setTimePicker(TimePicker picker)
{
    m_timePicker = std::move(picker);
}

// The signed number of minutes, or none when there is no usable one. A preset is returned as it
// stands. Custom text is trimmed and turned to Latin digits first, so "-۱۵" gives -15, while an
// empty field, a lone minus, a number too large for int and 0 all give none. A shift of zero would
// move nothing, so it counts as missing.
std::optional<int> BulkShiftDialog::shift() const
{
    if (!m_customMode)
        return m_preset;
    bool ok = false;
    const int minutes = PersianNumerals::toLatin(m_custom->text().trimmed()).toInt(&ok);
    if (!ok || minutes == 0)
        return std::nullopt;
    return minutes;
}

// Turns the picked wall-clock time into an instant. The dialog holds no date of its own, so the
// day comes from the earliest start among all appointments handed in, whatever the therapist
// filter. With a first start at 09:00 and a picked time of 14:30, the result is 14:30 on that same
// day in the zone. It is none when no time was picked or no appointment has a start.
std::optional<Instant> BulkShiftDialog::earliestStart() const
{
    if (!m_earliestTime)
        return std::nullopt;
    std::optional<Instant> first;
    for (const AppointmentDemo &appointment : m_inputs.appointments) {
        const std::optional<Instant> start = appointment.startInstant();
        if (start && (!first || *start < *first))
            first = start;
    }
    if (!first)
        return std::nullopt;
    // The date is read in the zone, since near midnight the same instant can fall on a different
    // date elsewhere.
    const QString day = zonedWallParts(*first, m_inputs.zone).date;
    return composeZonedInstant(
        day, m_earliestTime->toString(QStringLiteral("HH:mm")), m_inputs.zone);
}

// Worked out afresh on each call from the three filters (time, checked-in switch, therapist), so
// it has no cache to go stale.
std::vector<AppointmentDemo> BulkShiftDialog::candidates() const
{
    return bulkShiftCandidates(
        m_inputs.appointments, earliestStart(), m_excludeCheckedInOn, m_therapistFilter);
}

// Without a stored set, every candidate is selected. With one, only candidates whose id is in it
// remain, so an id that is no longer a candidate is left out. An empty set is not the same as no
// set: it selects nothing.
std::vector<AppointmentDemo> BulkShiftDialog::selected() const
{
    std::vector<AppointmentDemo> out = candidates();
    if (m_selection)
        std::erase_if(out, [&](const AppointmentDemo &a) { return !m_selection->contains(a.id); });
    return out;
}

// Needs at least one selected appointment, a reason that is not just spaces and a valid shift.
bool BulkShiftDialog::previewAllowed() const
{
    return !selected().empty() && !m_reason->text().trimmed().isEmpty() && shift().has_value();
}

// Stays false while the permissions have no value yet, so an override is offered only once the
// permission is known to be held.
bool BulkShiftDialog::mayOverride() const
{
    const auto permissions = m_container.read(operatorPermissionsProvider);
    return permissions.value() && permissions.value()->holds(kManagePermission);
}

// Back to "every candidate". The filter handlers call it because a set picked under the old filter
// would leave newly matching appointments unticked.
void BulkShiftDialog::resetSelection()
{
    m_selection.reset();
}

// The first toggle has to turn the implied "all" into a real set before it can change one entry.
// With candidates A, B and C and no set, toggling B stores all three and then removes B, leaving A
// and C. Without that step the set would start empty, and unticking one would end up selecting
// just that one.
void BulkShiftDialog::toggleCandidate(const QString &id)
{
    if (!m_selection) {
        QSet<QString> all;
        for (const AppointmentDemo &candidate : candidates())
            all.insert(candidate.id);
        m_selection = all;
    }
    if (m_selection->contains(id))
        m_selection->remove(id);
    else
        m_selection->insert(id);
}

// Setup is updated in place, which keeps its widgets and the keyboard focus. The other steps read
// the busy flag only while they are built, so they are built again.
void BulkShiftDialog::setBusy(bool busy)
{
    m_busy = busy;
    if (m_step == Step::setup)
        refreshSetup();
    else
        buildStep();
}

// The box is returned without a parent, and the layout it is added to takes it over. The tone
// picks the glyph and both colours, and anything but warning, danger or success gets the accent
// colours.
QWidget *BulkShiftDialog::notice(int tone, const QString &title, const std::optional<QString> &body)
{
    const DeskColors colors(this);
    QColor foreground;
    QColor background;
    NvGlyphId glyph = NvGlyphId::Info;
    switch (tone) {
        case warning:
            foreground = colors.deskCaution();
            background = colors.deskCautionBg();
            glyph = NvGlyphId::Warning;
            break;
        case danger:
            foreground = colors.deskDanger();
            background = colors.deskDangerBg();
            glyph = NvGlyphId::Alert;
            break;
        case success:
            foreground = colors.deskSuccess();
            background = colors.deskSuccessBg();
            glyph = NvGlyphId::Done;
            break;
        default:
            foreground = colors.deskAccent();
            background = colors.deskAccentBg();
            break;
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("bulkShiftNotice"));
    // A plain child widget does not paint its palette's window colour by itself, so without this
    // the tinted background would not show.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, background);
    box->setPalette(palette);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *icon = new NvIcon(glyph, box);
    icon->setColor(foreground);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *heading = wrappedLabel(title, box);
    heading->setObjectName(QStringLiteral("bulkShiftNoticeTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    setTextColor(heading, foreground);
    texts->addWidget(heading);
    if (body) {
        auto *line = wrappedLabel(*body, box);
        setTextColor(line, colors.deskTextBody());
        texts->addWidget(line);
    }
    layout->addLayout(texts, 1);
    return box;
}

// Replaces the whole frame with one for m_step. Callers set the step and the data it shows first,
// since the new frame reads them while it is built.
void BulkShiftDialog::buildStep()
{
    // The step's widgets go with the old frame; the two text fields stay with the dialog.
    m_custom->setParent(this);
    // Moving the two fields back to the dialog must come before the old frame is dropped, as they
    // would otherwise be deleted with it as its children.
    m_custom->hide();
    m_reason->setParent(this);
    m_reason->hide();
    // These point into the old frame. Clearing them keeps later code from using widgets about to
    // go, and refreshSetup() takes a null m_candidateModel as the sign that there is no setup to
    // refresh.
    m_therapist = nullptr;
    m_chips.clear();
    m_fromText = nullptr;
    m_pickTime = m_clearTime = nullptr;
    m_excludeCheckedIn = m_notifyPatients = m_notifyTherapists = nullptr;
    m_candidateBox = nullptr;
    m_noCandidates = nullptr;
    m_candidateList = nullptr;
    m_candidateModel = nullptr;
    m_selectAll = nullptr;
    m_selectedCount = nullptr;
    m_errorNotice = nullptr;
    m_footer = nullptr;
    m_previewTable = nullptr;
    m_primary = m_back = nullptr;
    // The old frame is deleted later and not at once, because the rebuild may come from a click on
    // one of its own buttons, whose handler is still running. It is hidden now so that two frames
    // are not seen together.
    if (m_shell) {
        m_frame->removeWidget(m_shell);
        m_shell->hide();
        m_shell->deleteLater();
    }
    switch (m_step) {
        case Step::setup:
            m_shell = new ApptDialogShell(
                tx::kSetupTitle, tx::kSetupSubtitle, buildSetup(), kApptWideDialogWidth, this);
            // buildSetup() has already run as an argument above and made m_footer. refreshSetup()
            // follows because the chips, the list and the footer's action are filled in there.
            m_shell->setFooter(m_footer);
            refreshSetup();
            break;
        case Step::preview:
            m_shell = new ApptDialogShell(tx::kPreviewTitle,
                                          tx::kPreviewSubtitle,
                                          buildPreview(),
                                          kApptWideDialogWidth,
                                          this);
            break;
        case Step::done:
            m_shell = new ApptDialogShell(
                tx::kDoneTitle, std::nullopt, buildDone(), kApptWideDialogWidth, this);
            break;
    }
    m_frame->addWidget(m_shell);
    updateGeometry();
}

// Lays out the setup widgets and connects them. Values are put into the widgets before their
// signals are connected, so restoring a choice on a rebuild does not count as a new one and does
// not reset the selection.
QWidget *BulkShiftDialog::buildSetup()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);

    column->addWidget(new ApptFieldLabel(tx::kTherapist, false, false, body));
    m_therapist = new QComboBox(body);
    m_therapist->setObjectName(QStringLiteral("bulkShiftTherapist"));
    m_therapist->setAccessibleName(tx::kTherapist);
    // This entry carries an empty id, which the handler below turns into no filter at all.
    m_therapist->addItem(tx::kAllTherapists, QString());
    for (const TherapistDemo &therapist : m_inputs.therapists)
        m_therapist->addItem(therapist.name, therapist.id);
    if (m_therapistFilter) {
        const int at = m_therapist->findData(*m_therapistFilter);
        m_therapist->setCurrentIndex(at < 0 ? 0 : at);
    }
    connect(m_therapist, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString id = m_therapist->itemData(index).toString();
        m_therapistFilter = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        // The reset comes before the refresh, so the list is drawn with the new filter's
        // candidates all ticked.
        resetSelection();
        refreshSetup();
    });
    column->addWidget(m_therapist);

    column->addWidget(new ApptFieldLabel(tx::kShiftAmount, true, false, body));
    auto *chips = new QHBoxLayout;
    for (const int preset : kPresets) {
        // The signed number in a left-to-right island of its own, before " دقیقه".
        auto *chip = new ApptChoiceChip(QStringLiteral("\u2066+")
                                            + PersianNumerals::toPersian(QString::number(preset))
                                            + QStringLiteral("\u2069") + tx::kMinutesSuffix,
                                        false,
                                        body);
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            m_customMode = false;
            m_preset = preset;
            refreshSetup();
        });
        chips->addWidget(chip);
        m_chips.push_back(chip);
    }
    auto *custom = new ApptChoiceChip(tx::kCustom, false, body);
    // The field is made visible by refreshSetup() before it gets the focus, since a hidden widget
    // cannot take it.
    connect(custom, &QAbstractButton::clicked, this, [this] {
        m_customMode = true;
        refreshSetup();
        m_custom->setFocus();
    });
    chips->addWidget(custom);
    chips->addStretch(1);
    // The custom chip must go in last: refreshSetup() knows it by being the final entry.
    m_chips.push_back(custom);
    column->addLayout(chips);
    m_custom->setParent(body);
    column->addWidget(m_custom);

    column->addWidget(new ApptFieldLabel(tx::kFromTime, false, false, body));
    auto *fromRow = new QHBoxLayout;
    m_fromText = plainLabel(QString(), body);
    fromRow->addWidget(m_fromText, 1);
    m_pickTime = deskButton(tx::kPickTime, DeskButtonKind::outlined, body);
    // The picker opens on the time chosen before, or else on the server's present time in the
    // zone, so a wrong clock or zone on this computer does not matter. The choice may arrive after
    // the dialog is gone, hence the guarded pointer. Only hour and minute are kept, so 14:05:37
    // becomes 14:05.
    connect(m_pickTime, &QAbstractButton::clicked, this, [this] {
        const QTime current = m_earliestTime.value_or(m_container.read(serverTimeProvider)
                                                          ->serverNow()
                                                          .inZone(QTimeZone(m_inputs.zone.toUtf8()))
                                                          .time());
        QPointer<BulkShiftDialog> self(this);
        m_timePicker(m_pickTime, current, [self](QTime chosen) {
            if (!self)
                return;
            self->m_earliestTime = QTime(chosen.hour(), chosen.minute());
            self->resetSelection();
            self->refreshSetup();
        });
    });
    fromRow->addWidget(m_pickTime);
    m_clearTime = deskButton(tx::kClearTime, DeskButtonKind::text, body);
    connect(m_clearTime, &QAbstractButton::clicked, this, [this] {
        m_earliestTime.reset();
        resetSelection();
        refreshSetup();
    });
    fromRow->addWidget(m_clearTime);
    column->addLayout(fromRow);

    m_excludeCheckedIn = new DeskSwitch;
    m_excludeCheckedIn->setChecked(m_excludeCheckedInOn);
    column->addWidget(
        switchRow(m_excludeCheckedIn, tx::kExcludeCheckedIn, tx::kExcludeCheckedInLine, body));
    // This switch changes who is a candidate, so it resets the selection like the other filters.
    // The two notify switches below only store their value, which is read when a request is made.
    connect(m_excludeCheckedIn, &QAbstractButton::toggled, this, [this](bool on) {
        m_excludeCheckedInOn = on;
        resetSelection();
        refreshSetup();
    });

    column->addWidget(new ApptFieldLabel(tx::kReason, true, false, body));
    m_reason->setParent(body);
    // buildStep() hid the field explicitly, and a widget hidden that way does not appear along
    // with its new parent. The custom field needs no such call because refreshSetup() sets its
    // visibility.
    m_reason->show();
    column->addWidget(m_reason);

    m_notifyPatients = new DeskSwitch;
    m_notifyPatients->setChecked(m_notifyPatientsOn);
    column->addWidget(
        switchRow(m_notifyPatients, tx::kNotifyPatients, tx::kNotifyPatientsLine, body));
    connect(m_notifyPatients, &QAbstractButton::toggled, this, [this](bool on) {
        m_notifyPatientsOn = on;
    });
    m_notifyTherapists = new DeskSwitch;
    m_notifyTherapists->setChecked(m_notifyTherapistsOn);
    column->addWidget(switchRow(m_notifyTherapists, tx::kNotifyTherapists, QString(), body));
    connect(m_notifyTherapists, &QAbstractButton::toggled, this, [this](bool on) {
        m_notifyTherapistsOn = on;
    });

    // The candidates: one checkable item per appointment in a list view.
    m_candidateBox = new QFrame(body);
    m_candidateBox->setObjectName(QStringLiteral("bulkShiftCandidates"));
    static_cast<QFrame *>(m_candidateBox)->setFrameShape(QFrame::StyledPanel);
    auto *boxColumn = new QVBoxLayout(m_candidateBox);
    m_noCandidates = plainLabel(tx::kNoCandidates, m_candidateBox);
    boxColumn->addWidget(m_noCandidates);
    auto *heading = new QHBoxLayout;
    auto *headingText = plainLabel(tx::kCandidates, m_candidateBox);
    heading->addWidget(headingText, 1);
    m_selectAll = deskButton(tx::kSelectAll, DeskButtonKind::text, m_candidateBox);
    // Dropping the stored set is enough to select all, and later changes to the filters then keep
    // selecting everyone.
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] {
        resetSelection();
        refreshSetup();
    });
    heading->addWidget(m_selectAll);
    boxColumn->addLayout(heading);
    m_candidateModel = new QStandardItemModel(m_candidateBox);
    m_candidateList = new QListView(m_candidateBox);
    m_candidateList->setObjectName(QStringLiteral("bulkShiftCandidateList"));
    m_candidateList->setModel(m_candidateModel);
    m_candidateList->setMaximumHeight(kCandidateBoxHeight);
    m_candidateList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_candidateList->setUniformItemSizes(true);
    boxColumn->addWidget(m_candidateList);
    // The signal comes for any change to an item, not just its tick, so the tick is compared with
    // the stored selection and toggled only when they differ. Changes made while refreshSetup()
    // fills the list are ignored through m_filling.
    connect(m_candidateModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (m_filling)
            return;
        const bool checked = item->checkState() == Qt::Checked;
        const QString id = item->data(Qt::UserRole).toString();
        const bool wasSelected = !m_selection || m_selection->contains(id);
        if (checked != wasSelected)
            toggleCandidate(id);
        refreshSetup();
    });
    column->addWidget(m_candidateBox);
    headingText->setVisible(true);

    m_selectedCount = plainLabel(QString(), body);
    column->addWidget(m_selectedCount);

    // The primary action is empty here, and refreshSetup() supplies it once the input allows a
    // preview.
    m_footer = new ApptDialogFooter(tx::kPreview, {}, kApptTeal, tx::kCancel, false, body);
    m_primary = m_footer->primaryButton();
    return body;
}

// Brings the setup widgets in line with the members without rebuilding the frame. The first check
// makes it harmless on other steps and before the setup widgets exist, which matters because the
// text fields call it throughout the dialog's life.
void BulkShiftDialog::refreshSetup()
{
    if (m_step != Step::setup || !m_candidateModel)
        return;
    for (std::size_t i = 0; i < m_chips.size(); ++i) {
        const bool custom = i == m_chips.size() - 1;
        // A preset chip lights up only outside custom mode, so an earlier preset does not stay lit
        // beside the custom chip.
        m_chips[i]->setSelected(custom ? m_customMode : !m_customMode && m_preset == kPresets[i]);
    }
    m_custom->setVisible(m_customMode);
    m_fromText->setText(m_earliestTime ? tx::kFromPrefix
                                             + PersianNumerals::toPersian(
                                                 m_earliestTime->toString(QStringLiteral("HH:mm")))
                                       : tx::kWholeDay);
    m_clearTime->setVisible(m_earliestTime.has_value());

    const std::vector<AppointmentDemo> all = candidates();
    const std::vector<AppointmentDemo> chosen = selected();
    // Collected into a set so that each candidate's tick below is a quick lookup and not a search
    // through the selection.
    QSet<QString> chosenIds;
    for (const AppointmentDemo &a : chosen)
        chosenIds.insert(a.id);
    m_filling = true;
    m_candidateModel->clear();
    for (const AppointmentDemo &candidate : all) {
        auto *item = new QStandardItem(candidate.patientName + QLatin1Char('\n')
                                       + startText(candidate, m_inputs.zone));
        // The id travels with the item because the visible text is no key: two rows can show the
        // same name and time. The handler for ticks reads it back from this role.
        item->setData(candidate.id, Qt::UserRole);
        item->setCheckable(true);
        item->setCheckState(chosenIds.contains(candidate.id) ? Qt::Checked : Qt::Unchecked);
        m_candidateModel->appendRow(item);
    }
    m_filling = false;
    const bool none = all.empty();
    m_noCandidates->setVisible(none);
    m_candidateList->setVisible(!none);
    m_selectAll->setVisible(!none);
    // The heading has no member of its own, so it is found as a direct child of the box. The
    // empty-list line is skipped because it shows exactly when the rest is hidden.
    for (QLabel *label : m_candidateBox->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label != m_noCandidates)
            label->setVisible(!none);
    m_selectedCount->setText(PersianNumerals::toPersian(QString::number(chosen.size()))
                             + tx::kSelectedSuffix);

    // The previous notice is removed first, otherwise each refresh would add another one.
    if (m_errorNotice) {
        m_errorNotice->hide();
        m_errorNotice->deleteLater();
        m_errorNotice = nullptr;
    }
    if (m_error) {
        m_errorNotice = notice(danger, *m_error, std::nullopt);
        // The cast relies on the footer's parent being laid out by a QVBoxLayout. A change to the
        // frame's layout has to keep that true.
        auto *column = static_cast<QVBoxLayout *>(m_footer->parentWidget()->layout());
        column->insertWidget(column->indexOf(m_footer), m_errorNotice);
    }
    // While a preview is not allowed the footer gets an empty function and so has nothing to run.
    // runPreview() checks the minutes, the selection and the busy flag again but not the reason,
    // so the demand for a reason rests on this line.
    const bool enabled = previewAllowed() && !m_busy;
    m_footer->setPrimary(enabled ? std::function<void()>([this] { runPreview(); })
                                 : std::function<void()>());
    m_footer->setBusy(m_busy);
}

// Needs m_preview to be set, which showPreview() does before it builds the step. Notices come
// first, with a hard conflict taking precedence over a soft one, then the table, the notification
// count, the last error and the buttons.
QWidget *BulkShiftDialog::buildPreview()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);
    const BulkShiftPreview &preview = *m_preview;
    if (!preview.fromServer)
        column->addWidget(notice(info, tx::kLocalPreview, tx::kLocalPreviewLine));
    if (preview.hasHardConflicts())
        column->addWidget(notice(danger, tx::kHardTitle, tx::kHardLine));
    else if (preview.hasSoftConflicts())
        column->addWidget(
            notice(warning, tx::kSoftTitle, mayOverride() ? tx::kSoftLine : tx::kSoftNoPermission));

    const DeskColors colors(this);
    // Owned by the body, so the model goes with the frame on the next rebuild.
    auto *model = new QStandardItemModel(int(preview.rows.size()), 3, body);
    for (int i = 0; i < int(preview.rows.size()); ++i) {
        const BulkShiftRow &row = preview.rows[std::size_t(i)];
        model->setItem(i, 0, new QStandardItem(row.patientName));
        model->setItem(i,
                       1,
                       new QStandardItem(previewTimeText(row.currentStart, m_inputs.zone)
                                         + QStringLiteral(" \u203A ")
                                         + previewTimeText(row.proposedStart, m_inputs.zone)));
        QString status
            = row.severity == BulkShiftSeverity::none ? tx::kNoConflict : row.conflictLabel();
        // The other party to the conflict is added only when the row names one.
        if (row.conflictPartner)
            status += QStringLiteral(" — ") + *row.conflictPartner;
        auto *statusItem = new QStandardItem(QStringLiteral("● ") + status);
        // Green for no conflict, the caution colour for a soft one, and red for whatever remains.
        statusItem->setForeground(row.severity == BulkShiftSeverity::none   ? colors.deskSuccess()
                                  : row.severity == BulkShiftSeverity::soft ? colors.deskCaution()
                                                                            : kHardRed);
        model->setItem(i, 2, statusItem);
    }
    // With rows of 30 px and a 1 px frame, 5 appointments give a table 152 px high, while 12 would
    // need 362 px and are held at 280.
    m_previewTable = new QTableView(body);
    m_previewTable->setObjectName(QStringLiteral("bulkShiftPreviewTable"));
    m_previewTable->setModel(model);
    // As tall as its rows, up to the box's height; then it scrolls.
    m_previewTable->setFixedHeight(
        std::min(kPreviewTableHeight,
                 int(preview.rows.size()) * m_previewTable->verticalHeader()->defaultSectionSize()
                     + 2 * m_previewTable->frameWidth()));
    m_previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_previewTable->horizontalHeader()->hide();
    m_previewTable->verticalHeader()->hide();
    m_previewTable->setTextElideMode(Qt::ElideLeft);
    m_previewTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_previewTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_previewTable->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_previewTable);

    column->addWidget(plainLabel(preview.fromServer ? PersianNumerals::toPersian(QString::number(
                                                          preview.plannedNotifications))
                                                          + tx::kPlannedSuffix
                                                    : tx::kPlanAfterConnect,
                                 body));
    if (m_error)
        column->addWidget(notice(danger, *m_error, std::nullopt));

    auto *buttons = new QHBoxLayout;
    m_back = deskButton(tx::kBack, DeskButtonKind::outlined, body);
    m_back->setEnabled(!m_busy);
    // The error belongs to the failed commit, so it is cleared before setup is shown again. The
    // choices are untouched and come back as they were.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        m_step = Step::setup;
        m_error.reset();
        buildStep();
    });
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    // Soft conflicts turn the button into an override, which also needs a conflict id and the
    // permission. If the preview cannot be committed at all, this is false, so the button keeps
    // its plain caption and is disabled.
    const bool overrideCommit = preview.canCommit() && preview.hasSoftConflicts();
    // The override names the server's conflict; without one there is nothing it could name.
    const bool overrideOffered = overrideCommit && preview.overrideConflictId().has_value();
    auto *commitButton
        = new DeskFilledButton(overrideCommit ? tx::kCommitOverride : tx::kCommit, body);
    commitButton->setObjectName(QStringLiteral("bulkShiftCommit"));
    commitButton->setEnabled(
        !m_busy && (overrideCommit ? overrideOffered && mayOverride() : preview.canCommit()));
    // Dimmed to 40 % while it may not be pressed, as the footer's primary button is.
    QColor fill = overrideCommit ? kOverrideAmber : kApptTeal;
    if (!commitButton->isEnabled())
        fill.setAlphaF(0.4);
    commitButton->setColors(fill, QColor(Qt::white));
    // The flag is captured by value, so the click commits in the way the button's caption said.
    connect(commitButton, &QAbstractButton::clicked, this, [this, overrideCommit] {
        commit(overrideCommit);
    });
    buttons->addWidget(commitButton);
    m_primary = commitButton;
    column->addLayout(buttons);
    return body;
}

// The count is the one showDone() stored. The button closes the route with true, which
// openBulkShiftDialog() hands on to its caller.
QWidget *BulkShiftDialog::buildDone()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addWidget(
        notice(success,
               PersianNumerals::toPersian(QString::number(m_shifted)) + tx::kShiftedSuffix,
               tx::kDoneLine));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new DeskFilledButton(tx::kClose, body);
    close->setColors(kApptTeal, QColor(Qt::white));
    close->setObjectName(QStringLiteral("bulkShiftClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (DeskOverlayRoute *route = DeskOverlayRoute::of(this))
            route->close(QVariant(true));
    });
    row->addWidget(close);
    m_primary = close;
    column->addLayout(row);
    return body;
}

// The frame's title followed by the non-empty labels. Visibility is judged relative to the frame,
// so it works even while the dialog itself is not on screen. Button captions and typed text are
// included only where a QLabel shows them.
QStringList BulkShiftDialog::visibleTexts() const
{
    QStringList texts;
    if (!m_shell)
        return texts;
    texts << m_shell->title();
    for (const QLabel *label : m_shell->findChildren<QLabel *>()) {
        if (label->isVisibleTo(m_shell) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// The busy flag is cleared directly and not through setBusy(), which would build the frame a
// second time. It has to be cleared before buildStep(), or the new buttons would come up disabled.
void BulkShiftDialog::showPreview(BulkShiftPreview preview)
{
    m_preview = std::move(preview);
    m_step = Step::preview;
    m_busy = false;
    buildStep();
}

void BulkShiftDialog::showDone(int shifted)
{
    m_shifted = shifted;
    m_step = Step::done;
    m_busy = false;
    buildStep();
}

// Tries the server and falls back to a preview worked out here. What the calls need is copied into
// locals first, because the dialog may be closed while they run. No members are touched after a
// wait unless the dialog is still there.
QCoro::Task<> BulkShiftDialog::runPreview()
{
    const std::optional<int> minutes = shift();
    const std::vector<AppointmentDemo> chosen = selected();
    if (!minutes || chosen.empty() || m_busy)
        co_return;
    m_error.reset();
    setBusy(true);
    QPointer<BulkShiftDialog> self(this);
    // The names are sent along with the ids in the request, keyed by appointment id.
    QHash<QString, QString> names;
    QStringList ids;
    for (const AppointmentDemo &appointment : chosen) {
        names.insert(appointment.id, appointment.patientName);
        ids << appointment.id;
    }
    // Computed before the server is asked, so there is a result whatever happens next. It is
    // replaced only when the server call returns normally; a thrown error or an unknown clinic
    // leaves it as it is.
    BulkShiftPreview preview = previewBulkShiftLocally(m_inputs.appointments, chosen, *minutes);
    try {
        const std::shared_ptr<db::LocalDatabase> database
            = m_container.read(db::localDatabaseProvider);
        const std::optional<QString> clinicId = co_await readActiveClinicId(database);
        // The dialog is checked here as well as at the end, since building the request reads the
        // switches, the reason and the container through it.
        if (clinicId && self) {
            BulkShiftPreviewRequest request;
            request.appointmentIds = ids;
            request.clinicId = *clinicId;
            // A new key is made for every preview, also when the same choices are previewed again.
            request.intentKey = BulkShiftApi::newIntentKey();
            request.notifyPatients = m_notifyPatientsOn;
            request.notifyTherapists = m_notifyTherapistsOn;
            request.patientNames = names;
            request.reason = m_reason->text();
            request.shiftMinutes = *minutes;
            const std::shared_ptr<BulkShiftApi> api = m_container.read(bulkShiftApiProvider);
            preview = co_await api->preview(request);
        }
    } catch (...) {
        // Offline or refused: the desk's own preview stands, and says so.
    }
    if (self)
        showPreview(std::move(preview));
}

// Sends the previewed shift. Setting the busy flag rebuilds the preview with its buttons disabled,
// and a second call while the first is running returns at the top.
QCoro::Task<> BulkShiftDialog::commit(bool withOverride)
{
    const std::optional<int> minutes = shift();
    if (!m_preview || !minutes || m_busy)
        co_return;
    m_error.reset();
    setBusy(true);
    QPointer<BulkShiftDialog> self(this);
    BulkShiftRequest request;
    // The ids come from the preview's rows and not from the current selection, so what is sent is
    // what the table showed.
    for (const BulkShiftRow &row : m_preview->rows)
        request.appointmentIds << row.appointmentId;
    request.shiftMinutes = *minutes;
    request.reason = m_reason->text();
    request.notifyPatients = m_notifyPatientsOn;
    request.notifyTherapists = m_notifyTherapistsOn;
    // An override names the conflict it accepts and gives the same reason text that was entered
    // for the shift. A plain commit leaves both unset.
    if (withOverride) {
        request.overrideConflictId = m_preview->overrideConflictId();
        request.overrideReason = m_reason->text();
    }
    std::exception_ptr failure;
    try {
        // Held for the whole call: the container may make a new service midway.
        const std::shared_ptr<AppointmentActions> actions
            = m_container.read(appointmentActionsProvider);
        co_await actions->bulkShift(request);
    } catch (...) {
        // Only kept here. The message is stored in a member, so it has to wait until the dialog is
        // known to exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before either path builds a step. After a failure the preview stays, with the
    // message and with its buttons usable again, so the commit can be tried once more.
    m_busy = false;
    if (failure) {
        m_error = deskErrorMessage(failure);
        buildStep();
        co_return;
    }
    // Refreshed only after success, since a failed call leaves this path earlier. The number
    // passed on is how many appointments were sent.
    refreshScheduleProviders(m_container);
    showDone(int(request.appointmentIds.size()));
}

// Shows the dialog and waits for it to close. The result is true only when the route closed with a
// true value, as the button of the done step does; closing without a value gives false.
QCoro::Task<bool> openBulkShiftDialog(QWidget *context,
                                      state::ProviderContainer &container,
                                      BulkShiftDialogInputs inputs)
{
    auto *dialog = new BulkShiftDialog(container, std::move(inputs));
    const QVariant answer = co_await showDeskDialog(context, dialog, kApptDialogBarrier);
    co_return answer.isValid() && answer.toBool();
}

}  // namespace navira
