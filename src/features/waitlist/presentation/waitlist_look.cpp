/*
 * Turns waitlist codes into badge looks and builds the small labels and table height its views
 * share. Each look function takes its label and colours from the code it is given, and keeps
 * nothing between calls. Priority and sync colours are read through DeskColors for the given
 * widget, so a caller that stores a look must ask again after a theme switch.
 */
#include "features/waitlist/presentation/waitlist_look.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "features/waitlist/waitlist_texts.h"

#include <QLabel>

namespace navira {

namespace texts = waitlist_texts;

DeskBadge::Look waitlistPriorityLook(const QString &priority, const QWidget *context)
{
    const DeskColors colors(context);
    DeskBadge::Look look;
    look.label = waitlistPriorityLabelFa(priority);
    if (priority == u"URGENT") {
        look.color = colors.deskDanger();
        look.background = colors.deskDangerBg();
    } else if (priority == u"HIGH") {
        look.color = colors.deskWarn();
        look.background = colors.deskWarnBg();
    } else if (priority == u"LOW") {
        look.color = colors.deskTextMuted();
        look.background = colors.deskHover();
    } else {
        look.color = colors.deskAccent();
        look.background = colors.deskAccentBg();
    }
    return look;
}

DeskBadge::Look waitlistStatusLook(const QString &status)
{
    DeskBadge::Look look;
    look.label = waitlistStatusLabelFa(status);
    // Both colours are opaque constants rather than theme colours, which is why no context widget
    // is needed.
    look.color = QColor::fromRgba(status == u"ACTIVE" ? 0xFF109385u : 0xFF197E92u);
    return look;
}

// Every state except "rejected" and "conflicted" ends as "not sent", even "clean", so callers must
// rule out a settled row first.
DeskBadge::Look waitlistSyncLook(const QString &syncState, const QWidget *context)
{
    const DeskColors colors(context);
    DeskBadge::Look look;
    look.dot = true;
    if (syncState == u"rejected" || syncState == u"conflicted") {
        const bool refused = syncState == u"rejected";
        look.label = refused ? texts::kSyncRefused : texts::kSyncConflicted;
        look.semanticLabel = refused ? texts::kSyncRefusedSpoken : texts::kSyncConflictedSpoken;
        look.color = colors.deskDanger();
        look.background = colors.deskDangerBg();
        return look;
    }
    look.label = texts::kNotSent;
    look.color = colors.deskCaution();
    look.background = colors.deskCautionBg();
    look.semanticLabel = texts::kNotSentSpoken;
    return look;
}

QLabel *waitlistMutedLabel(const QString &text, QWidget *parent)
{
    QLabel *label = deskPlainLabel(
        text, AppTheme::current().bodySmall, DeskColors(parent).deskTextMuted(), parent);
    label->setWordWrap(true);
    return label;
}

QLabel *waitlistHeading(const QString &text, QWidget *parent, const QColor &color)
{
    return deskPlainLabel(text, AppTheme::current().labelLarge, color, parent);
}

// The height is computed once from the present row count, so call this again after the rows
// change. With a header of 36 and 3 rows of 40 it gives 36 + 120 + 8 = 164.
void waitlistFitTable(DeskListFrame *table)
{
    DeskListView *view = table->view();
    table->setFixedHeight(view->headerHeight() + table->rowCount() * view->rowHeight() + 8);
}

}  // namespace navira
