/*
 * Filters, searches, sorts and pages a patients list held in memory, and holds the page arithmetic
 * and search terms that go with it. applyPatientListQuery runs the steps in order: drop the rows
 * that fail the filters or the search, sort the rest, count them, then cut out one page. The count
 * has to come after the filtering and before the cut, because the requested page is clamped to the
 * number of pages it gives.
 */
#include "features/patients/domain/patient_list.h"

#include "core/l10n/fa_collator.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"
#include "features/patients/patients_texts.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

namespace navira {

QString patientFileLine(const PatientListItem &item)
{
    const std::optional<QString> number = FileNumberFormat::display(item.fileNumber, item.id);
    return number ? patients_texts::text(patients_texts::kFilePrefix) + *number : QString();
}

namespace {

// The filters are joined by "and", and one that is not set lets every patient through.
bool passesFilters(const PatientListItem &item, const PatientListQuery &query)
{
    if (query.status && item.status != *query.status)
        return false;
    if (query.age == PatientAgeFilter::adult && item.isMinor)
        return false;
    if (query.age == PatientAgeFilter::minor && !item.isMinor)
        return false;
    // Both sides are optional, so a patient without a therapist never equals a chosen one and is
    // dropped.
    if (query.therapistId && item.primaryTherapistProfileId != query.therapistId)
        return false;
    if (query.referralSource && item.referralSource != query.referralSource)
        return false;
    switch (query.balance) {
        case PatientBalanceFilter::all:
            return true;
        case PatientBalanceFilter::hasBalance:
            return item.balance > 0;
        case PatientBalanceFilter::overdue:
            return item.overdue > 0;
        case PatientBalanceFilter::settled:
            // A balance of 0 or below is settled, the exact opposite of hasBalance.
            return item.balance <= 0;
    }
    return true;
}

bool matchesSearch(const PatientListItem &item, const QString &key, const QString &phoneTerm)
{
    // An empty key ends the search here, before the phone term is looked at.
    if (key.isEmpty())
        return true;
    // The fields go through the same normalizer as the key, so both are compared in one form.
    const QString haystack = PersianSearchNormalizer::normalize(
        item.searchText + QLatin1Char(' ') + item.displayName + QLatin1Char(' ') + item.fileNumber
        + QLatin1Char(' ') + item.phone.value_or(QString()) + QLatin1Char(' ')
        + item.sourceLabelFa.value_or(QString()));
    if (haystack.contains(key))
        return true;
    // The phone term is looked for in the phone as stored, not in its normalized form.
    return !phoneTerm.isEmpty() && item.phone && item.phone->contains(phoneTerm);
}

// Absent times after present ones in either direction.
int compareOptionalTimes(const std::optional<Instant> &a,
                         const std::optional<Instant> &b,
                         SortDirection direction)
{
    if (!a && !b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    // Only two present times get here, so reversing the order for a descending sort does not move
    // absent times to the front.
    const int order = *a < *b ? -1 : (*b < *a ? 1 : 0);
    return direction == SortDirection::desc ? -order : order;
}

template<typename T>
int compareValues(const T &a, const T &b, SortDirection direction)
{
    const int order = a < b ? -1 : (b < a ? 1 : 0);
    return direction == SortDirection::desc ? -order : order;
}

}  // namespace

namespace {

// Builds the value that operator< compares. A query field that changes the result must be part of
// it, or an ordered container would take two different queries for the same one.
auto patientListQueryKey(const PatientListQuery &q)
{
    std::optional<std::pair<int, int>> sort;
    if (q.sort)
        sort = std::pair<int, int>(int(q.sort->field), int(q.sort->direction));
    return std::make_tuple(q.search,
                           q.status,
                           int(q.age),
                           q.therapistId,
                           q.referralSource,
                           int(q.balance),
                           sort,
                           q.page,
                           q.perPage);
}

}  // namespace

bool PatientListQuery::operator<(const PatientListQuery &other) const
{
    return patientListQueryKey(*this) < patientListQueryKey(other);
}

PatientListQuery PatientListQuery::cycleSort(PatientSortField field) const
{
    PatientListQuery next = *this;
    // Repeated calls on one field go from ascending to descending to no sort; a different field
    // starts at ascending.
    if (!sort || sort->field != field)
        next.sort = PatientSort{field, SortDirection::asc};
    else if (sort->direction == SortDirection::asc)
        next.sort = PatientSort{field, SortDirection::desc};
    else
        next.sort.reset();
    // The order has changed, so the old page number would point at other rows.
    next.page = 1;
    return next;
}

int patientListPageSize(const PatientListQuery &query)
{
    // The result must stay above 0, because the page count divides by it.
    return query.perPage < 1 ? kPatientListDefaultPerPage : query.perPage;
}

int patientListPageCount(int total, int pageSize)
{
    // Rounds up: 41 patients at 20 a page give 60 / 20 = 3 pages. An empty list still has one
    // page.
    return total <= 0 ? 1 : (total + pageSize - 1) / pageSize;
}

int patientListClampedPage(int page, int pageCount)
{
    // The inner max keeps the upper bound from falling below 1, which std::clamp does not allow.
    // Page 9 of 3 becomes 3, and page 0 becomes 1.
    return std::clamp(page, 1, std::max(pageCount, 1));
}

PatientListQuery patientListCountQuery(const PatientListQuery &query)
{
    PatientListQuery counted = query;
    // Sort, page and page size do not affect a count, so queries that differ only in these become
    // equal here.
    counted.sort.reset();
    counted.page = 1;
    counted.perPage = kPatientListDefaultPerPage;
    return counted;
}

PatientListPage patientListPageCounted(PatientListPage page, int total, int pageSize)
{
    // A total can be lower than the rows already on show, so it is raised to them: page 3 at 20 a
    // page with 5 rows shows 45, and a total of 40 becomes 45. The sum is made in 64 bits so that
    // a large page number does not overflow, then capped to int.
    const qint64 shown = qint64(page.page - 1) * pageSize + qint64(page.items.size());
    page.total
        = int(std::min<qint64>(std::max<qint64>(total, shown), std::numeric_limits<int>::max()));
    page.pageCount = patientListPageCount(page.total, pageSize);
    page.counted = true;
    return page;
}

bool patientListHasNextPage(const PatientListPage &page)
{
    // An uncounted page is taken to have a next one, since its last page is not known yet.
    return !page.counted || page.page < page.pageCount;
}

QString patientListSearchKey(const QString &search)
{
    return PersianSearchNormalizer::normalize(search);
}

QString patientListPhoneTerm(const QString &search)
{
    return PhoneFormat::searchTerm(search);
}

PatientListPage applyPatientListQuery(std::vector<PatientListItem> items,
                                      const PatientListQuery &query)
{
    const QString key = patientListSearchKey(query.search);
    const QString phoneTerm = patientListPhoneTerm(query.search);
    std::erase_if(items, [&](const PatientListItem &item) {
        return !passesFilters(item, query) || !matchesSearch(item, key, phoneTerm);
    });

    if (!query.sort) {
        FaCollator::sortBy(items, [](const PatientListItem &item) { return item.displayName; });
    } else {
        const PatientSort sort = *query.sort;
        // Patients with equal keys keep the order they came in, which the stable sort guarantees.
        std::stable_sort(
            items.begin(), items.end(), [sort](const PatientListItem &a, const PatientListItem &b) {
                switch (sort.field) {
                    case PatientSortField::createdAt:
                        return compareValues(a.createdAt, b.createdAt, sort.direction) < 0;
                    case PatientSortField::lastAppointment:
                        return compareOptionalTimes(
                                   a.lastAppointmentAt, b.lastAppointmentAt, sort.direction)
                               < 0;
                    case PatientSortField::nextAppointment:
                        return compareOptionalTimes(
                                   a.nextAppointmentAt, b.nextAppointmentAt, sort.direction)
                               < 0;
                    case PatientSortField::balance:
                        return compareValues(a.balance, b.balance, sort.direction) < 0;
                }
                return false;
            });
    }

    PatientListPage page;
    const int size = patientListPageSize(query);
    page.total = int(items.size());
    page.pageCount = patientListPageCount(page.total, size);
    page.page = patientListClampedPage(query.page, page.pageCount);
    // With 45 rows at 20 a page, page 3 runs from 40 up to 45, the end being cut to the list's
    // size. An empty list gives 0 to 0 and no rows.
    const qsizetype from = qsizetype(page.page - 1) * size;
    const qsizetype to = std::min<qsizetype>(from + size, qsizetype(items.size()));
    // The rows can be moved out because the list was taken by value and is not read again.
    for (qsizetype i = from; i < to; ++i)
        page.items.push_back(std::move(items[std::size_t(i)]));
    return page;
}

}  // namespace navira
