/*
 * Shows a day's notes behind a toolbar button with a count, and lets them be added, edited and
 * archived in a popover. The strip listens to the day's notes and to three permissions, renders
 * each change into its own view and passes that view to the panel when one is open. The panel
 * writes nothing itself: for an add or an edit it locks its input and emits a request, and the
 * strip runs the repository call and answers through finishSaving(), which unlocks it. Changed
 * notes reach the list through the notes provider, not from the panel's input.
 */
#include "features/front_desk/presentation/workspace/day_notes_strip.h"

#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/popover_surface.h"
#include "foundation/state/guarded_task.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace texts = front_desk_texts;

// Whether the popover has already opened by itself. It lives in the container, not in the strip,
// so a strip built anew on the same container doesn't open it a second time.
const state::NotifierProvider<state::StateController<bool>> dayNotesSelfOpenedProvider{
    "dayNotesSelfOpenedProvider", [](state::Ref &) {
        return std::make_unique<state::StateController<bool>>(false);
    }};

namespace {

constexpr int kNotesPanelWidth = 360;
constexpr int kListMaxHeight = 260;
// The note's id travels with its row under this role, so a row is matched to its note by id and
// not by position.
constexpr int kNoteRole = Qt::UserRole + 1;

QString noteLine(const DayNote &note)
{
    return note.body + QLatin1Char('\n')
           + (note.isPrivate() ? texts::kNotePrivate : texts::kNoteBranch);
}

DeskGlyphButton *iconButton(NvGlyphId glyph, const QString &label, QWidget *parent)
{
    auto *button = new DeskGlyphButton(glyph, QString(), 18, parent);
    button->setToolTip(deskPlainToolTip(label));
    button->setAccessibleName(label);
    return button;
}

// The notes popover floats in its window over the page instead of grabbing the pointer as a
// popup window does: it opens by itself on the first day with notes, and the receptionist's first
// click on the page (free time of the day grid, a block, a button) must still do what it means.
// A press anywhere else in the window closes it and goes on to what it was aimed at; Escape
// closes it too, also while the keyboard is elsewhere on the page (it opened by itself without
// taking the keys). A press on its opener is left to the opener, which closes it.
class NotesPopover : public QWidget
{
public:
    // The parent is the window, not the opener: the popover can then lie over the page without
    // being clipped to the toolbar, and its position is in window coordinates.
    NotesPopover(QWidget *opener, QWidget *window) : QWidget(window), m_opener(opener)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        // The filter sits on the application because presses and keys go to the widget they are
        // aimed at, and the popover has to see those meant for others.
        qApp->installEventFilter(this);
    }

    // Under the opener, its end edge (the left in right-to-left) in line with the opener's, as
    // tall as what it holds now.
    void fit()
    {
        if (!m_opener)
            return;
        // What it holds has just changed its size: its layout is told now, not at the next turn
        // of the event loop, so the size taken is the new one.
        for (QWidget *content : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            content->updateGeometry();
        adjustSize();
        // The opener's bottom right corner in window coordinates, 6 px lower. Taking off the
        // popover's width gives its left edge: with the corner at x = 500 and a width of 360 it
        // starts at 140; with the corner at 200 the result would be -160, and max() holds it at 0.
        const QPoint below
            = m_opener->mapTo(parentWidget(), QPoint(m_opener->width(), m_opener->height() + 6));
        move(std::max(0, below.x() - width()), below.y());
    }

    // Closes it; the keyboard, when it was inside, goes back to where it was before the popover
    // took it (the opener when that is gone).
    void dismiss()
    {
        // With WA_DeleteOnClose the closed popover lives on until its deferred deletion, so a
        // second call may still arrive in between.
        if (isHidden())
            return;
        // The focus moves before close(), since hiding the widget that holds it would make Qt
        // choose the next one itself. When the focus is elsewhere on the page it is left there.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
            QWidget *back = m_before && m_before->isVisible() ? m_before.data() : m_opener.data();
            if (back)
                back->setFocus(Qt::PopupFocusReason);
        }
        close();
    }
    void rememberFocus(QWidget *before) { m_before = before; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The second press of a fast pair arrives as a double click, not as a press, so both types
        // count.
        if ((event->type() == QEvent::MouseButtonPress
             || event->type() == QEvent::MouseButtonDblClick)
            && watched->isWidgetType()) {
            auto *target = static_cast<QWidget *>(watched);
            const bool onOpener
                = m_opener && (target == m_opener || m_opener->isAncestorOf(target));
            // The popover is compared on its own because isAncestorOf() is false for the widget
            // itself. Presses in another top-level window leave it open.
            if (target->window() == window() && target != this && !isAncestorOf(target)
                && !onOpener)
                dismiss();
        }
        // isVisible() lets Escape through to the page once the popover is closed but not yet
        // deleted.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && watched->isWidgetType() && isVisible()) {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *target = static_cast<QWidget *>(watched);
            const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
            // Escape on the page closes the popover first; a dialog above it keeps its own.
            if (escape && target->window() == window() && !isAncestorOf(target)
                && !insideOverlay(target)) {
                // Qt sends ShortcutOverride ahead of the key press. Accepting it keeps a shortcut
                // on Escape from taking the key, so the KeyPress follows and closes the popover.
                // Closing already on the override would hide the popover too early, and the
                // KeyPress would then go on to the page.
                if (event->type() == QEvent::KeyPress)
                    dismiss();
                event->accept();
                return true;
            }
        }
        return false;
    }
    // The filter leaves keys typed inside the popover alone; those that the focused child doesn't
    // take come up to here.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            dismiss();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    static bool insideOverlay(QWidget *widget)
    {
        // Starts at the widget itself, so an overlay host that is the target counts as well.
        for (QWidget *w = widget; w; w = w->parentWidget())
            if (qobject_cast<DeskOverlayHost *>(w))
                return true;
        return false;
    }

    // The opener and the earlier focus widget can both be destroyed while the popover is open; the
    // guarded pointers then read as null, which fit() and dismiss() test for.
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_before;
};

}  // namespace

DayNotesPanel::DayNotesPanel(QWidget *parent) : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    setFixedWidth(kNotesPanelWidth);
    setAccessibleName(texts::kDayNote);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(deskPlainLabel(
        texts::kDayNote, deskStyleAt(theme.titleMedium, 14), &DeskColors::deskTextStrong, this));

    m_empty = deskPlainLabel(texts::kNoNotes, theme.bodySmall, &DeskColors::deskTextDim, this);
    column->addWidget(m_empty);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setAccessibleName(texts::kDayNote);
    m_list->setWordWrap(true);
    // Bodies wrap and each row ends with a line for private or branch, so the rows differ in
    // height and can't share one measured size.
    m_list->setUniformItemSizes(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list);

    m_noteActions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_noteActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    m_edit = iconButton(NvGlyphId::Edit, texts::kNoteEdit, m_noteActions);
    m_archive = iconButton(NvGlyphId::Archive, texts::kNoteArchive, m_noteActions);
    actions->addWidget(hostedGlyphButton(m_edit));
    actions->addWidget(hostedGlyphButton(m_archive));
    column->addWidget(m_noteActions);

    m_inputRow = new QWidget(this);
    auto *inputColumn = new QVBoxLayout(m_inputRow);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(2);
    auto *row = new QHBoxLayout;
    m_input = new QLineEdit(m_inputRow);
    m_input->setPlaceholderText(texts::kNoteHint);
    m_input->setAccessibleName(texts::kDayNote);
    // QLineEdit cuts off what goes beyond this length, so the text submit() reads is already
    // within the limit.
    m_input->setMaxLength(kDayNoteBodyMaxLength);
    m_submit = iconButton(NvGlyphId::Check, texts::kNoteSubmit, m_inputRow);
    m_cancelEdit = deskButton(texts::kNoteCancel, DeskButtonKind::text, m_inputRow);
    m_cancelEdit->hide();
    row->addWidget(m_input, 1);
    row->addWidget(hostedGlyphButton(m_submit));
    row->addWidget(m_cancelEdit);
    inputColumn->addLayout(row);
    m_count = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskTextMuted, m_inputRow);
    inputColumn->addWidget(m_count);
    column->addWidget(m_inputRow);

    connect(m_input, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_input, &QLineEdit::textChanged, this, [this] { showCount(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    connect(m_cancelEdit, &QAbstractButton::clicked, this, [this] { cancelEdit(); });
    connect(m_edit, &QAbstractButton::clicked, this, [this] { beginEdit(); });
    connect(m_archive, &QAbstractButton::clicked, this, [this] { archiveCurrent(); });
    // The selection model is the one setModel() made, so this has to come after that call.
    // render() refills the same model instead of setting a new one, which keeps the connection
    // valid.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        updateControls();
    });
    showCount();
    updateControls();
}

// Rebuilds the rows and keeps the current one on the same note by its id, or goes to the first row
// when that note is gone. An edit under way goes on as long as its note is still in the view.
void DayNotesPanel::render(const DayNotesStripView &view)
{
    if (view == m_view && m_model->rowCount() == int(view.notes.size()))
        return;
    // Read before m_view is replaced and the rows are cleared: currentNote() needs both the
    // current row and the notes it came from.
    const std::optional<DayNote> current = currentNote();
    m_view = view;
    m_model->clear();
    int keep = 0;
    for (const DayNote &note : view.notes) {
        auto *item = new QStandardItem(noteLine(note));
        item->setData(note.id, kNoteRole);
        item->setToolTip(deskPlainToolTip(note.body));
        // The row isn't appended yet, so the count is the index it is about to get: with two rows
        // in place, the third note lands at 2.
        if (current && note.id == current->id)
            keep = m_model->rowCount();
        m_model->appendRow(item);
    }
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(keep, 0));
    // The list is as tall as its notes, up to its limit; beyond it scrolls.
    int height = 4;
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += m_list->sizeHintForRow(row);
    // For example, three rows of 40 px give 4 + 120 = 124; eight give 324, which is cut to 260.
    m_list->setFixedHeight(std::min(height, kListMaxHeight));
    m_empty->setVisible(view.notes.empty());
    m_list->setVisible(!view.notes.empty());
    // The note under edit may be missing from the new view. Without this the input would stay in
    // edit mode for an id that no row has.
    if (!m_editingId.isEmpty()
        && std::none_of(view.notes.begin(), view.notes.end(), [this](const DayNote &n) {
               return n.id == m_editingId;
           }))
        cancelEdit();
    // Setting the current row may already have run this through currentChanged, but with no notes
    // left that signal doesn't come, and a change of permissions alone has to reach the buttons
    // too.
    updateControls();
}

void DayNotesPanel::paintEvent(QPaintEvent *)
{
    paintPopoverSurface(this);
}

// Finds the current row's note in m_view by its id; empty when no row is current or the view no
// longer holds that id.
std::optional<DayNote> DayNotesPanel::currentNote() const
{
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        return std::nullopt;
    const QString id = index.data(kNoteRole).toString();
    for (const DayNote &note : m_view.notes)
        if (note.id == id)
            return note;
    return std::nullopt;
}

// Derives the state of the controls from m_view, the current row, the edit under way and m_saving.
// It keeps nothing of its own, so code that changes one of these calls it afterwards.
void DayNotesPanel::updateControls()
{
    const bool editing = isEditing();
    // One input serves both adding and editing, so an edit keeps the row visible even without the
    // permission to create.
    m_inputRow->setVisible(m_view.mayCreate || editing);
    m_input->setEnabled(!m_saving);
    m_submit->setEnabled(!m_saving);
    m_cancelEdit->setVisible(editing);
    m_submit->setToolTip(editing ? texts::kNoteSave : texts::kNoteSubmit);
    m_submit->setAccessibleName(editing ? texts::kNoteSave : texts::kNoteSubmit);
    // While a note is in the input, no other can be picked for editing or archiving.
    const bool chosen = currentNote().has_value() && !editing;
    // Visibility is set on the widget the button sits in, not on the button alone, so that a
    // missing permission leaves no gap in the row.
    m_edit->parentWidget()->setVisible(m_view.mayUpdate);
    m_archive->parentWidget()->setVisible(m_view.mayArchive);
    m_edit->setEnabled(chosen && !m_saving);
    m_archive->setEnabled(chosen && !m_saving);
    m_noteActions->setVisible(!m_view.notes.empty() && (m_view.mayUpdate || m_view.mayArchive));
}

void DayNotesPanel::showCount()
{
    m_count->setText(PersianNumerals::toPersian(m_input->text().size()) + QStringLiteral(" / ")
                     + PersianNumerals::toPersian(kDayNoteBodyMaxLength));
}

// The one way in for Return and the check button, for a new note and an edited one alike. m_saving
// stays set from the request until finishSaving(), so a second Return in between sends nothing.
void DayNotesPanel::submit()
{
    if (m_saving)
        return;
    const QString body = m_input->text().trimmed();
    if (isEditing()) {
        // Looked up at the time of sending, so the text is compared with the body the view holds
        // now, not with the one the edit started from.
        const std::optional<DayNote> note = [this]() -> std::optional<DayNote> {
            for (const DayNote &n : m_view.notes)
                if (n.id == m_editingId)
                    return n;
            return std::nullopt;
        }();
        // Blank or unchanged: back to reading, nothing written.
        if (body.isEmpty() || !note || body == note->body) {
            cancelEdit();
            return;
        }
        m_saving = true;
        updateControls();
        emit editRequested(m_editingId, body);
        return;
    }
    if (body.isEmpty() || !m_view.mayCreate)
        return;
    // Set before the signal goes out: the strip's add() may refuse at once and call finishSaving()
    // while still inside emit. Set afterwards, the flag would stay on and the input locked.
    m_saving = true;
    updateControls();
    emit addRequested(body);
}

void DayNotesPanel::beginEdit()
{
    const std::optional<DayNote> note = currentNote();
    if (!note || !m_view.mayUpdate || m_saving)
        return;
    m_editingId = note->id;
    m_input->setText(note->body);
    updateControls();
    m_input->setFocus(Qt::OtherFocusReason);
}

// Unlike an add or an edit, this doesn't set m_saving or wait for an answer; the row leaves the
// list when a view without the note is rendered.
void DayNotesPanel::archiveCurrent()
{
    const std::optional<DayNote> note = currentNote();
    if (note && m_view.mayArchive && !m_saving && !isEditing())
        emit archiveRequested(note->id);
}

void DayNotesPanel::cancelEdit()
{
    // Outside an edit the input may hold the start of a new note, which must not be cleared.
    if (m_editingId.isEmpty())
        return;
    m_editingId.clear();
    m_input->clear();
    updateControls();
}

// The strip's answer to an add or an edit. After a failure the text and the edit id stay, so the
// same entry can be sent again.
void DayNotesPanel::finishSaving(bool succeeded)
{
    m_saving = false;
    if (succeeded) {
        m_editingId.clear();
        m_input->clear();
    }
    updateControls();
    // The input lost the focus when it was disabled for saving. A disabled widget can't take it
    // back, so this comes after updateControls().
    m_input->setFocus(Qt::OtherFocusReason);
}

DayNotesStrip::DayNotesStrip(state::ProviderContainer &container, QWidget *parent)
    : QAbstractButton(parent), m_container(container)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(texts::kDayNote);
    setAccessibleName(texts::kDayNote);
    connect(this, &QAbstractButton::clicked, this, [this] { togglePopover(); });
}

DayNotesStrip::~DayNotesStrip()
{
    // This object is the context of the delayed self-opening and is handed to each repository
    // call. It goes first, so that callbacks tied to it end before the members they use.
    m_alive.reset();
    // The popover is a child of the window, not of the strip, so it would otherwise outlive the
    // strip it refers to.
    if (m_popup)
        delete m_popup.data();
}

// Switches the strip to a day. The old subscriptions go first, so a late change of the previous
// day can't be rendered over the new one. The values at hand are rendered at once; after that the
// notes listener and the permission listeners each renew their own part of m_view and keep the
// rest.
void DayNotesStrip::bind(QDate date)
{
    m_watch.clear();
    DayNotesStripView view;
    view.date = date;
    const auto mays = [this](DayNotesStripView next) {
        next.mayCreate = m_container.read(deskMayProvider(QStringLiteral("CreateDayNote")));
        next.mayUpdate = m_container.read(deskMayProvider(QStringLiteral("UpdateDayNote")));
        next.mayArchive = m_container.read(deskMayProvider(QStringLiteral("ArchiveDayNote")));
        return next;
    };
    const auto notesOf = [this, date](DayNotesStripView next) {
        const auto &value = m_container.read(dayNotesForDayProvider(date));
        // Without a value the view passes through unchanged: on the first call that is an empty
        // list for the new date, later the notes already shown.
        if (const auto *notes = value.value()) {
            next.notes = *notes;
            next.loaded = true;
        }
        return next;
    };
    render(notesOf(mays(view)));
    m_watch.push_back(
        m_container.listen(dayNotesForDayProvider(date),
                           [this, notesOf](const state::AsyncValue<std::vector<DayNote>> &) {
                               render(notesOf(m_view));
                           }));
    for (const char *type : {"CreateDayNote", "UpdateDayNote", "ArchiveDayNote"}) {
        m_watch.push_back(m_container.listen(deskMayProvider(QString::fromLatin1(type)),
                                             [this, mays] { render(mays(m_view)); }));
    }
}

void DayNotesStrip::render(const DayNotesStripView &view)
{
    if (view == m_view)
        return;
    m_view = view;
    const int n = int(view.notes.size());
    // The count is only painted, so a screen reader learns it from the accessible name.
    setAccessibleName(n > 0 ? texts::kDayNote + QStringLiteral("، ") + PersianNumerals::toPersian(n)
                                  + texts::kOpenNotesSuffix
                            : texts::kDayNote);
    // The panel is refilled before the popover's fit(), which measures it.
    if (m_panel)
        m_panel->render(view);
    // Notes that came while it is open make it taller: the rows never run under its buttons.
    if (auto *popup = static_cast<NotesPopover *>(m_popup.data()))
        popup->fit();
    // The count changes sizeHint(), so the toolbar's layout has to ask for it again; update()
    // alone would only repaint at the old width.
    updateGeometry();
    update();
    if (n > 0)
        selfOpenOnce();
}

void DayNotesStrip::selfOpenOnce()
{
    auto &opened = m_container.notifier(dayNotesSelfOpenedProvider);
    if (opened.state())
        return;
    // Set when the opening is scheduled, not when it happens, so further renders before the timer
    // fires don't schedule another.
    opened.setState(true);
    // After the current frame, and only if the strip is still shown and the popover closed.
    // It opens for reading: the keyboard stays where the receptionist is.
    QTimer::singleShot(0, m_alive.get(), [this] {
        if (isVisible() && !m_popup)
            openPopover(false);
    });
}

// A 36 px square for the glyph, widened by the count and 6 px of space. A count 14 px wide gives
// 56: paintEvent() centres it in the 20 px from x = 6 to 26, and the glyph starts at 56 - 28 = 28.
// The two methods have to change together.
QSize DayNotesStrip::sizeHint() const
{
    const int n = int(m_view.notes.size());
    const int text = n > 0 ? fontMetrics().horizontalAdvance(PersianNumerals::toPersian(n)) + 6 : 0;
    return {36 + text, 36};
}

void DayNotesStrip::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const int n = int(m_view.notes.size());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px outline falls on whole pixels and isn't cut off at the
    // widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(n > 0 ? colors.deskCaution() : colors.deskBorderStrong(), 1));
    // With notes the caution fill stays under the mouse too; the hover colour is for the empty
    // state.
    p.setBrush(n > 0 ? colors.deskCautionBg()
                     : (underMouse() ? colors.deskHover() : colors.deskSurface()));
    p.drawRoundedRect(area, 8, 8);
    const QColor ink = n > 0 ? colors.deskCaution() : colors.deskTextBody();
    const QRect glyphArea(width() - 28, (height() - 18) / 2, 18, 18);
    nvPaintGlyph(p, glyphArea, nvGlyph(NvGlyphId::Note), ink);
    if (n > 0) {
        p.setPen(ink);
        p.drawText(
            QRect(6, 0, width() - 36, height()), Qt::AlignCenter, PersianNumerals::toPersian(n));
    }
    if (hasFocus())
        deskPaintFocusRing(p, area, 8);
}

void DayNotesStrip::togglePopover()
{
    // This works because the popover ignores presses on its opener. If it closed on the press, the
    // click that follows could find no popover and open a new one.
    if (m_popup)
        closePopover();
    else
        openPopover(true);
}

void DayNotesStrip::openPopover(bool takeFocus)
{
    auto *popup = new NotesPopover(this, window());
    // Taken before the panel can receive the focus; later it would name the panel's own input, and
    // dismiss() would have nowhere to return to.
    popup->rememberFocus(QApplication::focusWidget());
    popup->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new DayNotesPanel(popup);
    layout->addWidget(panel);
    panel->render(m_view);
    connect(panel, &DayNotesPanel::addRequested, this, [this](const QString &body) { add(body); });
    connect(
        panel, &DayNotesPanel::editRequested, this, [this](const QString &id, const QString &body) {
            edit(id, body);
        });
    connect(
        panel, &DayNotesPanel::archiveRequested, this, [this](const QString &id) { archive(id); });
    m_popup = popup;
    m_panel = panel;
    // Fitted after the panel has its notes and before show(), so it appears at its final size and
    // place.
    popup->fit();
    popup->show();
    // raise() puts it above all its siblings in the window, which is why the overlays and toasts
    // are raised after it.
    popup->raise();
    // Open dialogs and side panels, and the toasts, stay above it.
    if (DeskOverlayHost *overlays = DeskOverlayHost::find(this); overlays && overlays->isVisible())
        overlays->raise();
    DeskToastHost::raiseCards(window());
    if (takeFocus)
        panel->input()->setFocus(Qt::PopupFocusReason);
}

void DayNotesStrip::closePopover()
{
    // openPopover() stores a NotesPopover here, so the static cast holds.
    if (auto *popup = static_cast<NotesPopover *>(m_popup.data()))
        popup->dismiss();
}

void DayNotesStrip::hideEvent(QHideEvent *event)
{
    // It floats over the page, not inside the strip: it goes with the strip (another view, the
    // page replaced, the desk locked).
    closePopover();
    QAbstractButton::hideEvent(event);
}

void DayNotesStrip::add(const QString &body)
{
    // The permission may have gone while the popover was open.
    if (!m_container.read(deskMayProvider(QStringLiteral("CreateDayNote")))) {
        // The panel locked its input before asking, so a refusal has to be answered too, or the
        // input would stay disabled.
        if (m_panel)
            m_panel->finishSaving(false);
        return;
    }
    const auto repository = m_container.read(dayNotesRepositoryProvider);
    // The popover may have been closed while the write was running, and then there is no panel to
    // tell.
    const auto finish = [this](bool succeeded) {
        if (m_panel)
            m_panel->finishSaving(succeeded);
    };
    // The date is the one shown when the request is sent, so changing the day during the write
    // doesn't move the note. The new id isn't needed, as the list is filled from the provider.
    state::runGuarded(
        m_alive.get(),
        repository->addDayNote(body, m_view.date),
        [finish](const QString &) { finish(true); },
        [finish](std::exception_ptr) { finish(false); });
}

void DayNotesStrip::edit(const QString &noteId, const QString &body)
{
    const auto repository = m_container.read(dayNotesRepositoryProvider);
    const auto finish = [this](bool succeeded) {
        if (m_panel)
            m_panel->finishSaving(succeeded);
    };
    // The repository takes the body first and the id second. Both are strings, so swapping them
    // would still compile.
    state::runGuarded(
        m_alive.get(),
        repository->editDayNote(body, noteId),
        [finish] { finish(true); },
        [finish](std::exception_ptr) { finish(false); });
}

void DayNotesStrip::archive(const QString &noteId)
{
    const auto repository = m_container.read(dayNotesRepositoryProvider);
    // No answer goes to the panel, which didn't lock itself for this request.
    state::runGuarded(m_alive.get(), repository->archiveDayNote(noteId), [] {});
}

}  // namespace navira
