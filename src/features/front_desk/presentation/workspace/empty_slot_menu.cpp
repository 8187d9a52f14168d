/*
 * Offers the actions permitted on a free slot of the grid and runs the flow of the one chosen.
 * showEmptySlotMenu() leads the way: it reads the permissions, builds an EmptySlotMenu and waits
 * for its answer. A click on an entry and its letter key both end in choose(), which closes the
 * panel with the action as an int. That int is turned back into an action after the wait, and the
 * matching flow receives the original request. The same permissions decide which entries exist and
 * which keys answer, so the two cannot disagree.
 */
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"

#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_icon.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/front_desk_texts.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace navira {

namespace ft = front_desk_texts;

namespace {

// The colour of an entry's glyph: a theme tone (read as it is painted, so it follows a live
// switch) or, without one, a colour of its own.
struct SlotMenuTint
{
    DeskTone tone = nullptr;
    QColor color;
};

// One entry: glyph, title over subtitle and the key chip; announced as one button.
class SlotMenuEntry : public QAbstractButton
{
public:
    SlotMenuEntry(NvGlyphId glyph,
                  SlotMenuTint tint,
                  QString title,
                  QString subtitle,
                  QChar key,
                  QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_tint(tint)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_key(key)
    {
        // Read from the members, because the parameters have been moved from by now. Title and
        // subtitle are joined since both are painted by hand and a screen reader would otherwise
        // miss the subtitle.
        setAccessibleName(m_title + ft::kListComma + m_subtitle);
        setText(m_title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(56);
        // Asks Qt for a repaint when the pointer enters or leaves; the highlight in paintEvent()
        // depends on it.
        setAttribute(Qt::WA_Hover);
    }

    // Slightly narrower than the room in the menu, whose fixed 380 less two margins of 16 leaves
    // 348; the column stretches the entry to fit.
    QSize sizeHint() const override { return {340, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours are looked up on every paint and not stored, so an open menu takes on a new
        // theme at its next repaint.
        const DeskColors colors(this);
        const AppThemeData &theme = AppTheme::current();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (underMouse() || hasFocus())
            p.fillPath(
                [&] {
                    QPainterPath path;
                    path.addRoundedRect(area, 8, 8);
                    return path;
                }(),
                colors.deskHover());
        // The glyph sits at the reading start. In an entry 348 wide it begins at 315.5 right to
        // left and at 12.5 left to right; the key chip mirrors it at the other end.
        const double glyphX = rtl ? area.right() - 12 - 20 : area.left() + 12;
        nvPaintGlyph(p,
                     QRectF(glyphX, area.center().y() - 10, 20, 20),
                     nvGlyph(m_glyph),
                     m_tint.tone ? (colors.*m_tint.tone)() : m_tint.color);
        // Keeps 44 free on both sides, so the same area serves either direction. The glyph takes
        // 12 + 20 of it and the key chip 12 + 22, leaving gaps of 12 and 10 before the text.
        const QRectF text
            = rtl ? QRectF(area.left() + 44, area.top(), area.width() - 44 - 44, area.height())
                  : QRectF(area.left() + 44, area.top(), area.width() - 44 - 44, area.height());
        // The side is already chosen from the layout direction; AlignAbsolute stops Qt from
        // mirroring it a second time.
        const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(deskStyleAt(theme.bodyMedium, 13, 600).font());
        p.setPen(colors.deskTextStrong());
        p.drawText(text.adjusted(0, 9, 0, 0), side | Qt::AlignTop, m_title);
        p.setFont(deskStyleAt(theme.labelMedium, 11).font());
        p.setPen(colors.deskTextMuted());
        // Title and subtitle share one area, the title hung 9 pixels from its top and the subtitle
        // set 9 from its bottom, so a change of the entry's height moves them apart or together.
        p.drawText(text.adjusted(0, 0, 0, -9), side | Qt::AlignBottom, m_subtitle);
        // The key chip at the far end, the letter left to right.
        const QRectF chip(
            rtl ? area.left() + 12 : area.right() - 12 - 22, area.center().y() - 11, 22, 22);
        p.setPen(QPen(colors.deskBorderSoft(), 1));
        p.setBrush(colors.deskSurfaceSubtle());
        p.drawRoundedRect(chip, 5, 5);
        p.setFont(deskStyleAt(theme.labelMedium, 11, 600).font());
        p.setPen(colors.deskTextSubtle());
        p.drawText(chip, Qt::AlignCenter, QString(m_key));
        if (hasFocus())
            deskPaintFocusRing(p, area, 8);
    }

private:
    NvGlyphId m_glyph;
    SlotMenuTint m_tint;
    QString m_title;
    QString m_subtitle;
    QChar m_key;
};

}  // namespace

// Leaves walkIn false whenever appointment is false. EmptySlotPermissions::none() counts on this:
// it looks at appointment and blockTime alone.
EmptySlotPermissions readEmptySlotPermissions(state::ProviderContainer &container)
{
    EmptySlotPermissions permissions;
    permissions.appointment = container.read(deskMayProvider(QStringLiteral("CreateAppointment")));
    // The second question is asked only when the first is yes.
    permissions.walkIn = permissions.appointment
                         && container.read(deskMayProvider(QStringLiteral("CreatePatient")));
    permissions.blockTime
        = container.read(deskMayProvider(QStringLiteral("CreateAvailabilityException")));
    return permissions;
}

QString emptySlotMenuTitle(int minute,
                           const QString &therapistId,
                           const std::vector<TherapistDemo> &therapists)
{
    // Stays in place when the id is empty or matches none of the therapists, so the title is
    // complete in every case.
    QString name = ft::kNoTherapistName;
    for (const TherapistDemo &therapist : therapists)
        if (therapist.id == therapistId) {
            name = therapist.name;
            break;
        }
    return ft::kSlotMenuTitle + gridTimeText(minute) + ft::kSlotMenuDash + name;
}

// Adds a button only for what is permitted, so an action that is not allowed is absent and not
// greyed out. The permissions are also kept for keyPressEvent(), which applies them to the letter
// keys.
EmptySlotMenu::EmptySlotMenu(state::ProviderContainer &container,
                             const QString &title,
                             EmptySlotPermissions permissions,
                             bool offline,
                             QWidget *parent)
    : DeskOverlayScreen(container, parent), m_permissions(permissions)
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(title);
    setFixedWidth(kMaxWidth);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 14);
    column->setSpacing(4);
    auto *heading = deskPlainLabel(
        title, deskStyleAt(theme.titleMedium, 15, 700), &DeskColors::deskTextStrong, this);
    column->addWidget(heading);
    column->addSpacing(8);
    // Captures by reference because it is used only within this constructor. The click handler
    // outlives it and therefore copies the action. Layout and m_entries are filled together, which
    // keeps entries() in the order on screen.
    const auto add = [&](EmptySlotAction action,
                         NvGlyphId glyph,
                         SlotMenuTint tint,
                         const QString &name,
                         const QString &note,
                         QChar key) {
        auto *entry = new SlotMenuEntry(glyph, tint, name, note, key, this);
        connect(entry, &QAbstractButton::clicked, this, [this, action] { choose(action); });
        column->addWidget(entry);
        m_entries.push_back(entry);
    };
    if (permissions.appointment)
        add(EmptySlotAction::appointment,
            NvGlyphId::Booked,
            {&DeskColors::deskAccent, {}},
            ft::kSlotNewAppointment,
            ft::kSlotNewAppointmentNote,
            QLatin1Char('N'));
    // Has no tone, so its green is the same in both themes, unlike the other two entries.
    if (permissions.walkIn)
        add(EmptySlotAction::walkIn,
            NvGlyphId::PatientAdd,
            {nullptr, QColor::fromRgba(0xFF1B9E4Bu)},
            ft::kSlotWalkIn,
            ft::kSlotWalkInNote,
            QLatin1Char('W'));
    if (permissions.blockTime)
        add(EmptySlotAction::blockTime,
            NvGlyphId::Block,
            {&DeskColors::deskCaution, {}},
            ft::kSlotBlockTime,
            ft::kSlotBlockTimeNote,
            QLatin1Char('X'));
    // Adds a hint line and nothing more; the entries stay enabled while offline.
    if (offline) {
        column->addSpacing(6);
        auto *hint = new QWidget(this);
        auto *row = new QHBoxLayout(hint);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(8);
        auto *icon = new QLabel(hint);
        icon->setFixedSize(16, 16);
        icon->setTextFormat(Qt::PlainText);
        const auto paintIcon = [icon] {
            // 32 device pixels at a ratio of 2 make a 16 by 16 icon, so the glyph is drawn in
            // logical coordinates and stays sharp on dense screens.
            QPixmap pixmap(32, 32);
            pixmap.setDevicePixelRatio(2);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            nvPaintGlyph(p,
                         QRectF(0, 0, 16, 16),
                         nvGlyph(NvGlyphId::Info),
                         DeskColors(icon).deskTextMuted());
            // The painter has to be finished before the pixmap it draws on is handed to the label.
            p.end();
            icon->setPixmap(pixmap);
        };
        paintIcon();
        // The colour is fixed in the pixmap once drawn, so a theme switch needs it drawn anew; the
        // entries need no such step.
        deskFollowTheme(icon, paintIcon);
        row->addWidget(icon);
        row->addWidget(deskPlainLabel(ft::kSlotOfflineHint,
                                      deskStyleAt(theme.labelMedium, 12),
                                      &DeskColors::deskTextMuted,
                                      hint),
                       1);
        column->addWidget(hint);
    }
}

void EmptySlotMenu::showEvent(QShowEvent *event)
{
    DeskOverlayScreen::showEvent(event);
    // The panel takes the keyboard as it opens, so that N, W and X reach it.
    setFocus(Qt::OtherFocusReason);
}

// The first choice wins: a key pressed after a click, while the overlay is already closed, must
// not send a second answer.
void EmptySlotMenu::choose(EmptySlotAction action)
{
    if (!isClosed())
        closeOverlay(int(action));
}

void EmptySlotMenu::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is ignored, but any other modifier passes the event on, so Ctrl+N does not
    // start an appointment. A letter whose action is not permitted goes to the base class as well.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (event->key() == Qt::Key_N && m_permissions.appointment) {
            choose(EmptySlotAction::appointment);
            return;
        }
        if (event->key() == Qt::Key_W && m_permissions.walkIn) {
            choose(EmptySlotAction::walkIn);
            return;
        }
        if (event->key() == Qt::Key_X && m_permissions.blockTime) {
            choose(EmptySlotAction::blockTime);
            return;
        }
    }
    DeskOverlayScreen::keyPressEvent(event);
}

// Request and flows are taken by value so that they live in the coroutine's frame; references
// could be left dangling while the menu is open.
QCoro::Task<> showEmptySlotMenu(QWidget *context,
                                state::ProviderContainer &container,
                                EmptySlotRequest request,
                                EmptySlotFlows flows)
{
    const EmptySlotPermissions permissions = readEmptySlotPermissions(container);
    // Without this an empty panel would open, as neither entry could be added and a walk-in is not
    // possible alone.
    if (permissions.none())
        co_return;
    // A missing offline function counts as online. The question is asked once, before the menu
    // opens.
    const bool offline = flows.offline && flows.offline();
    // The menu may stay open for a long time, and the context can be destroyed meanwhile; the
    // guarded pointer lets the check after the wait notice it.
    QPointer<QWidget> alive(context);
    auto *menu = new EmptySlotMenu(
        container,
        emptySlotMenuTitle(request.minute, request.therapistId, request.therapists),
        permissions,
        offline);
    const QVariant answer = co_await menu->showDialog(context);
    // Validity must be tested before the conversion: a dismissed menu gives an invalid QVariant,
    // whose toInt() is 0, and 0 is EmptySlotAction::appointment.
    if (!answer.isValid() || !alive)
        co_return;
    EmptySlotFlows::Flow flow;
    switch (EmptySlotAction(answer.toInt())) {
        case EmptySlotAction::appointment:
            flow = flows.newAppointment;
            break;
        case EmptySlotAction::walkIn:
            flow = flows.walkIn;
            break;
        case EmptySlotAction::blockTime:
            flow = flows.blockTime;
            break;
    }
    // An entry whose flow was not supplied ends here quietly. The local copy of the flow stays
    // alive in this frame until the awaited task is done, and the request can be moved as this is
    // its last use.
    if (flow)
        co_await flow(alive.data(), std::move(request));
}

}  // namespace navira
