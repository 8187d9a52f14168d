#pragma once

// The desk's short notices: one app-wide controller holds the visible toasts, any code posts
// through it (or the posting functions that find it from a widget), and DeskToastHost shows them
// as a stack of cards at the top start corner of a page.

#include "foundation/state/state_notifier.h"
#include "foundation/time/timer_source.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace navira {

class DeskAnimation;
class DeskGlyphButton;

enum class DeskToastVariant { success, info, warning, error };

struct DeskToastAction
{
    QString label{};
    std::function<void()> onPressed{};
};

struct DeskToastData
{
    int id = 0;
    QString message{};
    std::optional<QString> title{};
    DeskToastVariant variant = DeskToastVariant::info;
    std::chrono::milliseconds duration{5000};
    std::vector<DeskToastAction> actions{};
    std::optional<QString> requestId{};
    bool selectableMessage = false;
    // An undo offer: the confirmation of the action that raised it joins it (confirmAction).
    bool undoOffer = false;
    // What only the person at the desk may read or act on (a printout's one-time address, an
    // undo offer): the lock takes it away (dismissForLock).
    bool goesOnLock = false;

    // Ids are never reused, so one id is one toast; what it says may still change (an undo offer
    // joined by its action's confirmation).
    bool operator==(const DeskToastData &other) const
    {
        return id == other.id && title == other.title && message == other.message;
    }
};

struct DeskToastOptions
{
    std::optional<QString> title{};
    std::optional<std::chrono::milliseconds> duration{};
    std::vector<DeskToastAction> actions{};
    std::optional<QString> requestId{};
    bool selectableMessage = false;
    bool undoOffer = false;
    bool goesOnLock = false;
};

// The visible toasts, oldest first; never more than kMaxVisible.
class DeskToastController : public state::StateNotifier<std::vector<DeskToastData>>
{
    Q_OBJECT
public:
    static constexpr int kMaxVisible = 4;

    explicit DeskToastController(QObject *parent = nullptr);

    // The one controller of the application; it lives as long as the process.
    static DeskToastController &app();

    // Posts a toast and returns its id. Ids are shared by every controller of the process,
    // ascending from 1, and never reused.
    int show(const QString &message, DeskToastVariant variant, DeskToastOptions options = {});
    // The plain entry point for screens: a toast of that kind with one optional action.
    int showToast(DeskToastVariant variant,
                  const QString &text,
                  std::optional<DeskToastAction> action = std::nullopt);
    // The newest id posted by any controller: taken before an action starts, it tells the toasts
    // the action raised from those that were there already.
    static int lastId();
    // The success confirmation of an action begun when lastId() was `since`: one action, one
    // toast. When the action raised an undo offer that still shows, the offer takes the
    // confirmation's title and line above its own message; else a success toast is posted.
    int confirmAction(int since, const QString &title, std::optional<QString> line = std::nullopt);
    // Removes the toast of that id; an unknown id, or any call after dispose(), changes nothing.
    void dismiss(int id);
    // Removes every toast that goes when the desk locks.
    void dismissForLock();
    void dispose() { m_disposed = true; }

    static std::chrono::milliseconds defaultDuration(DeskToastVariant variant);

private:
    bool m_disposed = false;
};

// Posting functions: they use the controller of the nearest DeskToastHost around `context`,
// else the application's controller.
struct DeskToast
{
    static DeskToastController &controllerFor(const QWidget *context);
    static int show(const QWidget *context,
                    const QString &message,
                    DeskToastVariant variant = DeskToastVariant::info);
    static int success(const QWidget *context, const QString &message);
    static int error(const QWidget *context, const QString &message);
    static int notify(const QWidget *context,
                      const QString &message,
                      const QString &title,
                      DeskToastVariant variant,
                      std::vector<DeskToastAction> actions = {},
                      std::optional<QString> requestId = std::nullopt,
                      bool selectableMessage = false);
};

// The standard confirmations of saving.
struct DeskSaveToast
{
    static int show(const QWidget *context,
                    const QString &title,
                    std::optional<QString> displayId = std::nullopt);
    // The confirmation of an action begun when DeskToastController::lastId() was `since`: it joins
    // the action's undo offer when there is one (DeskToastController::confirmAction).
    static int confirm(const QWidget *context,
                       int since,
                       const QString &title,
                       std::optional<QString> displayId = std::nullopt);
    // Titled "ذخیره نشد" unless given; the message and tracking id come from the error.
    static int showFailure(const QWidget *context,
                           const std::exception_ptr &error,
                           std::optional<QString> title = std::nullopt);
};

// The tracking-identifier row of a toast: the identifier and a copy button that shows
// "کپی شد" for 2 seconds after a copy.
class ToastCopyId : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopiedFor{2000};

    explicit ToastCopyId(const QString &requestId, QWidget *parent = nullptr);
    ~ToastCopyId() override;

    bool isCopied() const { return m_copied; }
    DeskGlyphButton *copyButton() const { return m_button; }
    void copy();
    // Takes the colours of the theme in force again.
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setCopied(bool copied);

    QString m_requestId;
    QLabel *m_text = nullptr;
    DeskGlyphButton *m_button = nullptr;
    bool m_copied = false;
    quint64 m_timer = 0;
};

// One visible toast.
class DeskToastCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kEntryMs = 420;
    // How long a card that just came to its place takes no click on its buttons.
    static constexpr std::chrono::milliseconds kSettleMs{700};

    DeskToastCard(const DeskToastData &data, DeskToastController *controller, QWidget *parent);
    ~DeskToastCard() override;

    int toastId() const { return m_data.id; }
    // 0 to 1 of the toast's life; stands still while the pointer rests on the card.
    double lifeProgress() const;
    double entryProgress() const;
    bool isLifePaused() const;
    QWidget *closeButton() const { return m_close; }
    ToastCopyId *copyRow() const { return m_copyRow; }
    const std::vector<QAbstractButton *> &actionButtons() const { return m_actionButtons; }
    // The card has just come to where it stands (shown, or moved by the cards around it): for a
    // moment its buttons take no click, which was meant for what stood there before.
    void settleAt(const QPoint &place);
    bool isSettling() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QColor accent() const;
    // Shows the texts of `data`, the same toast told anew (an undo offer joined by its action's
    // confirmation).
    void retell(const DeskToastData &data);

signals:
    void entryMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void dismissSelf();
    bool eventFilter(QObject *watched, QEvent *event) override;

    DeskToastData m_data;
    QPointer<DeskToastController> m_controller;
    std::unique_ptr<DeskAnimation> m_entry;
    std::unique_ptr<DeskAnimation> m_life;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    ToastCopyId *m_copyRow = nullptr;
    QWidget *m_close = nullptr;
    std::vector<QAbstractButton *> m_actionButtons;
    bool m_started = false;
    std::optional<QPoint> m_place;
    ScopedTimer m_settling;
};

// Shows `child` and, over it, the visible toasts of `controller` (the application's when none).
// The cards stand where they take no click meant for a control: at the bottom end corner
// (bottom left in right-to-left) unless that covers a field or a button of what can be used now
// (the open dialogs and side panels, else the page), then at the other corners in turn; they keep
// clear of the widgets inside `child` that carry the property kKeepClear (the sidebar's links).
// They stand over the window's dialogs and side panels too: a refused panel, a saved change and
// an undo offer are told while a panel is open. So they live in a layer of their own, a child of
// the window just as big as the cards, which the overlays raise again over themselves
// (raiseCards), choosing the corner again as they open.
class DeskToastHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEdge = 20;
    static constexpr int kGap = 8;
    static constexpr const char *kKeepClear = "deskToastKeepClear";
    // A widget of `child` where any click means something though it holds no control (the day
    // grid, whose blocks and free time answer a click): the cards keep off it as off controls.
    static constexpr const char *kClickArea = "deskToastClickArea";

    explicit DeskToastHost(QWidget *child = nullptr,
                           DeskToastController *controller = nullptr,
                           QWidget *parent = nullptr);
    ~DeskToastHost() override;

    DeskToastController &controller() const { return *m_controller; }
    // The cards shown, oldest first.
    std::vector<DeskToastCard *> cards() const;
    DeskToastCard *card(int id) const;

    // Puts the cards of `window`'s toast host back over everything else in it.
    static void raiseCards(QWidget *window);

    // The corners the cards may stand in, in the order they are tried.
    enum class Corner { bottomEnd, topEnd, bottomStart, topStart };
    Corner corner() const { return m_corner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr const char *kCardLayerName = "deskToastCards";

    void sync();
    void relayout();
    // Chooses the corner again for what is on the window now.
    void choosePlacement();
    // The cards' sizes, in order, and the rectangle (in this widget) their column takes in a
    // corner.
    std::vector<QSize> cardSizes() const;
    QRect stackRect(Corner corner, const std::vector<QSize> &sizes) const;
    QWidget *cardLayer();
    // The width along the start edge that the cards leave free.
    int startInset() const;

    QPointer<QWidget> m_child;
    QPointer<QWidget> m_layer;
    QPointer<DeskToastController> m_controller;
    QHash<int, QPointer<DeskToastCard>> m_cards;
    std::vector<int> m_order;
    // The strips to keep clear of, looked up when the toasts change, not on every frame.
    std::vector<QPointer<QWidget>> m_keepClear;
    Corner m_corner = Corner::bottomEnd;
    QMetaObject::Connection m_connection;
};

}  // namespace navira
