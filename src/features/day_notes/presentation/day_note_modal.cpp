/*
 * Builds the dialog for a new day note and drives its single save. The controls write into m_day
 * and m_visibility, while the text stays in the editor until submit reads it. m_saving is the
 * shared lock: from the start of a save until it fails, the date, the audience, the text and the
 * close buttons hold still, so the screen matches what is being stored. Success closes the dialog
 * and failure unlocks it for another try.
 */
#include "features/day_notes/presentation/day_note_modal.h"

#include "core/forms/desk_submit_button.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/day_notes/day_notes_texts.h"
#include "features/day_notes/domain/day_note.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace texts = day_notes_texts;

namespace {

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    return deskPlainLabel(
        text, deskStyleAt(AppTheme::current().labelLarge, 13), &DeskColors::deskTextLabel, parent);
}

// Keeps a multi-line field to `limit` characters: what goes beyond (typed or pasted) is cut,
// and the caret stays where the text ends.
void capPlainText(QPlainTextEdit *edit, int limit)
{
    // Length is in UTF-16 units, so an emoji outside the basic plane counts as two. With a limit
    // of 2000, a paste that brings the text to 2003 loses its last three units.
    const QString text = edit->toPlainText();
    if (text.size() <= limit)
        return;
    // Replacing the text would emit textChanged and enter the handler that called this one again.
    // With signals blocked, that handler has to refresh the count itself.
    const QSignalBlocker block(edit);
    edit->setPlainText(text.left(limit));
    // setPlainText puts the caret at the start, where further typing would land before the text.
    edit->moveCursor(QTextCursor::End);
}

}  // namespace

DayNoteModal::DayNoteModal(state::ProviderContainer &container, QDate today, QWidget *parent)
    : DeskOverlayScreen(container, parent), m_day(today), m_visibility(kDayNoteVisibleToBranch)
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::kDayNote);
    setFixedWidth(460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->addWidget(deskPlainLabel(
        texts::kDayNote, deskStyleAt(theme.titleMedium, 15), &DeskColors::deskTextStrong, this));
    header->addStretch(1);
    auto *close = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, this);
    close->setToolTip(texts::kClose);
    close->setAccessibleName(texts::kClose);
    m_close = close;
    header->addWidget(hostedGlyphButton(close));
    column->addLayout(header);
    column->addSpacing(14);

    column->addWidget(sectionLabel(texts::kDate, this));
    column->addSpacing(6);
    m_dateBox = new DeskGlyphButton(NvGlyphId::Calendar, QString(), 18, this);
    m_dateBox->setAccessibleName(texts::kDate);
    column->addWidget(hostedGlyphButton(m_dateBox));
    column->addSpacing(14);

    column->addWidget(sectionLabel(texts::kBody, this));
    column->addSpacing(6);
    m_body = new QPlainTextEdit(this);
    m_body->setAccessibleName(texts::kBody);
    m_body->setPlaceholderText(texts::kBodyHint);
    // Tab moves on to the next control instead of putting a tab character into the note.
    m_body->setTabChangesFocus(true);
    const int line = m_body->fontMetrics().lineSpacing();
    // Room for three to five lines plus 16 pixels: a line spacing of 20 gives a height from 76 to
    // 116.
    m_body->setMinimumHeight(line * 3 + 16);
    m_body->setMaximumHeight(line * 5 + 16);
    column->addWidget(m_body);
    auto *under = new QHBoxLayout;
    m_error = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskDanger, this);
    m_error->hide();
    m_count = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskTextMuted, this);
    under->addWidget(m_error, 1);
    under->addStretch(0);
    under->addWidget(m_count);
    column->addSpacing(4);
    column->addLayout(under);
    column->addSpacing(14);

    column->addWidget(sectionLabel(texts::kVisibleTo, this));
    column->addSpacing(6);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto *group = new QButtonGroup(this);
    const auto segment = [&](NvGlyphId glyph, const QString &label) {
        auto *button = new DeskGlyphButton(glyph, label, 16, this);
        button->setCheckable(true);
        button->setAccessibleName(label);
        group->addButton(button);
        segments->addWidget(hostedGlyphButton(button), 1);
        return button;
    };
    m_branch = segment(NvGlyphId::Clinic, texts::kThisBranch);
    m_private = segment(NvGlyphId::Lock, texts::kOnlyMe);
    // Matches the initial m_visibility. setChecked does not emit clicked, so the handlers below
    // stay out of it.
    m_branch->setChecked(true);
    column->addLayout(segments);
    column->addSpacing(20);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = deskButton(texts::kCancel, DeskButtonKind::text, this);
    m_add = new DeskSubmitButton(texts::kAdd, "filled", this);
    footer->addWidget(m_cancel);
    footer->addWidget(m_add);
    column->addLayout(footer);

    // Closing is refused during a save, so the dialog is still there to report a failure and keep
    // the text.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            closeOverlay();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            closeOverlay();
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(m_dateBox, &QAbstractButton::clicked, this, [this] { pickDay(); });
    connect(m_branch, &QAbstractButton::clicked, this, [this] {
        setVisibility(kDayNoteVisibleToBranch);
    });
    connect(m_private, &QAbstractButton::clicked, this, [this] {
        setVisibility(kDayNoteVisibleToAuthor);
    });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        // Cutting comes before counting, so the count never shows more than the limit.
        capPlainText(m_body, kDayNoteBodyMaxLength);
        showCount();
    });

    // Fills the date button's label; the constructor's initialiser set only the value.
    setDay(today);
    // No text change has happened yet, so the first count, zero of 2000, is written by hand.
    showCount();
    // The text takes the keyboard once the dialog is on screen.
    QTimer::singleShot(0, m_body, [body = QPointer<QPlainTextEdit>(m_body)] {
        if (body)
            body->setFocus(Qt::OtherFocusReason);
    });
}

void DayNoteModal::setDay(QDate day)
{
    m_day = day;
    m_dateBox->setLabel(PersianDateTime::jalaliDate(day));
}

void DayNoteModal::setVisibility(const QString &visibility)
{
    // The clicked segment has already checked itself by the time this runs, so ignoring the click
    // is not enough: the segment of the stored value is checked again, and the group clears the
    // other.
    if (m_saving) {
        // The segments keep showing what will be saved.
        (m_visibility == kDayNoteVisibleToAuthor ? m_private : m_branch)->setChecked(true);
        return;
    }
    m_visibility = visibility;
}

void DayNoteModal::showCount()
{
    m_count->setText(PersianNumerals::toPersian(m_body->toPlainText().size())
                     + texts::kCountSeparator + PersianNumerals::toPersian(kDayNoteBodyMaxLength));
}

// The text becomes read-only, not disabled, so it can still be selected. The two segments stay
// enabled and rely on the check in setVisibility.
void DayNoteModal::setSaving(bool saving)
{
    m_saving = saving;
    m_add->setBusy(saving);
    m_cancel->setEnabled(!saving);
    m_close->setEnabled(!saving);
    m_dateBox->setEnabled(!saving);
    m_body->setReadOnly(saving);
}

void DayNoteModal::pickDay()
{
    if (m_saving)
        return;
    // Noon leaves a margin on both sides: read in a zone a few hours away it is still the same
    // date, whereas midnight would slip to the day before in a zone further west.
    const QDateTime noon(m_day, QTime(12, 0));
    run(showJalaliDatePicker(this, Instant::fromDateTime(noon).value()),
        [this](std::optional<QDate> picked) {
            // No picked date leaves the day as it was. Saving is checked again because the picker
            // answers later, and the day must not change under a running save.
            if (picked && !m_saving)
                setDay(*picked);
        });
}

void DayNoteModal::submit()
{
    if (m_saving)
        return;
    const QString body = m_body->toPlainText().trimmed();
    if (body.isEmpty()) {
        m_error->setText(texts::kBodyRequired);
        m_error->show();
        return;
    }
    m_error->hide();
    m_error->clear();
    // Set before the task starts, so a second press meets the check at the top and cannot add the
    // note twice.
    setSaving(true);
    // Taken before the save, so the number marks the toasts that existed by then.
    const int since = DeskToastController::lastId();
    run(
        container().read(dayNotesRepositoryProvider)->addDayNote(body, m_day, m_visibility),
        [this, since](const QString &) {
            DeskSaveToast::confirm(this, since, texts::kSaved);
            // Called directly, past the buttons' check, because m_saving is still true on success.
            closeOverlay(true);
        },
        [this](std::exception_ptr failure) {
            // Unlocks the fields with their content intact. Another submit is a new addDayNote
            // call and gets a new note id.
            setSaving(false);
            DeskSaveToast::showFailure(this, failure, texts::kNotSaved);
        });
}

QCoro::Task<> showDayNoteModal(state::ProviderContainer &container, QWidget *context)
{
    // The date comes from the server's time, not the workstation's calendar, and is read once: a
    // dialog left open past midnight keeps it. The container is held by reference and must outlive
    // the task.
    const QDate today = container.read(serverTimeProvider)->serverNow().date();
    co_await (new DayNoteModal(container, today))->showDialog(context);
}

}  // namespace navira
