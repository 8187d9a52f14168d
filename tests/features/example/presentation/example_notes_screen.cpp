/*
 * Shows the notes from a given day on and keeps them current. bind() watches the notes table and
 * loads once; a change in the table calls reload(), which reads the store and passes a new
 * ExampleNotesView to render(), where the list and the empty line are updated together. Call
 * bind() after construction, or nothing is loaded.
 */
#include "features/example/presentation/example_notes_screen.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/calendar_tables.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/example/application/example_note_providers.h"
#include "features/example/example_texts.h"
#include "features/example/presentation/example_note_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

namespace navira {

ExampleNotesScreen::ExampleNotesScreen(state::ProviderContainer &container,
                                       QDate from,
                                       QWidget *parent)
    : DeskScreen(container, parent)
{
    // Set before the first render: reload() reads the day from m_view, and so does the dialog.
    m_view.from = from;
    const AppThemeData &theme = AppTheme::current();
    const QString title = QString::fromUtf8(example_texts::kScreenTitle);
    setAccessibleName(title);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(deskPlainLabel(
        title, deskStyleAt(theme.titleMedium, 15), DeskColors(this).deskTextStrong(), this));
    header->addStretch(1);
    m_newNote
        = deskButton(QString::fromUtf8(example_texts::kNewNote), DeskButtonKind::filled, this);
    header->addWidget(m_newNote);
    column->addLayout(header);

    m_empty = new QLabel(QString::fromUtf8(example_texts::kEmpty), this);
    column->addWidget(m_empty);
    // One model row per note, never a widget per note.
    m_rows = new QStringListModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_rows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_list, 1);

    connect(m_newNote, &QAbstractButton::clicked, this, [this] { openNewNoteDialog(); });
    // Draws the empty state before any load. The argument is m_view itself, so only m_rendered,
    // still false, keeps render() from returning early.
    render(m_view);
}

void ExampleNotesScreen::bind()
{
    const auto database = container().read(db::localDatabaseProvider);
    // The watch starts before the first read, so a write committed in between still leads to a
    // reload.
    watchTables(*database, db::tableNames<db::DayNotesTable>(), [this] { reload(); });
    reload();
}

void ExampleNotesScreen::reload()
{
    run(container().read(exampleNoteStoreProvider)->notesFrom(m_view.from),
        [this](std::vector<ExampleNote> notes) {
            // Starting from the shown view keeps `from`, so only the notes can differ.
            ExampleNotesView next = m_view;
            next.notes = std::move(notes);
            render(next);
        });
}

void ExampleNotesScreen::render(const ExampleNotesView &view)
{
    // An equal view stops here, as after a reload that found the same notes. Setting the strings
    // again would reset the model and lose the list's selection.
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    m_view = view;
    QStringList rows;
    // Model row i is view.notes[i]; keep the two in the same order.
    for (const ExampleNote &note : view.notes)
        rows.append(note.body);
    m_rows->setStringList(rows);
    m_empty->setVisible(view.notes.empty());
    m_list->setVisible(!view.notes.empty());
}

void ExampleNotesScreen::openNewNoteDialog()
{
    // Days ahead count from the page's first day, not from the clock: on a page from 1 March, 2
    // means 3 March.
    auto *dialog = new ExampleNoteDialog(container(), m_view.from);
    dialog->openDialog(this);
}

}  // namespace navira
