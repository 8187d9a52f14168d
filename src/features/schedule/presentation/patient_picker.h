#pragma once

// The one control with which a desk form chooses an existing patient: a search field whose
// dropdown lists up to 20 matching patients of the mirror (so it works offline), with a row that
// registers a new patient on the spot. A chosen patient shows as a card with a button that clears
// the choice. The control is steered by its host: it reports every choice through onChanged and
// shows what setSelected gives it.

#include "core/screen/desk_screen.h"
#include "features/appointments/domain/patient_option.h"
#include "foundation/time/timer_source.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QListView;

namespace navira {

class DeskFormField;
class DeskGlyphButton;
class DeskElidedText;

// The options as the dropdown's list model: the name and the secondary line per row.
class PatientOptionsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setOptions(std::vector<PatientOption> options);
    const std::vector<PatientOption> &options() const { return m_options; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<PatientOption> m_options;
};

class PatientPicker : public DeskScreen
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<PatientOption> &)>;

    PatientPicker(state::ProviderContainer &container,
                  std::optional<PatientOption> selected,
                  OnChanged onChanged,
                  QWidget *parent = nullptr);
    ~PatientPicker() override;

    // The card of `selected`, or the search field when none.
    void setSelected(const std::optional<PatientOption> &selected);
    const std::optional<PatientOption> &selected() const { return m_selected; }

    QLineEdit *queryField() const;
    QListView *optionsList() const { return m_list; }
    const std::vector<PatientOption> &options() const { return m_model->options(); }
    bool isOpen() const { return m_open; }
    bool isLoading() const { return m_loading; }
    // The arrows went past the last row onto the register row: Enter starts the registration.
    bool isRegisterCurrent() const { return m_registerCurrent; }
    QWidget *dropdown() const;
    QWidget *registerRow() const;
    QLabel *emptyLine() const { return m_empty; }
    QWidget *card() const;
    DeskGlyphButton *clearButton() const { return m_clear; }

    // Chooses the option at `row` of the dropdown as a press on it does.
    void chooseRow(int row);
    // A press on the register row: the registration starts from the text typed in the search.
    void startRegistration();
    // The registration panel's subtitle when the picker's form goes on after it (a booking);
    // the panel's own when none.
    void setRegistrationSubtitle(std::optional<QString> subtitle)
    {
        m_registrationSubtitle = std::move(subtitle);
    }

signals:
    // A search completed and its options are shown (for tests and the gallery).
    void optionsLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onQueryChanged(const QString &text);
    void search(const QString &text);
    void setOpen(bool open);
    void setRegisterCurrent(bool current);
    void refreshDropdown();
    void focusLeft();

    std::optional<PatientOption> m_selected;
    OnChanged m_onChanged;
    TimerSource &m_timers;
    ScopedTimer m_debounce;
    ScopedTimer m_blur;
    bool m_open = false;
    bool m_loading = false;
    bool m_mayRegister = false;
    bool m_registerCurrent = false;
    std::optional<QString> m_registrationSubtitle;

    QWidget *m_searchBox = nullptr;
    DeskFormField *m_field = nullptr;
    QFrame *m_dropdown = nullptr;
    QWidget *m_loadingRow = nullptr;
    QListView *m_list = nullptr;
    PatientOptionsModel *m_model = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_register = nullptr;
    QFrame *m_card = nullptr;
    DeskElidedText *m_cardName = nullptr;
    DeskElidedText *m_cardSubtitle = nullptr;
    DeskGlyphButton *m_clear = nullptr;
};

}  // namespace navira
