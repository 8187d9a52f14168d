/*
 * Shows the settings page from a single value, m_view. bind() fills that view from the chosen
 * sources and listens for their changes; render() drops a view equal to the shown one and
 * otherwise stores it and calls rebuild(). That builds a new copy of each card, keeps the card on
 * the page when both have the same content, and swaps it when they differ, so a control in use
 * survives unrelated updates. Controls write settings through storeSettings() and don't touch the
 * view. The update control is one long-lived widget that moves between copies of the about card.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/config/app_config.h"
#include "core/db/local_database_providers.h"
#include "core/db/mirror_wipe_losses.h"
#include "core/domain/role_label.h"
#include "core/l10n/persian_numerals.h"
#include "core/session/desk_user_name.h"
#include "core/session/session_providers.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/sync_engine/sync_controller.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/updates/update_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/settings/presentation/change_pin_dialog.h"
#include "features/settings/presentation/update_control.h"
#include "features/settings/settings_texts.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace navira {

namespace {

constexpr int kSettingsLabelWidth = 110;
constexpr int kSettingsMaxWidth = 760;
// Keys of the dynamic properties set while cards and rows are built. cardTitles(), rowValue() and
// rebuild() find widgets by them, and settingsCardContent() compares their values too.
const char *const kCardTitleProperty = "settingsCardTitle";
const char *const kRowLabelProperty = "settingsRowLabel";
const char *const kRowValueProperty = "settingsRowValue";
const char *const kUpdateSlotName = "settingsUpdateSlot";

// What a card shows and offers, read from its widgets (texts, values, states, names), to tell a
// card built anew from the one on the page; what lies inside `skipped` is left out.
QString settingsCardContent(const QWidget *card, const QWidget *skipped)
{
    QStringList parts;
    // The search goes through all descendants but leaves out the card itself; rebuild() has
    // already matched the card's own title.
    for (const QObject *object : card->findChildren<QObject *>()) {
        const QObject *owner = object;
        // Climbs the parents until it meets `skipped` or runs out. A non-null owner afterwards
        // means the object is `skipped` or lies inside it; with a null `skipped` the climb ends at
        // null and nothing is left out.
        while (owner && owner != skipped)
            owner = owner->parent();
        if (skipped && owner)
            continue;
        const auto *widget = qobject_cast<const QWidget *>(object);
        // Class and object names make the structure count, so a different kind of widget with the
        // same text still makes the cards differ.
        parts << QString::fromLatin1(object->metaObject()->className()) << object->objectName();
        // A card not yet shown reports its widgets as hidden too. Counting only an explicit show
        // or hide keeps that from making a fresh card differ from the shown one.
        if (widget)
            parts << QString::number(widget->isHidden()
                                     && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                  << QString::number(widget->isEnabled()) << widget->accessibleName()
                  << widget->toolTip();
        // Menu entries are actions, not widgets; reading them lets a moved tick in the auto-lock
        // menu count as a change.
        if (const auto *action = qobject_cast<const QAction *>(object))
            parts << action->text() << QString::number(action->isChecked())
                  << action->data().toString();
        // Read by property name, so labels, buttons and switches need no cast; an object without
        // the property gives an invalid value and adds nothing.
        for (const char *name : {"text", "checked"}) {
            const QVariant value = object->property(name);
            if (value.isValid())
                parts << value.toString();
        }
        // Qt's own ("_q_…") are how it was drawn so far, not what it shows.
        for (const QByteArray &name : object->dynamicPropertyNames()) {
            if (!name.startsWith("_q_"))
                parts << QString::fromLatin1(name) << object->property(name.constData()).toString();
        }
    }
    // The separator is a control character that isn't expected in shown texts. Without it the
    // parts "ab", "c" and "a", "bc" would join to the same string.
    return parts.join(QChar(0x1F));
}

// Declared early because settingsSizeShown() uses it before its definition.
QString settingsText(const char *text);

// A number as shown: Persian digits, a point between digits the Persian decimal mark (a point
// beside Persian digits is read as their zero).
QString settingsNumbersShown(const QString &value)
{
    QString shown = PersianNumerals::toPersian(value);
    // The bounds leave out the first and last character, so both neighbours exist; a text shorter
    // than three characters skips the loop. "3.4" becomes "۳٫۴", while a point at the end of the
    // text stays.
    for (qsizetype i = 1; i + 1 < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('.') && shown[i - 1].isDigit() && shown[i + 1].isDigit())
            shown[i] = QChar(0x066B);
    }
    return shown;
}

// A size ("3.4 MB") as shown: its number as above and its unit in Persian ("۳٫۴ مگابایت"), so
// the whole reads right to left in its row.
QString settingsSizeShown(const QString &size)
{
    // The space before each unit is part of the match: "3.4 MB" doesn't end in " B", so the order
    // of the entries doesn't matter.
    static const std::pair<const char *, const char *> kUnits[]
        = {{" GB", settings_texts::kGigabytes},
           {" MB", settings_texts::kMegabytes},
           {" KB", settings_texts::kKilobytes},
           {" B", settings_texts::kBytes}};
    for (const auto &[latin, persian] : kUnits) {
        // For "18.6 MB" the suffix is three characters long, so "18.6" is left to convert before
        // the Persian unit is added.
        if (size.endsWith(QLatin1String(latin)))
            return settingsNumbersShown(size.chopped(int(qstrlen(latin)))) + QLatin1Char(' ')
                   + settingsText(persian);
    }
    // A label with none of these units, or an empty one, only has its digits and decimal points
    // converted.
    return settingsNumbersShown(size);
}

QString settingsText(const char *text)
{
    return QString::fromUtf8(text);
}

// Sign-out after the confirmation; the context is used only before the question is answered.
QCoro::Task<> confirmSignOut(QWidget *context,
                             db::MirrorWipeLosses losses,
                             std::function<QCoro::Task<>()> clearStoredAuth)
{
    DeskConfirmOptions options;
    options.description = settingsText(settings_texts::kSignOutDescription);
    options.tone = DeskConfirmTone::danger;
    options.warnings = signOutWarnings(losses);
    const bool confirmed = co_await DeskConfirm::show(context,
                                                      settingsText(settings_texts::kSignOut),
                                                      settingsText(settings_texts::kSignOutTitle),
                                                      std::move(options));
    // The function is a by-value parameter, so it lives in the coroutine frame and can still be
    // called, and run to its end, if the page goes away during the question.
    if (confirmed && clearStoredAuth)
        co_await clearStoredAuth();
}

QString lastContactLabel(const std::optional<SyncFacts> &facts)
{
    if (!facts || !facts->lastSyncAt)
        return settingsText(settings_texts::kNone);
    return PersianDateTime::jalaliDateTimeIsolated(*facts->lastSyncAt);
}

}  // namespace

SettingsScreen::SettingsScreen(state::ProviderContainer &container,
                               SettingsSessionEvents events,
                               QWidget *parent)
    : DeskScreen(container, parent), m_events(std::move(events))
{
    setObjectName(QStringLiteral("settingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("settingsPage"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 20, 24, 24);
    auto *holder = new QWidget(page);
    // The page may be wider, but the cards stop at 760 pixels; the stretches on both sides of the
    // holder take up what remains.
    holder->setMaximumWidth(kSettingsMaxWidth);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    const AppThemeData &theme = AppTheme::current();
    m_column->addWidget(deskPlainLabel(settingsText(settings_texts::kTitle),
                                       deskStyleAt(theme.titleLarge, 20, 700),
                                       &DeskColors::deskTextStrong,
                                       holder));
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Created once and without a parent; rebuild() puts it into the about card's slot. Its
    // callbacks keep a reference to the container and a pointer to this page, so both have to
    // outlive its use of them.
    m_update = new UpdateControl(
        {[&container] { return container.notifier(updateControllerProvider).check(); },
         [&container] { return container.notifier(updateControllerProvider).installNow(); },
         [this] {
             // Read when the control asks, so it gets the pending count of the current view and
             // not the one from construction.
             return m_view.sync.pendingCount;
         }});
    m_update->setState(m_view.update);
    // Called directly because render() would drop a view equal to the default one, and the page
    // would stay empty until something changed.
    rebuild();
}

void SettingsScreen::bind(SettingsSources sources)
{
    // The sources are bit flags, so one call can ask for several parts; each part first reads the
    // present values and then listens for later ones.
    const auto follows = [sources](SettingsSources part) {
        return (int(sources) & int(part)) != 0;
    };
    if (follows(SettingsSources::desk)) {
        renderChanged([this](SettingsView &view) {
            view.settings = container().read(deskSettingsProvider);
            view.update = container().read(updateControllerProvider);
        });
        listen(deskSettingsProvider, [this](const DeskSettings &settings) {
            renderChanged([&](SettingsView &view) { view.settings = settings; });
        });
        listen(updateControllerProvider, [this](const UpdateUiState &update) {
            renderChanged([&](SettingsView &view) { view.update = update; });
        });
    }
    if (follows(SettingsSources::workstation)) {
        // Tells signOut() that it can read the losses from the local database. A page bound
        // without this part works from the figures in its view.
        m_readsMirror = true;
        const AppConfig &config = appConfig();
        renderChanged([&](SettingsView &view) {
            view.appVersion = config.appVersion;
            view.deviceLabel = config.deviceLabel;
            view.actor = container().read(activeDeskActorProvider).actor;
        });
        listen(activeDeskActorProvider, [this](const ActiveDeskActor &active) {
            renderChanged([&](SettingsView &view) { view.actor = active.actor; });
        });
        // A state without a value, such as a first load, leaves the last clinic on the page. A
        // finished load that found no connection does have a value, an empty one, and clears it.
        auto showClinic = [this](const state::AsyncValue<std::optional<SettingsClinic>> &value) {
            if (value.hasValue())
                renderChanged([&](SettingsView &view) { view.clinic = *value.value(); });
        };
        // Called once by hand for what is already loaded; the same lambda then serves later
        // changes.
        showClinic(container().read(settingsClinicProvider));
        listen(settingsClinicProvider, showClinic);
    }
    if (follows(SettingsSources::session)) {
        renderChanged([this](SettingsView &view) {
            view.lock = container().notifier(lockControllerProvider).state();
            view.sync = container().notifier(syncControllerProvider).state();
        });
        listen(lockControllerProvider, [this](const LockState &lock) {
            renderChanged([&](SettingsView &view) { view.lock = lock; });
        });
        listen(syncControllerProvider, [this](const SyncSnapshot &sync) {
            renderChanged([&](SettingsView &view) { view.sync = sync; });
        });
        // These facts come from a store's watch and not from a provider, so its result is handed
        // to keep(). The callback uses this page and must not run after it is gone.
        keep(container()
                 .read(syncFactsStoreProvider)
                 ->watch([this](const std::optional<SyncFacts> &facts) {
                     renderChanged([&](SettingsView &view) { view.facts = facts; });
                 }));
    }
}

void SettingsScreen::render(const SettingsView &view)
{
    // Sources may report the same state again; stopping here avoids building a full set of cards
    // just to throw them away.
    if (view == m_view)
        return;
    // Compared before m_view is overwritten, as the old update state is gone after that.
    const bool updateChanged = !(view.update == m_view.update);
    m_view = view;
    // The control needs its state pushed to it, because the card comparison in rebuild() leaves it
    // out on purpose.
    if (updateChanged && m_update)
        m_update->setState(m_view.update);
    rebuild();
}

QStringList SettingsScreen::cardTitles() const
{
    QStringList titles;
    // m_shownCards is kept in page order, so the titles come out from top to bottom.
    for (const QWidget *card : m_shownCards)
        titles << card->property(kCardTitleProperty).toString();
    return titles;
}

std::optional<QString> SettingsScreen::rowValue(const QString &card, const QString &label) const
{
    if (!m_cards)
        return std::nullopt;
    for (QObject *child : m_cards->children()) {
        // The card is matched first because row labels repeat: the clinic and the user card both
        // have a row labelled with kName.
        if (child->property(kCardTitleProperty).toString() != card)
            continue;
        for (auto *value : child->findChildren<QWidget *>()) {
            // Gives the value as it was passed to addInfoRow(), without the direction marks that
            // the painted text may carry.
            if (value->property(kRowLabelProperty).toString() == label)
                return value->property(kRowValueProperty).toString();
        }
    }
    return std::nullopt;
}

DeskSwitch *SettingsScreen::settingSwitch(const QString &title) const
{
    if (!m_cards)
        return nullptr;
    // Finds a switch by the accessible name set in addSwitchRow(). The result is null for a switch
    // that isn't on the page, such as quick sign-in where biometrics aren't available.
    for (auto *control : m_cards->findChildren<DeskSwitch *>()) {
        if (control->accessibleName() == title)
            return control;
    }
    return nullptr;
}

void SettingsScreen::rebuild()
{
    if (!m_column)
        return;
    if (!m_cards) {
        // Made on the first call only. The stretch at the end stays the last item and pushes the
        // cards to the top, however many there are.
        m_cards = new QWidget;
        auto *cards = new QVBoxLayout(m_cards);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(16);
        cards->addStretch(1);
        m_column->addWidget(m_cards, 1);
    }
    using Build = QWidget *(SettingsScreen::*)();
    // The order of this list is the order on the page.
    std::vector<Build> builds{&SettingsScreen::clinicCard,
                              &SettingsScreen::userCard,
                              &SettingsScreen::securityCard,
                              &SettingsScreen::preferencesCard};
    // Checked on each rebuild, so the workstation card comes and goes with the role of the actor
    // or, without one, of the connection.
    if (isOwnerOrAdminRole(settingsRole(m_view.actor, m_view.clinic)))
        builds.push_back(&SettingsScreen::workstationCard);
    builds.insert(
        builds.end(),
        {&SettingsScreen::syncCard, &SettingsScreen::aboutCard, &SettingsScreen::sessionCard});

    std::vector<QWidget *> next;
    for (const Build build : builds) {
        // A card kept as it is keeps its controls: the ones its new copy named are let go.
        const auto controls = std::tuple(m_autoLockMenu, m_changePin, m_lock, m_signOut);
        // Building is not free of side effects: the security and session builders point the four
        // members saved above at the new copy's controls.
        QWidget *fresh = (this->*build)();
        const QString title = fresh->property(kCardTitleProperty).toString();
        // Cards are paired by title, so no two cards may share one; with a shared title both would
        // be compared with the first match.
        const auto shown = std::find_if(m_shownCards.begin(), m_shownCards.end(), [&](QWidget *c) {
            return c->property(kCardTitleProperty).toString() == title;
        });
        if (shown != m_shownCards.end()
            && settingsCardContent(*shown, m_update) == settingsCardContent(fresh, m_update)) {
            // Restored before the copy is deleted, or the members would go on naming controls that
            // no longer belong to the page.
            std::tie(m_autoLockMenu, m_changePin, m_lock, m_signOut) = controls;
            delete fresh;
            next.push_back(*shown);
            continue;
        }
        if (auto *slot = fresh->findChild<QWidget *>(QLatin1String(kUpdateSlotName));
            slot && m_update) {
            // Adding it to the new slot takes the control out of the old about card, so it isn't
            // destroyed together with that card.
            slot->layout()->addWidget(m_update);
            // Qt hides a widget when its parent changes, so it has to be shown again.
            m_update->show();
        }
        next.push_back(fresh);
    }

    auto *cards = static_cast<QVBoxLayout *>(m_cards->layout());
    // Kept cards leave the layout too, since the loop below inserts by position. When the
    // workstation card appears at index 4, for example, the sync card moves from 4 to 5.
    for (QWidget *old : m_shownCards) {
        cards->removeWidget(old);
        if (std::find(next.begin(), next.end(), old) == next.end()) {
            // The old card may hold the control being used: it goes once its event has ended.
            old->hide();
            // Takes the old card out of m_cards at once, so rowValue() and settingSwitch() can't
            // find it while its deletion is still pending.
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    // Positions 0 to n-1 all lie before the closing stretch.
    for (std::size_t i = 0; i < next.size(); ++i)
        cards->insertWidget(int(i), next[i]);
    m_shownCards = std::move(next);
}

QWidget *SettingsScreen::card(const QString &title, QWidget *body)
{
    const AppThemeData &theme = AppTheme::current();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        deskPlainLabel(title, theme.titleMedium, &DeskColors::deskTextStrong, content));
    column->addWidget(body);
    // The card is a child of m_cards from the start, before any layout holds it, so rebuild() has
    // to delete a copy it doesn't use.
    auto *frame = new DeskCard(content, QMargins(16, 16, 16, 16), std::nullopt, m_cards);
    frame->setProperty(kCardTitleProperty, title);
    frame->setAccessibleName(title);
    return frame;
}

void SettingsScreen::addInfoRow(QVBoxLayout *rows,
                                const QString &label,
                                const QString &value,
                                QWidget *chooser,
                                bool leftToRightValue)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *name = deskPlainLabel(label, theme.bodyMedium, &DeskColors::deskTextMuted, nullptr);
    // One fixed width for the labels lines up the values of all rows.
    name->setFixedWidth(kSettingsLabelWidth);
    // A label longer than its column goes on to a second line rather than being cut.
    name->setWordWrap(true);
    row->addWidget(name, 0, Qt::AlignTop);
    // A left-to-right value ("18.6 MB", a version) keeps its own order inside the row.
    const bool leftToRight = leftToRightValue || deskDirectionOf(value) == Qt::LeftToRight;
    // U+2066 and U+2069 isolate the value as left to right, so the right-to-left row around it
    // can't reorder its parts.
    auto *shown = new DeskElidedText(leftToRight ? QChar(0x2066) + value + QChar(0x2069) : value,
                                     theme.bodyMedium,
                                     colors.deskTextBody());
    // The colour is passed as a plain value and wouldn't change with the theme, so it is looked up
    // and set again on a theme change.
    deskFollowTheme(shown, [shown] { shown->setColor(DeskColors(shown).deskTextBody()); });
    shown->setProperty(kRowLabelProperty, label);
    // Stores the bare value for rowValue(). As a dynamic property it also takes part in the card
    // comparison, so a changed value replaces the card.
    shown->setProperty(kRowValueProperty, value);
    shown->setAccessibleName(label);
    row->addWidget(shown, 1, Qt::AlignTop);
    if (chooser)
        row->addWidget(chooser, 0, Qt::AlignTop);
    rows->addLayout(row);
}

DeskSwitch *SettingsScreen::addSwitchRow(QVBoxLayout *rows,
                                         const QString &title,
                                         const std::optional<QString> &subtitle,
                                         bool on)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(deskPlainLabel(title, theme.bodyMedium, &DeskColors::deskTextBody, nullptr));
    if (subtitle) {
        auto *hint
            = deskPlainLabel(*subtitle, theme.bodySmall, &DeskColors::deskTextMuted, nullptr);
        hint->setWordWrap(true);
        texts->addWidget(hint);
    }
    row->addLayout(texts, 1);
    auto *control = new DeskSwitch;
    // Set before the caller connects to toggled, so building a row doesn't write the setting back.
    control->setChecked(on);
    control->setAccessibleName(title);
    row->addWidget(control, 0, Qt::AlignVCenter);
    rows->addLayout(row);
    return control;
}

QWidget *SettingsScreen::clinicCard()
{
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const auto &clinic = m_view.clinic;
    const QString notSet = settingsText(settings_texts::kNotSet);
    // The placeholder stands for a missing connection only; a connection with an empty name shows
    // an empty value.
    addInfoRow(rows, settingsText(settings_texts::kName), clinic ? clinic->clinicName : notSet);
    addInfoRow(rows, settingsText(settings_texts::kBranch), clinic ? clinic->locationName : notSet);
    return card(settingsText(settings_texts::kClinicCard), body);
}

QWidget *SettingsScreen::userCard()
{
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Without an actor the id and name go in empty, and the lock state's users are what is left to
    // find a name from.
    addInfoRow(rows,
               settingsText(settings_texts::kName),
               deskUserDisplayName(m_view.actor ? m_view.actor->userId : QString(),
                                   m_view.actor ? m_view.actor->displayName : QString(),
                                   m_view.lock.signedInUser,
                                   m_view.lock.knownUsers));
    addInfoRow(rows,
               settingsText(settings_texts::kRole),
               roleLabelFa(settingsRole(m_view.actor, m_view.clinic)));
    // An ordinary session has no status row; when the row appears or goes, the card's content
    // differs and the card is replaced.
    if (m_view.actor && m_view.actor->tookOverOffline)
        addInfoRow(rows,
                   settingsText(settings_texts::kStatus),
                   settingsText(settings_texts::kOfflineTakeover));
    return card(settingsText(settings_texts::kUserCard), body);
}

QWidget *SettingsScreen::securityCard()
{
    const DeskSettings &settings = m_view.settings;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    // The chooser marks the stored minutes only when they are one of the choices.
    auto *chooser = new DeskGlyphButton(NvGlyphId::Down, QString(), 16);
    chooser->setTone(&DeskColors::deskTextSubtle);
    chooser->setAccessibleName(settingsText(settings_texts::kAutoLock));
    chooser->setCursor(Qt::PointingHandCursor);
    // The menu belongs to its button and is deleted with it when the card is replaced.
    m_autoLockMenu = new QMenu(chooser);
    auto *group = new QActionGroup(m_autoLockMenu);
    group->setExclusive(true);
    for (const qint64 minutes : kAutoLockChoices) {
        QAction *action = m_autoLockMenu->addAction(autoLockLabel(minutes));
        action->setCheckable(true);
        // With 7 minutes stored no entry is ticked, while the row still reads "۷ دقیقه".
        action->setChecked(minutes == settings.lockTimeoutMinutes);
        action->setData(minutes);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, minutes] {
            // Starts from the provider's present settings and not from the captured view, so a
            // change made elsewhere since this card was built isn't overwritten. The switch
            // handlers below do the same.
            DeskSettings next = container().read(deskSettingsProvider);
            next.lockTimeoutMinutes = minutes;
            storeSettings(next);
        });
    }
    connect(chooser, &QAbstractButton::clicked, this, [this, chooser] {
        // The member names the menu of the card on the page, as rebuild() restores it when a fresh
        // copy is dropped.
        if (m_autoLockMenu)
            m_autoLockMenu->popup(chooser->mapToGlobal(QPoint(0, chooser->height())));
    });
    addInfoRow(rows,
               settingsText(settings_texts::kAutoLock),
               autoLockLabel(settings.lockTimeoutMinutes),
               hostedGlyphButton(chooser));

    // Without biometrics the switch is left out and the stored setting stays as it is.
    if (m_view.lock.biometricAvailable) {
        auto *quick = addSwitchRow(rows,
                                   settingsText(settings_texts::kQuickDeviceSignIn),
                                   std::nullopt,
                                   settings.biometricUnlockEnabled);
        connect(quick, &QAbstractButton::toggled, this, [this](bool on) {
            DeskSettings next = container().read(deskSettingsProvider);
            next.biometricUnlockEnabled = on;
            storeSettings(next);
        });
    }

    auto *changePin
        = new DeskGlyphButton(NvGlyphId::Key, settingsText(settings_texts::kChangePinButton), 16);
    changePin->setTone(&DeskColors::deskAccent);
    changePin->setCursor(Qt::PointingHandCursor);
    m_changePin = changePin;
    connect(changePin, &QAbstractButton::clicked, this, [this] { openChangePin(); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(hostedGlyphButton(changePin));
    buttonRow->addStretch(1);
    rows->addLayout(buttonRow);
    return card(settingsText(settings_texts::kSecurityCard), body);
}

QWidget *SettingsScreen::preferencesCard()
{
    const DeskSettings &settings = m_view.settings;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto *start = addSwitchRow(
        rows, settingsText(settings_texts::kStartWithOs), std::nullopt, settings.startWithOs);
    // Connected only after the row is complete, so it reacts to later toggles and not to the
    // initial state.
    connect(start, &QAbstractButton::toggled, this, [this](bool on) {
        DeskSettings next = container().read(deskSettingsProvider);
        next.startWithOs = on;
        storeSettings(next);
    });
    auto *minimized = addSwitchRow(rows,
                                   settingsText(settings_texts::kLaunchMinimized),
                                   settingsText(settings_texts::kLaunchMinimizedHint),
                                   settings.launchMinimized);
    // Changes this one field and stores the whole settings value, like the handler above.
    connect(minimized, &QAbstractButton::toggled, this, [this](bool on) {
        DeskSettings next = container().read(deskSettingsProvider);
        next.launchMinimized = on;
        storeSettings(next);
    });
    return card(settingsText(settings_texts::kPreferencesCard), body);
}

QWidget *SettingsScreen::workstationCard()
{
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    addInfoRow(rows,
               settingsText(settings_texts::kRemoteWipe),
               settingsText(settings_texts::kNoCommandReceived));
    // Without recorded facts, or with facts that hold no time of a sync, the row shows the text
    // for none.
    addInfoRow(rows, settingsText(settings_texts::kLastContact), lastContactLabel(m_view.facts));
    return card(settingsText(settings_texts::kWorkstationCard), body);
}

QWidget *SettingsScreen::syncCard()
{
    const SyncSnapshot &sync = m_view.sync;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    addInfoRow(rows, settingsText(settings_texts::kStatus), settingsSyncStateLabel(sync));
    // The time is optional: a workstation that hasn't completed a sync shows the text for none
    // instead of a date.
    addInfoRow(rows,
               settingsText(settings_texts::kLastSuccessfulSync),
               sync.lastSuccessfulSyncAt
                   ? PersianDateTime::jalaliDateTimeIsolated(*sync.lastSuccessfulSyncAt)
                   : settingsText(settings_texts::kNone));
    addInfoRow(rows,
               settingsText(settings_texts::kPendingSend),
               PersianNumerals::toPersian(sync.pendingCount));
    addInfoRow(rows,
               settingsText(settings_texts::kConflicts),
               PersianNumerals::toPersian(sync.openConflictCount));
    addInfoRow(rows,
               settingsText(settings_texts::kLocalDataSize),
               settingsSizeShown(sync.localCacheSizeLabel));
    // The flag is needed because a version made of digits and marks has no letter to show its
    // direction; without it the parts could be reordered in the right-to-left row.
    addInfoRow(rows,
               settingsText(settings_texts::kAppVersion),
               settingsNumbersShown(m_view.appVersion),
               nullptr,
               true);
    return card(settingsText(settings_texts::kSyncCard), body);
}

QWidget *SettingsScreen::aboutCard()
{
    const AppThemeData &theme = AppTheme::current();
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    addInfoRow(rows,
               settingsText(settings_texts::kVersion),
               settingsNumbersShown(m_view.appVersion),
               nullptr,
               true);
    addInfoRow(rows, settingsText(settings_texts::kDevice), m_view.deviceLabel);
    // The update control lives as long as the page; the card it shows in is placed by rebuild().
    auto *updateSlot = new QWidget(body);
    // rebuild() looks for this name in each new card that replaces a shown one, and only the about
    // card has it.
    updateSlot->setObjectName(QLatin1String(kUpdateSlotName));
    auto *slotLayout = new QVBoxLayout(updateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(updateSlot);
    // Passing both values in one arg() call fills the placeholders in a single pass, so a "%2"
    // inside the first value wouldn't be replaced.
    auto *notice = deskPlainLabel(settingsText(settings_texts::kFontNoticeTemplate)
                                      .arg(settingsText(settings_texts::kFontAuthors),
                                           settingsText(settings_texts::kFontLicenseAddress)),
                                  deskStyleAt(theme.bodySmall, 11),
                                  &DeskColors::deskTextSubtle,
                                  body);
    notice->setWordWrap(true);
    notice->setObjectName(QStringLiteral("settings-ravi-license"));
    rows->addWidget(notice);
    return card(settingsText(settings_texts::kAboutCard), body);
}

QWidget *SettingsScreen::sessionCard()
{
    const AppThemeData &theme = AppTheme::current();
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto *lock
        = new DeskGlyphButton(NvGlyphId::Lock, settingsText(settings_texts::kLockDevice), 16);
    lock->setTone(&DeskColors::deskTextBody);
    lock->setCursor(Qt::PointingHandCursor);
    m_lock = lock;
    connect(lock, &QAbstractButton::clicked, this, [this] {
        // The event may be unbound, and calling an empty std::function throws; the button then
        // does nothing.
        if (m_events.lock)
            m_events.lock();
    });
    auto *lockRow = new QHBoxLayout;
    lockRow->addWidget(hostedGlyphButton(lock));
    lockRow->addStretch(1);
    rows->addLayout(lockRow);
    rows->addWidget(deskPlainLabel(settingsText(settings_texts::kLockNote),
                                   theme.bodySmall,
                                   &DeskColors::deskTextMuted,
                                   body));
    rows->addSpacing(8);

    auto *signOut
        = new DeskGlyphButton(NvGlyphId::Logout, settingsText(settings_texts::kSignOut), 16);
    signOut->setTone(&DeskColors::deskDanger);
    signOut->setCursor(Qt::PointingHandCursor);
    m_signOut = signOut;
    // Inside this method the button's variable hides the method of the same name, so the call has
    // to go through this.
    connect(signOut, &QAbstractButton::clicked, this, [this] { this->signOut(); });
    auto *signOutRow = new QHBoxLayout;
    signOutRow->addWidget(hostedGlyphButton(signOut));
    signOutRow->addStretch(1);
    rows->addLayout(signOutRow);
    return card(settingsText(settings_texts::kSessionCard), body);
}

// The one way out for changes made on the page. It takes a complete settings value, so callers
// copy the present one and alter a single field.
void SettingsScreen::storeSettings(const DeskSettings &settings)
{
    // A refused setting (launch at login) comes back as the controller's kept state and an
    // error toast with the services' message.
    run(container().notifier(deskSettingsProvider).update(settings));
}

void SettingsScreen::openChangePin()
{
    // The dialog gets a copy of the events, so this page keeps its own for the next time.
    run(ChangePinDialog::show(this, container(), m_events), [this](bool changed) {
        // Cancelling gives false and stays silent; a refusal never gets here, as the dialog shows
        // it and remains open.
        if (changed)
            DeskToast::success(this, settingsText(settings_texts::kPinChanged));
    });
}

void SettingsScreen::signOut()
{
    if (!m_readsMirror) {
        db::MirrorWipeLosses losses = m_view.wipeLosses;
        // Two sources may disagree, so the larger count wins: 2 in the losses and 5 waiting to
        // sync warn about 5. The money requests below follow the same rule.
        losses.unsentActions = std::max(losses.unsentActions, m_view.sync.pendingCount);
        losses.pendingMoneyRequests
            = std::max(losses.pendingMoneyRequests, m_view.pendingMoneyCount);
        run(confirmSignOut(this, losses, m_events.clearStoredAuth));
        return;
    }
    // Read as the question opens: the sync counts trail the mirror (an action in its undo
    // window, a run that hangs on a slow server), and the wipe takes what the mirror holds.
    run(db::readMirrorWipeLosses(*container().read(db::localDatabaseProvider)),
        [this](const db::MirrorWipeLosses &losses) {
            // Written straight into the view without a rebuild, since no card shows these two
            // figures.
            m_view.wipeLosses = losses;
            m_view.pendingMoneyCount = losses.pendingMoneyRequests;
            // The question opens only after the read has delivered its losses, so its warnings
            // match what the database held just before.
            run(confirmSignOut(this, losses, m_events.clearStoredAuth));
        });
}

}  // namespace navira
