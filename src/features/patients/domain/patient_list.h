#pragma once

#include "foundation/time/instant.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace navira {

// One listable patient of the active clinic as the patient screens show it.
struct PatientListItem
{
    QString id;
    QString fileNumber;
    QString displayName;
    QString firstName;
    QString lastName;
    std::optional<QString> phone;
    // A patient status code ("ACTIVE", "ON_HOLD", ...).
    QString status;
    bool isMinor = false;
    std::optional<QDate> childBirthDate;
    std::optional<QString> primaryTherapistProfileId;
    std::optional<QString> primaryTherapistName;
    std::optional<QString> referralSource;
    std::optional<QString> sourceLabelFa;
    std::optional<QString> referralNote;
    QString guardianSummaryJson;
    std::optional<QString> notesPreview;
    // Toman: the open receivable balance, from the receivable summaries when the patient has any,
    // else the row's balance due, else 0. A sum that left the range of the integer holds the end
    // of the range it passed (so it still sorts and filters) and is shown as "—".
    qint64 balance = 0;
    bool balanceOverflowed = false;
    // Toman: the overdue part of the summaries (0 without any).
    qint64 overdue = 0;
    std::optional<Instant> lastAppointmentAt;
    std::optional<Instant> nextAppointmentAt;
    Instant createdAt;
    QString syncState;
    QString searchText;

    bool operator==(const PatientListItem &) const = default;
};

enum class PatientAgeFilter { all, adult, minor };
enum class PatientBalanceFilter { all, hasBalance, overdue, settled };
enum class PatientSortField { createdAt, lastAppointment, nextAppointment, balance };
enum class SortDirection { asc, desc };

struct PatientSort
{
    PatientSortField field = PatientSortField::createdAt;
    SortDirection direction = SortDirection::asc;

    bool operator==(const PatientSort &) const = default;
};

inline constexpr int kPatientListDefaultPerPage = 25;

// The patients screen's query: filters, search, sort and page.
struct PatientListQuery
{
    QString search;
    std::optional<QString> status;
    PatientAgeFilter age = PatientAgeFilter::all;
    std::optional<QString> therapistId;
    std::optional<QString> referralSource;
    PatientBalanceFilter balance = PatientBalanceFilter::all;
    // None: by display name in Persian collation.
    std::optional<PatientSort> sort;
    // 1-based.
    int page = 1;
    int perPage = kPatientListDefaultPerPage;

    // A click on the head of `field`: ascending, then descending, then back to the name order;
    // always on page 1.
    PatientListQuery cycleSort(PatientSortField field) const;

    bool operator==(const PatientListQuery &) const = default;
    // Any strict order, so that a query can key a provider family.
    bool operator<(const PatientListQuery &other) const;
};

struct PatientListPage
{
    std::vector<PatientListItem> items;
    // How many patients passed the filters and the search (0 while not counted).
    int total = 0;
    // At least 1 (1 while not counted).
    int pageCount = 1;
    // The page shown, after clamping.
    int page = 1;
    // Whether total and pageCount are known. A page read ahead of its count is not, unless the
    // read told the count itself; such a page is always full, so a next page may follow it.
    bool counted = true;

    bool operator==(const PatientListPage &) const = default;
};

// The page size of a query: perPage, or the default when it is below 1.
int patientListPageSize(const PatientListQuery &query);
// The page count of `total` items and the query's page clamped into it.
int patientListPageCount(int total, int pageSize);
int patientListClampedPage(int page, int pageCount);
// The query a count of its matches is keyed by: its filters and search, on page 1 of the default
// size in the name order (a count does not depend on the order or the page).
PatientListQuery patientListCountQuery(const PatientListQuery &query);
// `page` with the count read apart from it, for pages of `pageSize`. A count below what the page
// itself shows was read across a change the page has not caught up with yet: the page's own
// rows bound it from below until both are read again.
PatientListPage patientListPageCounted(PatientListPage page, int total, int pageSize);
// Whether a page follows `page`: before the count, a full page may have one.
bool patientListHasNextPage(const PatientListPage &page);

// The search key a query is matched in, and the phone term of its fallback (empty when the text
// is not phone-shaped).
QString patientListSearchKey(const QString &search);
// "پرونده " and the patient's file number as the desk shows it; empty while the patient has no
// number of the clinic's (a stand-in is never shown as one).
QString patientFileLine(const PatientListItem &item);
QString patientListPhoneTerm(const QString &search);

// The query applied to a list in memory: filters, search, sort and page. The repository runs the
// same query in SQL; this is the rule it is held to.
PatientListPage applyPatientListQuery(std::vector<PatientListItem> items,
                                      const PatientListQuery &query);

}  // namespace navira
