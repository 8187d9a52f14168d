/*
 * Keeps what the features add in vectors and answers lookups by scanning them. Routes, quick
 * creates, openers and menus are refused under a taken name before anything is stored, while
 * set-ups and warm-ups may repeat. Page lookups go by index instead: routes() hands out the
 * patterns, a match comes back with an index, and routeOf turns it into the entry that makes the
 * page and its key.
 */
#include "core/screen/desk_feature_registry.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace navira {

namespace {

[[noreturn]] void refuseSecondEntry(const char *what, const QString &name)
{
    throw std::invalid_argument(std::string("DeskFeatureRegistry: ") + what + " \""
                                + name.toStdString() + "\" is registered twice");
}

QString recordKindName(DeskRecordKind kind)
{
    // A value outside the enum leaves the switch and is named by its number, so a cast 7 reads
    // "7".
    switch (kind) {
        case DeskRecordKind::patient:
            return QStringLiteral("patient");
        case DeskRecordKind::appointment:
            return QStringLiteral("appointment");
        case DeskRecordKind::payment:
            return QStringLiteral("payment");
    }
    return QString::number(int(kind));
}

}  // namespace

QString deskDefaultPageKey(const router::RouteMatch &match)
{
    // Without a pattern the path alone is the key, so /x?a=1 and /x?a=2 share the key /x.
    return match.pattern.isEmpty() ? match.location.path() : match.pattern;
}

void DeskFeatureRegistry::addRoute(DeskRoute route)
{
    // Checked before the push, so a refused route leaves the list and its indexes as they were.
    // Patterns compare as exact text.
    for (const DeskRoute &added : m_routes)
        if (added.pattern == route.pattern)
            refuseSecondEntry("the route", route.pattern);
    m_routes.push_back(std::move(route));
}

void DeskFeatureRegistry::addQuickCreate(DeskQuickCreate entry)
{
    if (quickCreate(entry.intent))
        refuseSecondEntry("the quick-create entry", entry.intent);
    // The push may move the entries, so a pointer taken from quickCreate() earlier must not be
    // used after an add.
    m_quickCreates.push_back(std::move(entry));
}

void DeskFeatureRegistry::addRecordOpener(DeskRecordOpener opener)
{
    for (const DeskRecordOpener &added : m_recordOpeners)
        if (added.kind == opener.kind)
            refuseSecondEntry("the opener of the record kind", recordKindName(opener.kind));
    m_recordOpeners.push_back(std::move(opener));
}

void DeskFeatureRegistry::addRecordMenu(DeskRecordMenu menu)
{
    for (const DeskRecordMenu &added : m_recordMenus)
        if (added.kind == menu.kind)
            refuseSecondEntry("the menu of the record kind", recordKindName(menu.kind));
    m_recordMenus.push_back(std::move(menu));
}

void DeskFeatureRegistry::addProviderSetup(std::function<void(state::ProviderContainer &)> setup)
{
    m_setups.push_back(std::move(setup));
}

QList<router::Route> DeskFeatureRegistry::routes() const
{
    // Entry i here is m_routes[i]. routeOf relies on that, so nothing may be filtered out or
    // sorted.
    QList<router::Route> out;
    out.reserve(qsizetype(m_routes.size()));
    for (const DeskRoute &route : m_routes)
        out.append(router::Route{route.pattern});
    return out;
}

const DeskRoute *DeskFeatureRegistry::routeOf(const router::RouteMatch &match) const
{
    const int index = match.routeIndex;
    // An index alone does not prove the match belongs to this registry. With 3 routes, index 3 is
    // refused, and index 1 counts only if m_routes[1] has the match's pattern.
    if (!match.isMatched() || index < 0 || std::size_t(index) >= m_routes.size()
        || m_routes[std::size_t(index)].pattern != match.pattern)
        return nullptr;
    return &m_routes[std::size_t(index)];
}

DeskScreen *DeskFeatureRegistry::makePage(const DeskRouteContext &context) const
{
    const DeskRoute *route = routeOf(context.match);
    return route ? route->page(context) : nullptr;
}

QString DeskFeatureRegistry::pageKey(const router::RouteMatch &match) const
{
    const DeskRoute *route = routeOf(match);
    // A route's own function gets the whole match, so it can tell pages apart by their query.
    return route && route->pageKey ? route->pageKey(match) : deskDefaultPageKey(match);
}

const DeskQuickCreate *DeskFeatureRegistry::quickCreate(const QString &intent) const
{
    const auto found = std::find_if(m_quickCreates.begin(),
                                    m_quickCreates.end(),
                                    [&](const auto &entry) { return entry.intent == intent; });
    return found == m_quickCreates.end() ? nullptr : &*found;
}

bool DeskFeatureRegistry::openRecord(DeskRecordKind kind,
                                     state::ProviderContainer &container,
                                     QWidget *context,
                                     const QString &id) const
{
    for (const DeskRecordOpener &opener : m_recordOpeners) {
        // An opener added without a function is passed over, so the caller gets false as if the
        // kind had none.
        if (opener.kind == kind && opener.open) {
            opener.open(container, context, id);
            return true;
        }
    }
    return false;
}

bool DeskFeatureRegistry::openRecordMenu(DeskRecordKind kind,
                                         state::ProviderContainer &container,
                                         QWidget *context,
                                         const QString &id,
                                         QPoint globalPosition) const
{
    for (const DeskRecordMenu &menu : m_recordMenus) {
        if (menu.kind == kind && menu.open) {
            menu.open(container, context, id, globalPosition);
            return true;
        }
    }
    return false;
}

void DeskFeatureRegistry::addIdleWarmUp(std::function<void(state::ProviderContainer &)> warmUp)
{
    m_warmUps.push_back(std::move(warmUp));
}

void DeskFeatureRegistry::setUpProviders(state::ProviderContainer &container) const
{
    // An exception from one set-up leaves the later ones unrun.
    for (const auto &setup : m_setups)
        setup(container);
}

const state::Provider<std::shared_ptr<const DeskFeatureRegistry>> deskFeatureRegistryProvider{
    "deskFeatureRegistryProvider", [](state::Ref &) {
        // With no entries, makePage gives null, openRecord gives false and pageKey falls back to
        // the default key.
        return std::make_shared<const DeskFeatureRegistry>();
    }};

}  // namespace navira
