#pragma once

// The day view's notes control: a button with the number of the day's open notes, and its
// popover to read, add, edit and archive them. The popover opens by itself once per run of the
// application, the first time a day with notes is shown.

#include "core/widgets/desk_buttons.h"
#include "features/day_notes/domain/day_note.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"

#include <QAbstractButton>
#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace navira {

// Whether the notes popover has already opened by itself in this run (one per container).
extern const state::NotifierProvider<state::StateController<bool>> dayNotesSelfOpenedProvider;

struct DayNotesStripView
{
    QDate date;
    std::vector<DayNote> notes;
    bool loaded = false;
    bool mayCreate = false;
    bool mayUpdate = false;
    bool mayArchive = false;

    bool operator==(const DayNotesStripView &) const = default;
};

// The popover's content: the list (one painted list, not a widget per note), the actions on the
// chosen note, and the input row that adds a note or, while editing, replaces a body.
class DayNotesPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DayNotesPanel(QWidget *parent = nullptr);

    void render(const DayNotesStripView &view);

    QListView *list() const { return m_list; }
    QLineEdit *input() const { return m_input; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *archiveButton() const { return m_archive; }
    QAbstractButton *cancelEditButton() const { return m_cancelEdit; }
    QLabel *emptyLine() const { return m_empty; }
    QLabel *countLine() const { return m_count; }
    bool isSaving() const { return m_saving; }
    bool isEditing() const { return !m_editingId.isEmpty(); }

    // What the buttons and Enter do; the strip answers them.
    void submit();
    void beginEdit();
    void archiveCurrent();
    void cancelEdit();
    // The outcome of the strip's work: a success empties the field (add) or ends the edit.
    void finishSaving(bool succeeded);

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void addRequested(const QString &body);
    void editRequested(const QString &noteId, const QString &body);
    void archiveRequested(const QString &noteId);

private:
    void showCount();
    void updateControls();
    std::optional<DayNote> currentNote() const;

    DayNotesStripView m_view;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_inputRow = nullptr;
    QLineEdit *m_input = nullptr;
    QLabel *m_count = nullptr;
    DeskGlyphButton *m_submit = nullptr;
    QPushButton *m_cancelEdit = nullptr;
    DeskGlyphButton *m_edit = nullptr;
    DeskGlyphButton *m_archive = nullptr;
    QWidget *m_noteActions = nullptr;
    QString m_editingId;
    bool m_saving = false;
};

class DayNotesStrip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit DayNotesStrip(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~DayNotesStrip() override;

    // Follows the day's notes and the permissions of the person at the desk.
    void bind(QDate date);
    void render(const DayNotesStripView &view);
    const DayNotesStripView &view() const { return m_view; }

    void togglePopover();
    bool isPopoverOpen() const { return m_popup != nullptr; }
    DayNotesPanel *panel() const { return m_panel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Opened by a press it takes the keyboard; opened by itself it leaves it where it is.
    void openPopover(bool takeFocus);
    void closePopover();
    void selfOpenOnce();
    void add(const QString &body);
    void edit(const QString &noteId, const QString &body);
    void archive(const QString &noteId);

    state::ProviderContainer &m_container;
    DayNotesStripView m_view;
    std::vector<state::Subscription> m_watch;
    QPointer<QWidget> m_popup;
    QPointer<DayNotesPanel> m_panel;
    std::unique_ptr<QObject> m_alive = std::make_unique<QObject>();
};

}  // namespace navira
