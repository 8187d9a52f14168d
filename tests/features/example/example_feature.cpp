/*
 * Plugs the example notes into the desk's registry: one route that builds a bound
 * ExampleNotesScreen for the day in the link, and one quick-create entry that opens
 * ExampleNoteDialog.
 */
#include "features/example/example_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/example/presentation/example_note_dialog.h"
#include "features/example/presentation/example_notes_screen.h"

namespace navira {

namespace {

// "/example/notes?from=2026-03-01": the notes from that day on; without a day, every note.
QDate fromOf(const router::RouteMatch &match)
{
    // A missing parameter becomes an empty string; that, like a text such as "2026-13-01", gives
    // an invalid QDate and no error.
    return QDate::fromString(match.queryParameter(QStringLiteral("from")).value_or(QString()),
                             Qt::ISODate);
}

}  // namespace

void registerExampleFeature(DeskFeatureRegistry &registry)
{
    registry.addRoute({QStringLiteral("/example/notes"),
                       [](const DeskRouteContext &c) {
                           auto *screen
                               = new ExampleNotesScreen(c.container, fromOf(c.match), c.parent);
                           // The constructor only builds the widgets. bind() starts the first load
                           // and the table watch, so without it the page would stay on its empty
                           // line.
                           screen->bind();
                           return screen;
                       },
                       // Each first day is a page of its own.
                       [](const router::RouteMatch &m) {
                           return deskPageKeyOf(u"example-notes", {m.queryParameter("from")});
                       }});
    registry.addQuickCreate(
        {QString::fromLatin1(kExampleNoteIntent), [](const DeskQuickCreateStart &start) {
             // The dialog counts its days from the date of this start, whatever page is open.
             auto *dialog = new ExampleNoteDialog(start.container, start.now.date());
             dialog->openDialog(start.context);
         }});
}

}  // namespace navira
