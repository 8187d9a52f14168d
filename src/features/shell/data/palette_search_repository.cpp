#include "features/shell/data/palette_search_repository.h"

#include "core/db/schema/search_schema.h"
#include "core/domain/payment_method_label.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"
#include "core/time/persian_date_time.h"
#include "features/shell/shell_texts.h"

#include <QHash>
#include <QStringList>

namespace navira {

namespace {

// Rows of the active clinic that are not deleted; `alias` names the table in the statement.
#define NAVIRA_PALETTE_LIVE_IN_SCOPE(alias)                                                       \
    alias                                                                                         \
        ".clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) AND " alias \
        ".server_deleted_at IS NULL AND " alias ".sync_state <> 'deleted'"

// Each kind is found through its substring index (see PaletteMatchTerm), whose rows carry their
// base row's rowid. %1 is the index's test of the query (?1): its MATCH when the index can answer
// it, else a test of each indexed text. Few matches: the matches drive the statement (CROSS JOIN
// keeps that order) and only they are read and sorted. Many (a two-letter fragment can match
// tens of thousands): the rows are walked in list order and each is tested in its index row,
// reading only as far as the eighth live match.
constexpr const char *kMatchCount
    = "SELECT count(*) FROM (SELECT 1 FROM %1_match WHERE %2 LIMIT ?2)";
// Patients also match when their stored phone holds the phone term (?2).
constexpr const char *kPatientsByFewMatches
    = "SELECT p.id, p.display_name, p.file_number, p.phone "
      "FROM (SELECT rowid AS row FROM patients_match WHERE %1%2) m "
      "CROSS JOIN patients p ON p.rowid = m.row "
      "WHERE " NAVIRA_PALETTE_LIVE_IN_SCOPE("p") " ORDER BY p.display_name LIMIT 8";
constexpr const char *kPatientPhoneRows
    = " UNION SELECT rowid FROM patients INDEXED BY patients_phone_idx WHERE instr(phone, ?2) > 0";
constexpr const char *kPatientsByManyMatches
    = "SELECT p.id, p.display_name, p.file_number, p.phone "
      "FROM patients p INDEXED BY patients_display_name_idx "
      "CROSS JOIN patients_match ON patients_match.rowid = p.rowid "
      "WHERE " NAVIRA_PALETTE_LIVE_IN_SCOPE(
          "p") " AND (instr(patients_match.match_text, ?1) > 0%1) ORDER BY p.display_name LIMIT 8";
constexpr const char *kPatientPhoneTest = " OR instr(p.phone, ?2) > 0";
constexpr const char *kAppointmentsByFewMatches
    = "SELECT a.id, a.patient_display_name, a.therapist_display_name, a.start_at "
      "FROM appointments_match CROSS JOIN appointments a ON a.rowid = appointments_match.rowid "
      "WHERE %1 AND " NAVIRA_PALETTE_LIVE_IN_SCOPE("a") " ORDER BY a.start_at DESC LIMIT 8";
constexpr const char *kAppointmentsByManyMatches
    = "SELECT a.id, a.patient_display_name, a.therapist_display_name, a.start_at "
      "FROM appointments a INDEXED BY appointments_window_idx "
      "CROSS JOIN appointments_match ON appointments_match.rowid = a.rowid "
      "WHERE " NAVIRA_PALETTE_LIVE_IN_SCOPE(
          "a") " AND instr(appointments_match.match_text, ?1) > 0 "
               "ORDER BY a.start_at DESC LIMIT 8";
// The payer's name comes from the patient rows of the active clinic, deleted or not, so a
// deleted patient's name still labels the payment. The received-time index gives the newest
// first without sorting, so the walk below reads only as far as its eighth match; it is named,
// as the planner would rather take the index of live payments and sort them all.
constexpr const char *kRecentPayments
    = "SELECT r.id, coalesce(p.display_name, ''), r.amount, r.method, r.received_at, "
      "r.reference_code, r.card_last_four FROM local_payment_records r "
      "INDEXED BY local_payment_records_received_idx "
      "LEFT JOIN patients p ON p.id = r.patient_id AND p.clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "WHERE " NAVIRA_PALETTE_LIVE_IN_SCOPE("r") " ORDER BY r.received_at DESC LIMIT ?1";

#undef NAVIRA_PALETTE_LIVE_IN_SCOPE

std::optional<QString> paletteOptionalText(const sql::Statement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return statement.text(column);
}

Instant paletteStoredInstant(const sql::Statement &statement, int column)
{
    return Instant::fromUnixSeconds(statement.isNull(column) ? 0 : statement.int64(column));
}

// The text a payment is matched against: the normalised join, with single spaces, of the payer's
// name, the amount in plain and in grouped digits, the reference code and the card's last four.
// Normalising maps each character on its own and folds white space, so normalising the parts one
// by one and joining the non-empty ones gives the same text as normalising the whole. A walk reads
// thousands of payments: the amounts that recur are normalised once each (the partwise test
// below also keeps each name's), and the text is built in one reused buffer.
class PalettePaymentTexts
{
public:
    // Valid until the next call.
    const QString &of(const QString &name,
                      qint64 amount,
                      QStringView referenceCode,
                      QStringView cardLastFour)
    {
        m_text.resize(0);
        // Names rarely recur within a walk as often as amounts do: normalised in place.
        appendKeyOf(name);
        appendPart(amountKey(amount));
        appendKeyOf(referenceCode);
        appendKeyOf(cardLastFour);
        return m_text;
    }

    const QString &nameKey(const QString &name)
    {
        auto known = m_names.constFind(name);
        if (known == m_names.constEnd())
            known = m_names.insert(name, PersianSearchNormalizer::normalize(name));
        return *known;
    }

    const QString &amountKey(qint64 amount)
    {
        auto known = m_amounts.constFind(amount);
        if (known == m_amounts.constEnd())
            known = m_amounts.insert(
                amount,
                PersianSearchNormalizer::normalize(QString::number(amount) + QLatin1Char(' ')
                                                   + MoneyFormat::grouped(amount)));
        return *known;
    }

    // Valid until the next call.
    const QString &keyOf(QStringView part)
    {
        m_text.resize(0);
        appendKeyOf(part);
        return m_text;
    }

private:
    void appendPart(const QString &key)
    {
        if (key.isEmpty())
            return;
        if (!m_text.isEmpty())
            m_text += QLatin1Char(' ');
        m_text += key;
    }

    void appendKeyOf(QStringView part)
    {
        SearchKeyCursor key(part);
        int unit = key.next();
        if (unit < 0)
            return;
        if (!m_text.isEmpty())
            m_text += QLatin1Char(' ');
        for (; unit >= 0; unit = key.next())
            m_text += QChar(char16_t(unit));
    }

    QHash<QString, QString> m_names;
    QHash<qint64, QString> m_amounts;
    QString m_text;
};

// Whether a payment's match text holds the query. A query without a space cannot run from one
// part of the text into the next, so it is tested against each part on its own and the joined
// text is never built.
class PalettePaymentMatcher
{
public:
    explicit PalettePaymentMatcher(QString needle)
        : m_needle(std::move(needle)), m_partwise(!m_needle.contains(QLatin1Char(' ')))
    {}

    bool matches(const QString &name,
                 qint64 amount,
                 QStringView referenceCode,
                 QStringView cardLastFour)
    {
        if (!m_partwise)
            return m_texts.of(name, amount, referenceCode, cardLastFour).contains(m_needle);
        return m_texts.nameKey(name).contains(m_needle)
               || m_texts.amountKey(amount).contains(m_needle)
               || m_texts.keyOf(referenceCode).contains(m_needle)
               || m_texts.keyOf(cardLastFour).contains(m_needle);
    }

private:
    const QString m_needle;
    const bool m_partwise;
    PalettePaymentTexts m_texts;
};

QString paletteJoinNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept.push_back(part);
    return BidiText::rtlLine(kept.join(shell_texts::kSubtitleSeparator));
}

}  // namespace

PaletteSearchRepository::PaletteSearchRepository(std::shared_ptr<db::LocalDatabase> database,
                                                 PaymentMethodLabel methodLabel)
    : m_database(std::move(database)), m_methodLabel(std::move(methodLabel))
{}

PaletteMatchTerm PaletteSearchRepository::matchTerm(const QString &normalized)
{
    if (std::optional<QString> phrase = db::matchIndexPhrase(normalized))
        return {true, std::move(*phrase)};
    return {false, normalized};
}

namespace {

// The index's test of the query (?1) in a statement that reads `table` without an alias.
QString paletteMatchTest(bool indexed, const QString &table)
{
    return indexed ? QStringLiteral("%1 MATCH ?1").arg(table)
                   : QStringLiteral("instr(%1.match_text, ?1) > 0").arg(table);
}

std::string paletteUtf8(const QString &text)
{
    return text.toStdString();
}

// Every text a search can run, made once: a key typed finds its statements without building a
// text, and the connection finds their prepared statements by the text's address.
struct PaletteStatementTexts
{
    // [indexed]
    std::string patientsCount[2];
    std::string appointmentsCount[2];
    // [indexed][phone]; the walk over many matches tests the query itself, not the index.
    std::string patientsFew[2][2];
    std::string patientsMany[2];  // [phone]
    std::string appointmentsFew[2];
    std::string appointmentsMany;

    PaletteStatementTexts()
    {
        for (const bool indexed : {false, true}) {
            const QString patientsTest
                = paletteMatchTest(indexed, QStringLiteral("patients_match"));
            const QString appointmentsTest
                = paletteMatchTest(indexed, QStringLiteral("appointments_match"));
            patientsCount[indexed] = paletteUtf8(
                QString::fromLatin1(kMatchCount).arg(QStringLiteral("patients"), patientsTest));
            appointmentsCount[indexed]
                = paletteUtf8(QString::fromLatin1(kMatchCount)
                                  .arg(QStringLiteral("appointments"), appointmentsTest));
            for (const bool phone : {false, true})
                patientsFew[indexed][phone] = paletteUtf8(
                    QString::fromLatin1(kPatientsByFewMatches)
                        .arg(patientsTest,
                             phone ? QString::fromLatin1(kPatientPhoneRows) : QString()));
            appointmentsFew[indexed]
                = paletteUtf8(QString::fromLatin1(kAppointmentsByFewMatches).arg(appointmentsTest));
        }
        for (const bool phone : {false, true})
            patientsMany[phone]
                = paletteUtf8(QString::fromLatin1(kPatientsByManyMatches)
                                  .arg(phone ? QString::fromLatin1(kPatientPhoneTest) : QString()));
        appointmentsMany = kAppointmentsByManyMatches;
    }
};

const PaletteStatementTexts &paletteStatementTexts()
{
    static const PaletteStatementTexts texts;
    return texts;
}

bool paletteHasManyMatches(sql::Connection &connection, const PaletteSearchStep &count)
{
    const std::optional<sql::Value> counted
        = connection.queryValue(std::string_view(*count.sql), count.term, count.limit);
    return counted && counted->toInt64() > kPaletteManyMatches;
}

}  // namespace

std::optional<PaletteSearchPlan> PaletteSearchRepository::planFor(const QString &query)
{
    PaletteSearchPlan plan;
    plan.normalized = PersianSearchNormalizer::normalize(query.trimmed());
    if (plan.normalized.size() < kPaletteMinQueryLength)
        return std::nullopt;
    plan.phone = PhoneFormat::searchTerm(query);
    plan.term = matchTerm(plan.normalized);
    return plan;
}

PaletteSearchStep PaletteSearchPlan::count(PaletteSearchKind kind) const
{
    const PaletteStatementTexts &texts = paletteStatementTexts();
    return {kind == PaletteSearchKind::patients ? &texts.patientsCount[term.indexed]
                                                : &texts.appointmentsCount[term.indexed],
            term.value,
            kPaletteManyMatches + 1,
            QString()};
}

PaletteSearchStep PaletteSearchPlan::rows(PaletteSearchKind kind, bool many) const
{
    const PaletteStatementTexts &texts = paletteStatementTexts();
    const bool withPhone = kind == PaletteSearchKind::patients && !phone.isEmpty();
    const std::string *sql = nullptr;
    if (kind == PaletteSearchKind::patients)
        sql = many ? &texts.patientsMany[withPhone] : &texts.patientsFew[term.indexed][withPhone];
    else
        sql = many ? &texts.appointmentsMany : &texts.appointmentsFew[term.indexed];
    // The walk tests the query itself in each text; the read of few matches asks the index.
    return {sql, many ? normalized : term.value, 0, withPhone ? phone : QString()};
}

PaletteSearchRows PaletteSearchRepository::searchIn(sql::Connection &connection,
                                                    const QString &query,
                                                    const PalettePaymentWindow *payments)
{
    PaletteSearchRows rows;
    const std::optional<PaletteSearchPlan> plan = planFor(query);
    if (!plan)
        return rows;
    const QString &n = plan->normalized;

    const auto run = [&connection](const PaletteSearchStep &step) {
        sql::Statement statement = connection.prepare(std::string_view(*step.sql));
        statement.bind(1, step.term);
        if (!step.phone.isEmpty())
            statement.bind(2, step.phone);
        return statement;
    };

    sql::Statement patients = run(
        plan->rows(PaletteSearchKind::patients,
                   paletteHasManyMatches(connection, plan->count(PaletteSearchKind::patients))));
    while (patients.step())
        rows.patients.push_back({patients.text(0),
                                 patients.text(1),
                                 patients.isNull(2) ? QString() : patients.text(2),
                                 paletteOptionalText(patients, 3)});

    sql::Statement appointments = run(plan->rows(
        PaletteSearchKind::appointments,
        paletteHasManyMatches(connection, plan->count(PaletteSearchKind::appointments))));
    while (appointments.step())
        rows.appointments.push_back({appointments.text(0),
                                     paletteOptionalText(appointments, 1),
                                     appointments.isNull(2) ? QString() : appointments.text(2),
                                     paletteStoredInstant(appointments, 3)});

    if (payments) {
        for (const PalettePaymentWindow::Entry &entry : payments->entries) {
            if (int(rows.payments.size()) == kPaletteHitsPerKind)
                break;
            if (entry.matchText.contains(n))
                rows.payments.push_back(entry.payment);
        }
        return rows;
    }
    sql::Statement recent = connection.query(kRecentPayments, kPalettePaymentWindow);
    PalettePaymentMatcher matcher(n);
    while (int(rows.payments.size()) < kPaletteHitsPerKind && recent.step()) {
        const QString name = recent.text(1);
        const qint64 amount = recent.int64(2);
        if (!matcher.matches(name,
                             amount,
                             paletteOptionalText(recent, 5).value_or(QString()),
                             paletteOptionalText(recent, 6).value_or(QString())))
            continue;
        rows.payments.push_back(
            {recent.text(0), name, amount, recent.text(3), paletteStoredInstant(recent, 4)});
    }
    return rows;
}

PalettePaymentWindow PaletteSearchRepository::paymentWindowIn(sql::Connection &connection)
{
    PalettePaymentWindow window;
    window.entries.reserve(kPalettePaymentWindow);
    sql::Statement recent = connection.query(kRecentPayments, kPalettePaymentWindow);
    PalettePaymentTexts texts;
    while (recent.step()) {
        PaletteSearchRows::Payment payment{recent.text(0),
                                           recent.text(1),
                                           recent.int64(2),
                                           recent.text(3),
                                           paletteStoredInstant(recent, 4)};
        QString matchText = texts.of(payment.patientName,
                                     payment.amount,
                                     paletteOptionalText(recent, 5).value_or(QString()),
                                     paletteOptionalText(recent, 6).value_or(QString()));
        window.entries.push_back({std::move(matchText), std::move(payment)});
    }
    return window;
}

PaletteEntityResults PaletteSearchRepository::toHits(const PaletteSearchRows &rows,
                                                     const PaymentMethodLabel &methodLabel)
{
    PaletteEntityResults results;
    for (const auto &p : rows.patients) {
        const QString file = FileNumberFormat::display(p.fileNumber, p.id).value_or(QString());
        // The phone as the desk shows numbers: national form, Persian digits, left to right.
        const QString phone = p.phone && !p.phone->trimmed().isEmpty()
                                  ? QChar(0x2066) + PhoneFormat::display(*p.phone) + QChar(0x2069)
                                  : QString();
        results.patients.push_back({QStringLiteral("patient:") + p.id,
                                    PaletteHitKind::patient,
                                    p.displayName,
                                    paletteJoinNonEmpty({file, phone}),
                                    NvGlyphId::Patients,
                                    p.id,
                                    std::nullopt});
    }
    for (const auto &a : rows.appointments)
        results.appointments.push_back(
            {QStringLiteral("appointment:") + a.id,
             PaletteHitKind::appointment,
             a.patientName.value_or(shell_texts::kAppointmentFallbackTitle),
             paletteJoinNonEmpty(
                 {a.therapistName, PersianDateTime::jalaliDateTimeIsolated(a.startAt)}),
             NvGlyphId::Calendar,
             a.id,
             std::nullopt});
    for (const auto &r : rows.payments) {
        const QString amount = MoneyFormat::grouped(r.amount) + shell_texts::kTomanSuffix;
        const std::optional<QString> label = methodLabel ? methodLabel(r.method) : std::nullopt;
        results.payments.push_back(
            {QStringLiteral("payment:") + r.id,
             PaletteHitKind::payment,
             r.patientName.isEmpty() ? amount : r.patientName,
             paletteJoinNonEmpty({label.value_or(paymentMethodLabelFa(r.method)),
                                  amount,
                                  PersianDateTime::jalaliDate(r.receivedAt)}),
             NvGlyphId::Cash,
             r.id,
             std::nullopt});
    }
    return results;
}

namespace {

// Awaits the reads and writes their lines; the reads' job is made by the caller, so this frame
// holds no lambda of a header template.
QCoro::Task<PaletteEntityResults> paletteHitsOf(QCoro::Task<PaletteSearchRows> rows,
                                                PaymentMethodLabel methodLabel)
{
    const PaletteSearchRows found = co_await std::move(rows);
    co_return PaletteSearchRepository::toHits(found, methodLabel);
}

QCoro::Task<PaletteEntityResults> paletteNoHits()
{
    co_return PaletteEntityResults{};
}

}  // namespace

QCoro::Task<PaletteEntityResults> PaletteSearchRepository::search(
    QString query, std::shared_ptr<const PalettePaymentWindow> payments)
{
    if (PersianSearchNormalizer::normalize(query.trimmed()).size() < kPaletteMinQueryLength)
        return paletteNoHits();
    return paletteHitsOf(m_database->read([query, payments](sql::Connection &c) {
        return searchIn(c, query, payments.get());
    }),
                         m_methodLabel);
}

QCoro::Task<std::shared_ptr<const PalettePaymentWindow>>
PaletteSearchRepository::readPaymentWindow()
{
    return m_database->read([](sql::Connection &c) {
        return std::make_shared<const PalettePaymentWindow>(paymentWindowIn(c));
    });
}

}  // namespace navira
