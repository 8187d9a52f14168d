/*
 * Checks the pure functions behind the command palette and the shortcuts help, with no database or
 * widget involved. Most tests walk a table of named cases, and SCOPED_TRACE puts the case's name
 * into a failure message. The palette cases pass a query, the permitted destinations and an
 * optional entity state to buildPaletteGroups, then judge the groups by their titles and by the
 * empty view derived from them. The remaining tests cover moving the highlight, the payments link
 * and the sections of the shortcuts help.
 */
#include "features/shell/domain/palette_view.h"
#include "features/shell/domain/shortcut_sections.h"
#include "features/shell/shell_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using D = ShellDestination;

// Keeps the order of the hits, so comparing the result with an expected list checks the order as
// well as the content.
QStringList titlesOf(const std::vector<PaletteHit> &hits)
{
    QStringList titles;
    for (const PaletteHit &hit : hits)
        titles.push_back(hit.title);
    return titles;
}

QStringList groupTitles(const std::vector<PaletteGroup> &groups)
{
    QStringList titles;
    for (const PaletteGroup &group : groups)
        titles.push_back(group.title);
    return titles;
}

// The five destinations the palette cases treat as full permission; D::schedule also exists but is
// not in this set.
const ShellDestinations kEveryDestination
    = {D::frontDesk, D::patients, D::payments, D::conflicts, D::settings};

// Five destinations yield six pages, because closing the shift is a page without a destination of
// its own in the set. The one-letter case shows that a query matches anywhere in a title: «م»
// finds «تنظیمات», where it stands near the end, and drops «صندوق ارسال» and «بستن شیفت», which
// lack it. The query with Arabic letters also has spaces around it, so it passes only if they are
// trimmed.
TEST(PaletteViewTest, PagesFollowPermissionsAndTheQuery)
{
    const ShellDestinations receptionist = {D::frontDesk, D::patients, D::settings};
    const struct
    {
        const char *name;
        QString query;
        ShellDestinations permitted;
        QStringList pages;
    } cases[] = {
        {"everything",
         QString(),
         kEveryDestination,
         {QStringLiteral("میز پذیرش"),
          QStringLiteral("مراجعان"),
          QStringLiteral("مالی"),
          QStringLiteral("صندوق ارسال"),
          QStringLiteral("بستن شیفت"),
          QStringLiteral("تنظیمات")}},
        // Closing the shift shows by the router's rule for its page, so it never bounces.
        {"receptionist",
         QString(),
         receptionist,
         {QStringLiteral("میز پذیرش"), QStringLiteral("مراجعان"), QStringLiteral("تنظیمات")}},
        {"one_letter",
         QStringLiteral("م"),
         kEveryDestination,
         {QStringLiteral("میز پذیرش"),
          QStringLiteral("مراجعان"),
          QStringLiteral("مالی"),
          QStringLiteral("تنظیمات")}},
        // Arabic kaf and yeh normalise to their Persian letters.
        {"arabic_letters",
         QStringLiteral(" شيفت "),
         kEveryDestination,
         {QStringLiteral("بستن شیفت")}},
        {"nothing_permitted", QString(), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without an entity state only pages can appear, so the flattened hits are exactly the
        // page titles.
        const auto groups = buildPaletteGroups(c.query, c.permitted, std::nullopt);
        EXPECT_EQ(titlesOf(flattenPaletteGroups(groups)), c.pages);
        // When no page remains the group itself must go too; an empty group would leave a heading
        // with nothing under it.
        EXPECT_EQ(groups.empty(), c.pages.isEmpty());
    }
}

TEST(PaletteViewTest, EntityGroupsAppearFromTheSecondCharacter)
{
    // The title has no «مرا» in it, yet the last case expects this patient for that query: hits in
    // the entity state are taken as found and not matched against the query again.
    PaletteHit patient{QStringLiteral("patient:p1"),
                       PaletteHitKind::patient,
                       QStringLiteral("سارا رضایی"),
                       QString(),
                       NvGlyphId::Patients,
                       QStringLiteral("p1"),
                       std::nullopt};
    // The flag says whether the search is still running; the three lists after it are patients,
    // appointments and payments, in the order their groups appear.
    const PaletteEntityState found{false, {{patient}, {}, {}}};
    // Still running with no hits: the three entity groups are expected all the same, whereas a
    // finished search drops the groups that found nothing.
    const PaletteEntityState loading{true, {}};
    const struct
    {
        const char *name;
        QString query;
        std::optional<PaletteEntityState> entities;
        QStringList groups;
        PaletteEmptyView empty;
    } cases[] = {
        {"one_character_no_page",
         QStringLiteral("ژ"),
         std::nullopt,
         {},
         PaletteEmptyView::typeMore},
        {"found",
         QStringLiteral("رض"),
         found,
         {shell_texts::kPatientsGroup},
         PaletteEmptyView::none},
        {"loading",
         QStringLiteral("رض"),
         loading,
         {shell_texts::kPatientsGroup,
          shell_texts::kAppointmentsGroup,
          shell_texts::kPaymentsGroup},
         PaletteEmptyView::searching},
        {"nothing", QStringLiteral("رض"), PaletteEntityState{}, {}, PaletteEmptyView::noResults},
        // Pages that match come first.
        {"page_and_patient",
         QStringLiteral("مرا"),
         found,
         {shell_texts::kPagesGroup, shell_texts::kPatientsGroup},
         PaletteEmptyView::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto groups = buildPaletteGroups(c.query, kEveryDestination, c.entities);
        EXPECT_EQ(groupTitles(groups), c.groups);
        // The empty view gets no entity state, so it has to tell a running search from a fruitless
        // one by the groups alone. With no groups at all the query decides: one character asks for
        // more typing, two or more mean no results.
        EXPECT_EQ(paletteEmptyView(c.query, groups), c.empty);
    }
}

TEST(PaletteViewTest, HighlightWrapsAndClamps)
{
    const struct
    {
        const char *name;
        int highlighted;
        int step;  // 0: clamp only
        int count;
        int expected;
    } cases[] = {
        {"down_from_last_wraps", 4, 1, 5, 0},
        {"up_from_first_wraps", 0, -1, 5, 4},
        {"down", 1, 1, 5, 2},
        {"empty_keeps", 0, 1, 0, 0},
        {"shrunk_under_highlight", 7, 0, 3, 2},
        {"shrunk_to_nothing", 7, 0, 0, 0},
        {"inside_stays", 1, 0, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stepping wraps and clamping does not: from 4 in a list of 5 a step down gives 0, while 7
        // clamped to a list of 3 gives 2. Both must return 0 for an empty list, where a bare
        // modulo by the count would divide by zero.
        const int result = c.step == 0 ? clampPaletteHighlight(c.highlighted, c.count)
                                       : stepPaletteHighlight(c.highlighted, c.step, c.count);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(PaletteViewTest, PaymentsOpenFilteredByTheTrimmedQuery)
{
    EXPECT_EQ(palettePaymentsLocation(QStringLiteral("  250000 ")),
              QStringLiteral("/payments?q=250000"));
    // Encoded, the query stays a single value; a raw & would end q after "a" and start a second
    // parameter.
    EXPECT_EQ(palettePaymentsLocation(QStringLiteral("a&b=c")),
              QStringLiteral("/payments?q=a%26b%3Dc"));
}

TEST(ShortcutSectionsTest, QuickCreateRowsFollowWhatIsEnabled)
{
    // The key is given as a lower-case Latin letter and the help is expected to show it in upper
    // case, so 'b' becomes "B".
    const QuickCreateShortcut appointment{
        QStringLiteral("نوبت جدید"), NvGlyphId::Booked, QLatin1Char('b')};
    const QuickCreateShortcut dayNote{
        QStringLiteral("یادداشت روز"), NvGlyphId::Note, QLatin1Char('n')};
    const struct
    {
        const char *name;
        std::vector<QuickCreateShortcut> enabled;
        QStringList sections;
        std::vector<ShortcutRow> quickRows;
    } cases[] = {
        {"nothing", {}, {shell_texts::kSearchSection, shell_texts::kDaySection}, {}},
        {"day_note_only",
         {dayNote},
         {shell_texts::kSearchSection, shell_texts::kQuickCreateSection, shell_texts::kDaySection},
         {{QStringLiteral("یادداشت روز"), {QStringLiteral("N")}, NvGlyphId::Note}}},
        {"two",
         {appointment, dayNote},
         {shell_texts::kSearchSection, shell_texts::kQuickCreateSection, shell_texts::kDaySection},
         {{QStringLiteral("نوبت جدید"), {QStringLiteral("B")}, NvGlyphId::Booked},
          {QStringLiteral("یادداشت روز"), {QStringLiteral("N")}, NvGlyphId::Note}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = shortcutSections(c.enabled);
        QStringList titles;
        for (const auto &s : sections)
            titles.push_back(s.title);
        EXPECT_EQ(titles, c.sections);
        // With nothing enabled there are two sections and index 1 is the day section, so the quick
        // rows are compared only when the middle section exists.
        if (sections.size() == 3) {
            EXPECT_EQ(sections[1].rows, c.quickRows);
        }
        // Left moves forward in time in the right-to-left day view.
        EXPECT_EQ(sections.back().rows[0].keys, QStringList{QStringLiteral("→")});
        EXPECT_EQ(sections.back().rows[1].keys, QStringList{QStringLiteral("←")});
        // The search section stays first and the day section last in each case, which is why front
        // and back work for two sections as well as three.
        EXPECT_EQ(sections.front().rows[0].keys,
                  (QStringList{QStringLiteral("/"), shell_texts::kOr, QStringLiteral("Ctrl+K")}));
    }
}

}  // namespace
}  // namespace navira
