#pragma once

// The patients page: search, five filters with their chips, the list as a table of one page,
// a selection that outlives pages (its file numbers copied one per line), paging, and the
// registration panel. It shows one view value; bind() follows the list, the therapist roster and
// the register permission.

#include "core/screen/desk_screen.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/patients/domain/patient_list.h"
#include "features/patients/domain/patient_list_screen.h"
#include "foundation/state/subscription.h"
#include "foundation/time/timer_source.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QHBoxLayout;
class QStackedLayout;

namespace navira {

class DeskGlyphButton;
class PatientsTable;

enum class PatientsLoad { loading, failed, loaded };

struct PatientsView
{
    PatientsLoad load = PatientsLoad::loading;
    PatientListQuery query;
    // The page the list gave for the query (the page clamped into its count), with the count
    // once it is known: a full page is shown before its count arrives (page.counted false), the
    // count and the page total hidden meanwhile and the next page offered.
    PatientListPage page;
    // The therapist filter's entries; empty while the roster is not loaded.
    std::vector<TherapistDemo> roster;
    bool mayRegister = false;
    PatientSelection selection;
    bool copied = false;

    bool operator==(const PatientsView &) const = default;
};

class PatientsScreen : public DeskScreen
{
    Q_OBJECT
public:
    // `q`: the search the page opens with (the route's "q").
    PatientsScreen(state::ProviderContainer &container, QString q, QWidget *parent = nullptr);
    ~PatientsScreen() override;

    void bind();
    void render(const PatientsView &view);
    const PatientsView &view() const { return m_view; }

    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *registerButton() const { return m_register; }
    QComboBox *statusFilter() const { return m_status; }
    QComboBox *ageFilter() const { return m_age; }
    QComboBox *therapistFilter() const { return m_therapist; }
    QComboBox *sourceFilter() const { return m_source; }
    QComboBox *balanceFilter() const { return m_balance; }
    QWidget *chipsRow() const { return m_chipsRow; }
    QWidget *bulkBar() const { return m_bulkBar; }
    QAbstractButton *copyButton() const;
    QAbstractButton *clearSelectionButton() const { return m_clearSelection; }
    QAbstractButton *nextPageButton() const;
    QAbstractButton *previousPageButton() const;
    QLabel *pageLabel() const { return m_pageLabel; }
    // "N مورد" beside the title, shown once the count is known.
    QLabel *countLabel() const { return m_count; }
    QWidget *footer() const { return m_footer; }
    PatientsTable *table() const { return m_table; }
    // The retry of the error state, when it shows.
    QAbstractButton *retryButton() const;

    // What the user's actions do, also for tests and the gallery.
    void setQuery(const PatientListQuery &query);
    void copySelectedFileNumbers();
    void startRegistration();
    void openPatient(const QString &patientId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildFilters(QHBoxLayout *row);
    void renderFilters(const PatientsView &view);
    void renderChips(const PatientsView &view);
    void renderBulkBar(const PatientsView &view);
    void renderTable(const PatientsView &view);
    void renderFooter(const PatientsView &view);
    void renderBody(const PatientsView &view);
    void followList();
    void followCount(const PatientListQuery &countQuery);
    void applyList();
    void setSelection(const PatientSelection &selection);
    void scheduleClampWriteBack(int shownPage);

    PatientsView m_view;
    bool m_rendered = false;
    bool m_bound = false;
    state::Subscription m_listSubscription;
    PatientListQuery m_followedQuery;
    // The count of the followed query's matches, followed once a page came without it; kept
    // while the filters and the search stay, so paging and sorting do not count again.
    state::Subscription m_countSubscription;
    std::optional<PatientListQuery> m_countQuery;
    ScopedTimer m_copiedTimer;

    QWidget *m_header = nullptr;
    QLabel *m_count = nullptr;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_register = nullptr;
    QComboBox *m_status = nullptr;
    QComboBox *m_age = nullptr;
    QComboBox *m_therapist = nullptr;
    QComboBox *m_source = nullptr;
    QComboBox *m_balance = nullptr;
    QWidget *m_chipsRow = nullptr;
    QWidget *m_bulkBar = nullptr;
    QLabel *m_selectionCount = nullptr;
    DeskGlyphButton *m_copy = nullptr;
    QAbstractButton *m_clearSelection = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_listPart = nullptr;
    PatientsTable *m_table = nullptr;
    QWidget *m_footer = nullptr;
    std::vector<QAbstractButton *> m_perPage;
    DeskGlyphButton *m_next = nullptr;
    DeskGlyphButton *m_previous = nullptr;
    QLabel *m_pageLabel = nullptr;
};

}  // namespace navira
