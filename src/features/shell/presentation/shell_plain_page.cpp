/*
 * Finds a title by comparing the path with a short table of routes, and builds a bare page with
 * that title in its header.
 */
#include "features/shell/presentation/shell_plain_page.h"

#include "core/navigation/desk_routes.h"
#include "core/widgets/desk_table.h"
#include "features/shell/shell_texts.h"

#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace navira {

QString shellPageTitle(const QString &path)
{
    namespace t = shell_texts;
    namespace p = desk_paths;
    // The schedule is the front desk's own page under another path.
    const std::pair<const char *, const QString &> titles[] = {
        {p::kPatients, t::kNavPatients},
        {p::kWaitlist, t::kNavWaitlist},
        {p::kPayments, t::kNavFinance},
        {p::kConflicts, t::kNavOutbox},
        {p::kShiftCloseout, t::kShiftCloseout},
        {p::kSettings, t::kNavSettings},
    };
    // The whole path has to match: a known route with a further segment after it finds no entry
    // and gets the front desk's title.
    for (const auto &[route, title] : titles)
        if (path == QLatin1String(route))
            return title;
    return t::kNavFrontDesk;
}

QWidget *makeShellPlainPage(const QString &path, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(new DeskPageHeader(shellPageTitle(path)));
    // Takes up the free height, which keeps the header at the top.
    column->addStretch(1);
    return page;
}

}  // namespace navira
