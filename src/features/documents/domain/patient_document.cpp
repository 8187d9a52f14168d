/*
 * Brings local database rows and elements of the server's list into one PatientDocument shape, and
 * derives from it what the screens show. A row gets its delivery state from documentDeliveryOf; a
 * server element has none and carries a scan status instead. documentStatusOf follows the same
 * split, reading delivery for local documents and the scan result for the others. Category codes
 * and labels both come from one table.
 */
#include "features/documents/domain/patient_document.h"

#include "core/l10n/persian_numerals.h"
#include "features/documents/documents_texts.h"
#include "foundation/json/json_int64.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace navira {

namespace texts = documents_texts;

namespace {

struct CategoryEntry
{
    const char *code;
    // Points at a constant of documents_texts.h, which lives as long as the program, so the table
    // copies no text.
    const QString *label;
};

// The desk's eight categories first, in their order, then the server's further codes.
const std::array<CategoryEntry, 19> &categoryTable()
{
    // documentCategoryCode uses the enum value as the index here, so the first eight entries must
    // keep the order of DeskDocumentCategory, from identity at 0 to other at 7. An entry put in
    // front of them would give each desk category its neighbour's code; further server codes
    // belong after them.
    static const std::array<CategoryEntry, 19> table{{
        {"IDENTITY", &texts::kCategoryIdentity},
        {"INSURANCE", &texts::kCategoryInsurance},
        {"REFERRAL_LETTER", &texts::kCategoryReferralLetter},
        {"CONSENT_FORM", &texts::kCategoryConsentForm},
        {"INTAKE_FORM", &texts::kCategoryIntakeForm},
        {"PRESCRIPTION", &texts::kCategoryPrescription},
        {"EXTERNAL_RECORD", &texts::kCategoryExternalRecord},
        {"OTHER", &texts::kCategoryOther},
        {"SESSION_NOTE", &texts::kCategorySessionNote},
        {"PROGRESS_NOTE", &texts::kCategoryProgressNote},
        {"REPORT", &texts::kCategoryReport},
        {"TEST_RESULT", &texts::kCategoryTestResult},
        {"LAB_RESULT", &texts::kCategoryLabResult},
        {"IMAGING", &texts::kCategoryImaging},
        {"DEVELOPMENTAL_FORM", &texts::kCategoryDevelopmentalForm},
        {"DISCHARGE_SUMMARY", &texts::kCategoryDischargeSummary},
        {"COURT_ORDER", &texts::kCategoryCourtOrder},
        {"AUDIO", &texts::kCategoryAudio},
        {"VIDEO", &texts::kCategoryVideo},
    }};
    return table;
}

// An empty string counts as text here, so a fallback given with value_or covers just a missing key
// or a value that is not a string.
std::optional<QString> documentText(const json::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::qstring(it->get<std::string>());
}

// An ISO 8601 date-time; one without a zone is the workstation's local time.
std::optional<Instant> documentInstant(const QString &text)
{
    if (const std::optional<Instant> zoned = Instant::parseIso(text))
        return zoned;
    // Qt takes a text without an offset as local time: 09:00 on a workstation at UTC+03:30 is
    // stored as 05:30 UTC.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return Instant::fromMillis(at.toMSecsSinceEpoch());
}

}  // namespace

QString documentCategoryCode(DeskDocumentCategory category)
{
    return QString::fromLatin1(categoryTable()[std::size_t(category)].code);
}

QString documentCategoryLabel(const QString &code)
{
    for (const CategoryEntry &entry : categoryTable()) {
        if (code == QLatin1String(entry.code))
            return *entry.label;
    }
    return texts::kDocument;
}

bool PatientDocument::canDiscard() const
{
    // Staged is left out because the server may already hold such a document. `delivery` is tested
    // before it is dereferenced, since it can be unset.
    return isLocal && delivery
           && (*delivery == DeskDocumentDelivery::local
               || *delivery == DeskDocumentDelivery::failed);
}

DeskDocumentDelivery documentDeliveryOf(const db::LocalFile &row)
{
    // The order decides. An uploaded row stays uploaded even with an old error on it, while a
    // staged row with an error counts as failed and so can be discarded. An error of blanks alone
    // is no error, and an unknown status ends up as local.
    if (row.uploadStatus == u"uploaded")
        return DeskDocumentDelivery::uploaded;
    if (!row.lastErrorMessage.value_or(QString()).trimmed().isEmpty())
        return DeskDocumentDelivery::failed;
    if (row.uploadStatus == u"staged")
        return DeskDocumentDelivery::staged;
    return DeskDocumentDelivery::local;
}

PatientDocument patientDocumentFromRow(const db::LocalFile &row)
{
    // waitingBehindFailures keeps its default of false, because it depends on other rows and
    // cannot be told from this one.
    PatientDocument document;
    document.id = row.id;
    document.fileName = row.fileName.isEmpty() ? texts::kDocument : row.fileName;
    document.categoryCode = row.category;
    document.sizeBytes = row.sizeBytes;
    document.createdAt = row.createdAt;
    document.isLocal = true;
    document.delivery = documentDeliveryOf(row);
    // Trimmed as in documentDeliveryOf, so a failed document always has an error text to show.
    const QString error = row.lastErrorMessage.value_or(QString()).trimmed();
    if (!error.isEmpty())
        document.errorText = error;
    return document;
}

std::optional<PatientDocument> patientDocumentFromServer(const json::Json &element, Instant now)
{
    if (!element.is_object())
        return std::nullopt;
    const std::optional<QString> id = documentText(element, "id");
    if (!id)
        return std::nullopt;
    PatientDocument document;
    document.id = *id;
    document.fileName = documentText(element, "file_name").value_or(texts::kDocument);
    document.categoryCode = documentText(element, "category").value_or(QStringLiteral("OTHER"));
    // A size that is missing or is no usable number leaves the default of 0.
    if (const auto size = element.find("file_size"); size != element.end())
        document.sizeBytes = json::int64Of(*size).value_or(document.sizeBytes);
    document.createdAt = now;
    if (const std::optional<QString> created = documentText(element, "created_at")) {
        if (const std::optional<Instant> at = documentInstant(*created))
            document.createdAt = *at;
    }
    document.scanStatus = documentText(element, "scan_status");
    // The type is checked before the value is read; "true" sent as a string counts as not
    // archived.
    const auto archived = element.find("is_archived");
    document.archived
        = archived != element.end() && archived->is_boolean() && archived->get<bool>();
    return document;
}

DocumentStatus documentStatusOf(const PatientDocument &document)
{
    if (document.isLocal) {
        // Each case returns, so a local document does not reach the scan checks below. One without
        // a delivery state is shown as local.
        switch (document.delivery.value_or(DeskDocumentDelivery::local)) {
            case DeskDocumentDelivery::failed:
                return {texts::kStatusFailed, DocumentStatusColor::danger};
            case DeskDocumentDelivery::local:
                if (document.waitingBehindFailures)
                    return {texts::kStatusWaiting, DocumentStatusColor::warning};
                return {texts::kStatusLocal, DocumentStatusColor::warning};
            case DeskDocumentDelivery::staged:
                return {texts::kStatusStaged, DocumentStatusColor::accent};
            case DeskDocumentDelivery::uploaded:
                return {std::nullopt, DocumentStatusColor::muted};
        }
    }
    // An unset scan status equals neither code, so it gives no status text, as does a code not
    // named here.
    if (document.scanStatus == u"INFECTED")
        return {texts::kStatusInfected, DocumentStatusColor::danger};
    if (document.scanStatus == u"FAILED")
        return {texts::kStatusScanFailed, DocumentStatusColor::warning};
    return {std::nullopt, DocumentStatusColor::muted};
}

QString formatFileSize(qint64 bytes)
{
    constexpr qint64 kMebibyte = 1'048'576;
    if (bytes < kMebibyte) {
        // Adding 1023 before dividing rounds up: 1 byte and 1024 bytes give 1, 1025 bytes give 2,
        // and 1,048,575 bytes give 1024. A negative size is shown as 0.
        const qint64 kibibytes = (std::max<qint64>(bytes, 0) + 1023) / 1024;
        return PersianNumerals::toPersian(QString::number(kibibytes)) + texts::kKilobytes;
    }
    // One decimal: 1,572,864 bytes give 1.5 and 26,214,400 give 25.0.
    return PersianNumerals::toPersian(QString::number(double(bytes) / double(kMebibyte), 'f', 1))
           + texts::kMegabytes;
}

}  // namespace navira
