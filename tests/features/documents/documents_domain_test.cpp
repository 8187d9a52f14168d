// The documents vocabulary: size texts, category labels, the statuses of the section's rows,
// what the server's list elements become, and which upload addresses a build sends to.

#include "features/documents/data/documents_api.h"
#include "features/documents/documents_texts.h"
#include "features/documents/domain/patient_document.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = documents_texts;
using json::Json;

TEST(DocumentVocabulary, SizesInKibibytesRoundedUpThenMebibytesWithOneDecimal)
{
    const std::pair<qint64, const char *> cases[] = {{0, "۰ کیلوبایت"},
                                                     {1, "۱ کیلوبایت"},
                                                     {1500, "۲ کیلوبایت"},
                                                     {1'048'575, "۱۰۲۴ کیلوبایت"},
                                                     {1'048'576, "۱.۰ مگابایت"},
                                                     {2'621'440, "۲.۵ مگابایت"},
                                                     {26'214'400, "۲۵.۰ مگابایت"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromUtf8(text)) << bytes;
}

// Codes are compared with their case, so a lower-case spelling falls back to the general label, as
// do an unknown code and an empty one. COURT_ORDER has a label although it is not among the desk's
// categories listed below.
TEST(DocumentVocabulary, CategoryLabelsByExactCode)
{
    EXPECT_EQ(documentCategoryLabel(QStringLiteral("CONSENT_FORM")), texts::kCategoryConsentForm);
    EXPECT_EQ(documentCategoryLabel(QStringLiteral("COURT_ORDER")), texts::kCategoryCourtOrder);
    EXPECT_EQ(documentCategoryLabel(QStringLiteral("consent_form")), texts::kDocument);
    EXPECT_EQ(documentCategoryLabel(QStringLiteral("SOMETHING_NEW")), texts::kDocument);
    EXPECT_EQ(documentCategoryLabel(QString()), texts::kDocument);
    QStringList codes;
    for (const DeskDocumentCategory category : kDeskDocumentCategories)
        codes << documentCategoryCode(category);
    // The order is checked along with the codes: index 3 is CONSENT_FORM, the category that the
    // dialog's chip of the same index selects.
    EXPECT_EQ(codes,
              (QStringList{"IDENTITY",
                           "INSURANCE",
                           "REFERRAL_LETTER",
                           "CONSENT_FORM",
                           "INTAKE_FORM",
                           "PRESCRIPTION",
                           "EXTERNAL_RECORD",
                           "OTHER"}));
}

// An error text turns a local or staged row into a failed one, but blanks alone count as no error,
// and an uploaded row stays uploaded even with an error on it. A staged row cannot be discarded
// until it has failed.
TEST(DocumentVocabulary, WhereALocalRowStandsAndWhatItMayDo)
{
    struct Case
    {
        const char *status;
        const char *error;
        DeskDocumentDelivery delivery;
        bool canDiscard;
        DocumentStatusColor color;
    };
    const Case cases[] = {
        {"local", nullptr, DeskDocumentDelivery::local, true, DocumentStatusColor::warning},
        {"local", "  ", DeskDocumentDelivery::local, true, DocumentStatusColor::warning},
        {"local",
         "سند ارسال نشد.",
         DeskDocumentDelivery::failed,
         true,
         DocumentStatusColor::danger},
        {"staged", nullptr, DeskDocumentDelivery::staged, false, DocumentStatusColor::accent},
        {"staged", "رد شد", DeskDocumentDelivery::failed, true, DocumentStatusColor::danger},
        {"uploaded", "رد شد", DeskDocumentDelivery::uploaded, false, DocumentStatusColor::muted},
    };
    for (const Case &c : cases) {
        db::LocalFile row;
        row.id = QStringLiteral("f-1");
        row.uploadStatus = QString::fromLatin1(c.status);
        // A null error leaves the message unset, a different input from the blank text of the
        // second case, though both must give the same result.
        if (c.error)
            row.lastErrorMessage = QString::fromUtf8(c.error);
        const PatientDocument document = patientDocumentFromRow(row);
        EXPECT_EQ(document.delivery, c.delivery) << c.status;
        EXPECT_EQ(document.canDiscard(), c.canDiscard) << c.status;
        EXPECT_EQ(documentStatusOf(document).color, c.color) << c.status;
        EXPECT_EQ(document.fileName, texts::kDocument) << "a row without a name";
    }
}

// An element without a text identifier, or one that is no object, gives no document. With the
// identifier alone the rest is filled in: the general label as name, OTHER as category and the
// `now` handed in as creation time.
TEST(DocumentVocabulary, TheServersListElements)
{
    const Instant now = *Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z"));
    EXPECT_FALSE(patientDocumentFromServer(Json{{"file_name", "x"}}, now));
    EXPECT_FALSE(patientDocumentFromServer(Json{{"id", 7}}, now));
    EXPECT_FALSE(patientDocumentFromServer(Json::array(), now));
    const std::optional<PatientDocument> bare = patientDocumentFromServer(Json{{"id", "d-1"}}, now);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->fileName, texts::kDocument);
    EXPECT_EQ(bare->categoryCode, QStringLiteral("OTHER"));
    EXPECT_EQ(bare->createdAt, now);
    EXPECT_FALSE(bare->isLocal);
    EXPECT_FALSE(bare->canDiscard());
    const std::optional<PatientDocument> full
        = patientDocumentFromServer(Json{{"id", "d-2"},
                                         {"file_name", "نسخه.pdf"},
                                         {"category", "PRESCRIPTION"},
                                         {"file_size", 2048.9},
                                         {"created_at", "2026-12-01T10:00:00Z"},
                                         {"scan_status", "FAILED"},
                                         {"is_archived", "true"}},
                                    now);
    ASSERT_TRUE(full);
    // The fraction is cut off, not rounded: 2048.9 becomes 2048.
    EXPECT_EQ(full->sizeBytes, 2048);
    // None of the three fits a signed 64-bit size: 2^63 is one more than the largest value, and
    // -1e19 lies below the smallest. The document is still accepted, with 0 as its size.
    for (const Json &size : {Json(1e300), Json(-1e19), Json(std::uint64_t(1) << 63)}) {
        const std::optional<PatientDocument> odd
            = patientDocumentFromServer(Json{{"id", "d-3"}, {"file_size", size}}, now);
        ASSERT_TRUE(odd);
        EXPECT_EQ(odd->sizeBytes, 0) << "a size beyond any integer is no size";
    }
    EXPECT_EQ(full->createdAt, *Instant::parseIso(QStringLiteral("2026-12-01T10:00:00Z")));
    EXPECT_FALSE(full->archived) << "only the boolean true archives";
    EXPECT_EQ(documentStatusOf(*full),
              (DocumentStatus{texts::kStatusScanFailed, DocumentStatusColor::warning}));
}

TEST(DocumentVocabulary, UploadAddresses)
{
    struct Case
    {
        const char *url;
        bool release;
        bool allowed;
    };
    const Case cases[] = {
        {"https://storage.example/bucket/obj?sig=1", true, true},
        {"https://storage.example/bucket/obj?sig=1", false, true},
        {"http://storage.example/bucket/obj", false, false},
        {"http://127.0.0.1:8123/storage/uploads/ab", false, true},
        {"http://127.0.0.1:8123/storage/uploads/ab", true, false},
        {"http://localhost/storage", false, true},
        {"https://user:pw@storage.example/x", true, false},
        {"ftp://storage.example/x", false, false},
        {"/storage/uploads/ab", false, false},
        {"file:///etc/passwd", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(documentUploadAddressAllowed(QUrl(QString::fromLatin1(c.url)), c.release),
                  c.allowed)
            << c.url << " release " << c.release;
}

}  // namespace
}  // namespace navira
