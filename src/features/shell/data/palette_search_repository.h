#pragma once

// The command palette's search over the mirror: patients and appointments through their
// full-text tables (phone numbers also by the stored phone, in any digit set), payments by a walk
// over the most recent ones. Everything reads the active clinic's live rows only.

#include "core/db/local_database.h"
#include "features/shell/domain/palette_hit.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navira {

// The rows a search found, before they are written as palette lines.
struct PaletteSearchRows
{
    struct Patient
    {
        QString id;
        QString displayName;
        QString fileNumber;
        std::optional<QString> phone;
    };
    struct Appointment
    {
        QString id;
        std::optional<QString> patientName;
        QString therapistName;
        Instant startAt;
    };
    struct Payment
    {
        QString id;
        QString patientName;  // "" when the patient is not in the mirror
        qint64 amount = 0;
        QString method;
        Instant receivedAt;
    };
    std::vector<Patient> patients;
    std::vector<Appointment> appointments;
    std::vector<Payment> payments;
};

// The most recent payments of the active clinic with the text each is matched against, read once
// for an opening of the palette so that every key typed walks memory instead of the mirror.
// Valid only for the data it was read from.
struct PalettePaymentWindow
{
    struct Entry
    {
        QString matchText;  // normalised; see PaletteSearchRepository::searchIn
        PaletteSearchRows::Payment payment;
    };
    std::vector<Entry> entries;  // newest first
};

// The Persian label of a payment method code, if the vocabulary knows it.
using PaymentMethodLabel = std::function<std::optional<QString>(const QString &code)>;

// Only this many of the most recently received payments are searched.
inline constexpr int kPalettePaymentWindow = 10000;
// Above this many matches of a kind its first eight are found by walking the rows in list order
// (patients by name, appointments newest first) instead of reading and sorting every match.
inline constexpr qint64 kPaletteManyMatches = 256;

// How a normalised query is looked up in a substring index (patients_match, appointments_match):
// a query of three characters or more as one quoted phrase of the trigram index, which finds it
// anywhere in the text; a shorter one, which no trigram holds, by testing each indexed text.
struct PaletteMatchTerm
{
    bool indexed = false;
    QString value;  // the phrase when indexed, else the normalised query itself
};

enum class PaletteSearchKind { patients, appointments };

// One statement of a search with its values: ?1 the term, ?2 the limit of a count or the phone
// term of a patients read (when not empty).
struct PaletteSearchStep
{
    const std::string *sql = nullptr;  // UTF-8; lives as long as the process
    QString term;
    qint64 limit = 0;
    QString phone;
};

// The statements a search runs, so that the benchmark runs the very same ones bare. Per kind:
// count its matches up to one above kPaletteManyMatches, then read its rows, the few matches
// through the index or, above that many, by walking the rows in list order.
struct PaletteSearchPlan
{
    QString normalized;  // the search key of the typed query
    QString phone;       // the phone term; empty when the text is not phone-shaped
    PaletteMatchTerm term;

    PaletteSearchStep count(PaletteSearchKind kind) const;
    PaletteSearchStep rows(PaletteSearchKind kind, bool many) const;
};

class PaletteSearchRepository
{
public:
    PaletteSearchRepository(std::shared_ptr<db::LocalDatabase> database,
                            PaymentMethodLabel methodLabel = {});

    // The palette lines for the typed query; a query below two normalised characters reads
    // nothing. Runs the reads as one job and writes the lines on the calling thread.
    // With `payments`, the payments are found in that window instead of being read.
    QCoro::Task<PaletteEntityResults> search(QString query,
                                             std::shared_ptr<const PalettePaymentWindow> payments
                                             = {});
    // The payment window of the data as it is now.
    QCoro::Task<std::shared_ptr<const PalettePaymentWindow>> readPaymentWindow();

    // The reads themselves, inside a caller's job.
    static PaletteSearchRows searchIn(sql::Connection &connection,
                                      const QString &query,
                                      const PalettePaymentWindow *payments = nullptr);
    static PalettePaymentWindow paymentWindowIn(sql::Connection &connection);
    // The lines of found rows (dates and times in the server zone).
    static PaletteEntityResults toHits(const PaletteSearchRows &rows,
                                       const PaymentMethodLabel &methodLabel);
    static PaletteMatchTerm matchTerm(const QString &normalized);
    // None when the query is below two normalised characters (nothing is read).
    static std::optional<PaletteSearchPlan> planFor(const QString &query);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    PaymentMethodLabel m_methodLabel;
};

}  // namespace navira
