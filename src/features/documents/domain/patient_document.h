#pragma once

// The document vocabulary the staging, the uploader and the screens share: the categories the
// desk offers, where a document of this workstation stands, and one document as the screens show
// it, from a local row or from the server's list.

#include "core/db/tables/file_tables.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QString>

#include <array>
#include <optional>

namespace navira {

enum class DeskDocumentCategory {
    identity,
    insurance,
    referralLetter,
    consentForm,
    intakeForm,
    prescription,
    externalRecord,
    other,
};

// In the order of the dialog's chips.
inline constexpr std::array<DeskDocumentCategory, 8> kDeskDocumentCategories{
    DeskDocumentCategory::identity,
    DeskDocumentCategory::insurance,
    DeskDocumentCategory::referralLetter,
    DeskDocumentCategory::consentForm,
    DeskDocumentCategory::intakeForm,
    DeskDocumentCategory::prescription,
    DeskDocumentCategory::externalRecord,
    DeskDocumentCategory::other,
};

// The server's code ("IDENTITY", ...).
QString documentCategoryCode(DeskDocumentCategory category);
// The Persian label of a category code; "سند" for an unknown one (codes are compared exactly).
QString documentCategoryLabel(const QString &code);

enum class DeskDocumentDelivery { local, staged, uploaded, failed };

struct PatientDocument
{
    QString id;
    QString fileName;
    QString categoryCode;
    qint64 sizeBytes = 0;
    Instant createdAt;
    bool isLocal = false;
    std::optional<DeskDocumentDelivery> delivery;
    std::optional<QString> errorText;
    std::optional<QString> scanStatus;
    bool archived = false;
    // A local document that no pass will try while three older ones keep failing.
    bool waitingBehindFailures = false;

    // A local document not sent yet, or one whose last attempt failed.
    bool canDiscard() const;

    bool operator==(const PatientDocument &) const = default;
};

// Where a local row stands: uploaded, else failed when it carries an error, else staged, else
// local.
DeskDocumentDelivery documentDeliveryOf(const db::LocalFile &row);
PatientDocument patientDocumentFromRow(const db::LocalFile &row);
// One element of the server's list; none unless it is an object with a text "id". A creation time
// that is missing or does not parse is `now`.
std::optional<PatientDocument> patientDocumentFromServer(const json::Json &element, Instant now);

// The colour a document's status is shown in.
enum class DocumentStatusColor { danger, warning, accent, muted };

struct DocumentStatus
{
    std::optional<QString> text;
    DocumentStatusColor color = DocumentStatusColor::muted;

    bool operator==(const DocumentStatus &) const = default;
};

DocumentStatus documentStatusOf(const PatientDocument &document);

// "<n> کیلوبایت" (kibibytes rounded up) below 1 MiB, else "<x.y> مگابایت", in Persian digits.
QString formatFileSize(qint64 bytes);

}  // namespace navira
