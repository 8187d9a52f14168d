/*
 * Pins the codes, words and colours under which appointment statuses, patient statuses, payment
 * methods and roles are shown. Hand-written tables hold the expected values, and loops send each
 * row through the parsing, code, label and colour functions, so that these must agree with the
 * table and with one another. Status rows are compared by index with the lists of all statuses, so
 * their order counts. Parsing a status is strict about case, while payment methods and roles are
 * matched after trimming and in either case.
 */
#include "core/domain/appointment_status_ui.h"
#include "core/domain/domain_texts.h"
#include "core/domain/patient_status_ui.h"
#include "core/domain/payment_method_label.h"
#include "core/domain/role_label.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// One expected line of the appointment table. The terminal and cancelled flags are separate
// because completed, no-show, rescheduled and refunded appointments have ended without being
// cancelled.
struct AppointmentRow
{
    AppointmentStatusUi status;
    const char *code;
    QString label;
    StatusColorRole role;
    bool terminal;
    bool cancelled;
};

TEST(AppointmentStatusUi, EveryStatusHasItsCodeLabelRoleAndEnd)
{
    const AppointmentRow rows[] = {
        {AppointmentStatusUi::scheduled,
         "SCHEDULED",
         QStringLiteral("زمان\u200Cبندی شده"),
         StatusColorRole::neutral,
         false,
         false},
        {AppointmentStatusUi::confirmed,
         "CONFIRMED",
         QStringLiteral("تأیید شده"),
         StatusColorRole::primary,
         false,
         false},
        {AppointmentStatusUi::completed,
         "COMPLETED",
         QStringLiteral("تکمیل شده"),
         StatusColorRole::success,
         true,
         false},
        {AppointmentStatusUi::noShow,
         "NO_SHOW",
         QStringLiteral("عدم حضور"),
         StatusColorRole::warning,
         true,
         false},
        {AppointmentStatusUi::cancelledByPatient,
         "CANCELLED_BY_PATIENT",
         QStringLiteral("لغو توسط مراجع"),
         StatusColorRole::neutral,
         true,
         true},
        {AppointmentStatusUi::cancelledByTherapist,
         "CANCELLED_BY_THERAPIST",
         QStringLiteral("لغو توسط درمانگر"),
         StatusColorRole::neutral,
         true,
         true},
        {AppointmentStatusUi::cancelledByClinic,
         "CANCELLED_BY_CLINIC",
         QStringLiteral("لغو توسط کلینیک"),
         StatusColorRole::neutral,
         true,
         true},
        {AppointmentStatusUi::rescheduled,
         "RESCHEDULED",
         QStringLiteral("جابه\u200Cجا شده"),
         StatusColorRole::neutral,
         true,
         false},
        {AppointmentStatusUi::refunded,
         "REFUNDED",
         QStringLiteral("مسترد شده"),
         StatusColorRole::neutral,
         true,
         false},
    };
    // A status added to the list without a row here fails at this point. It has to be an ASSERT,
    // since the loop indexes both sequences with the same i and would run past the shorter one.
    ASSERT_EQ(std::size(rows), kAllAppointmentStatuses.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const AppointmentRow &r = rows[i];
        SCOPED_TRACE(r.code);
        // The declaration order is the table order.
        EXPECT_EQ(kAllAppointmentStatuses[i], r.status);
        // The numeric value of the enum must be its index too: scheduled is 0 and refunded is 8. A
        // status inserted in the middle therefore needs its row at the same place.
        EXPECT_EQ(static_cast<std::size_t>(r.status), i);
        EXPECT_EQ(parseAppointmentStatus(QString::fromLatin1(r.code)), r.status);
        EXPECT_EQ(codeOf(r.status), QString::fromLatin1(r.code));
        EXPECT_EQ(labelOf(r.status), r.label);
        EXPECT_EQ(colorRoleOf(r.status), r.role);
        EXPECT_EQ(isTerminal(r.status), r.terminal);
        EXPECT_EQ(isCancelled(r.status), r.cancelled);
        // The tone comes from the role alone, so toneOf must give what statusToneFor gives for the
        // same role and theme. The flag is false for the light theme and true for the dark one.
        EXPECT_EQ(toneOf(r.status, false), statusToneFor(r.role, false));
        EXPECT_EQ(toneOf(r.status, true), statusToneFor(r.role, true));
    }
}

TEST(AppointmentStatusUi, UnknownCodesHaveNoStatus)
{
    // Parsing neither trims nor changes case, so "scheduled" and " SCHEDULED" both fail.
    // "CANCELLED" fails because the cancelled statuses each name who cancelled, and "ACTIVE" is a
    // patient code.
    const std::optional<QString> codes[] = {
        std::nullopt,
        QString(),
        QStringLiteral("scheduled"),
        QStringLiteral(" SCHEDULED"),
        QStringLiteral("CANCELLED"),
        QStringLiteral("ACTIVE"),
    };
    for (const auto &code : codes) {
        SCOPED_TRACE(code.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(parseAppointmentStatus(code), std::nullopt);
    }
}

// The desk never shows a code: every status a record may carry has its word, anything else
// reads "نامشخص"; likewise every payment method.
TEST(StatusCodeLabel, EveryCodeHasItsWordAndNoCodeIsShown)
{
    // This function knows more codes than the appointment enum: CHECKED_IN, SETTLED, VOID and
    // ISSUED have a word here but no enum value. It is also more lenient, as lower-case
    // "cancelled" and the spelling "CANCELED" lead to the same word. ON_HOLD is a patient status
    // and reads as unknown here, like the empty text.
    const std::pair<const char *, QString> statuses[] = {
        {"SCHEDULED", domain_texts::kScheduled},
        {"CANCELLED_BY_CLINIC", domain_texts::kCancelledByClinic},
        {"REFUNDED", domain_texts::kRefunded},
        {"CHECKED_IN", domain_texts::kStatusCheckedIn},
        {"cancelled", domain_texts::kStatusCancelled},
        {"CANCELED", domain_texts::kStatusCancelled},
        {"booked", domain_texts::kStatusBooked},
        {"SETTLED", domain_texts::kStatusSettled},
        {"VOID", domain_texts::kStatusVoid},
        {"ISSUED", domain_texts::kStatusIssued},
        {"ON_HOLD", domain_texts::kUnknownCode},
        {"", domain_texts::kUnknownCode},
    };
    for (const auto &[code, label] : statuses)
        EXPECT_EQ(statusCodeLabel(QString::fromLatin1(code)), label) << code;
    // For codes the enum does have, the way through the text and the way through the enum must end
    // at the same word.
    for (const AppointmentStatusUi status : kAllAppointmentStatuses)
        EXPECT_EQ(statusCodeLabel(codeOf(status)), labelOf(status));

    // Payment codes are trimmed and matched in either case, so " card_terminal " gets the word of
    // the card terminal. A code outside the list, such as CHEQUE, and a missing method both read
    // as unknown.
    const std::pair<std::optional<QString>, QString> methods[] = {
        {QStringLiteral("CASH"), domain_texts::kMethodCash},
        {QStringLiteral(" card_terminal "), domain_texts::kMethodCardTerminal},
        {QStringLiteral("TRANSFER"), domain_texts::kMethodTransfer},
        {QStringLiteral("WALLET"), domain_texts::kMethodWallet},
        {QStringLiteral("ONLINE"), domain_texts::kMethodOnline},
        {QStringLiteral("CREDIT"), domain_texts::kMethodCredit},
        {QStringLiteral("CHEQUE"), domain_texts::kUnknownCode},
        {std::nullopt, domain_texts::kUnknownCode},
    };
    for (const auto &[code, label] : methods)
        EXPECT_EQ(paymentMethodLabelFa(code), label) << code.value_or(QString()).toStdString();
}

TEST(PatientStatusUi, EveryStatusHasItsCodeLabelAndRole)
{
    const struct
    {
        PatientStatusUi status;
        const char *code;
        QString label;
        StatusColorRole role;
    } rows[] = {
        {PatientStatusUi::active, "ACTIVE", QStringLiteral("فعال"), StatusColorRole::success},
        {PatientStatusUi::onHold,
         "ON_HOLD",
         QStringLiteral("تعلیق موقت"),
         StatusColorRole::warning},
        {PatientStatusUi::discharged,
         "DISCHARGED",
         QStringLiteral("ترخیص شده"),
         StatusColorRole::neutral},
        {PatientStatusUi::archived,
         "ARCHIVED",
         QStringLiteral("بایگانی"),
         StatusColorRole::neutral},
        {PatientStatusUi::terminated,
         "TERMINATED",
         QStringLiteral("پایان"),
         StatusColorRole::error},
    };
    // Stops before the loop if a patient status lacks its row, for the same reason as in the
    // appointment test. Here the list order is checked, but not the numeric values of the enum.
    ASSERT_EQ(std::size(rows), kAllPatientStatuses.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto &r = rows[i];
        SCOPED_TRACE(r.code);
        EXPECT_EQ(kAllPatientStatuses[i], r.status);
        EXPECT_EQ(parsePatientStatus(QString::fromLatin1(r.code)), r.status);
        EXPECT_EQ(codeOf(r.status), QString::fromLatin1(r.code));
        EXPECT_EQ(labelOf(r.status), r.label);
        // patientStatusLabel and patientStatusColorRole also accept an absent status. For a
        // present one they must not differ from labelOf and colorRoleOf; the absent case has its
        // own test below.
        EXPECT_EQ(patientStatusLabel(r.status), r.label);
        EXPECT_EQ(colorRoleOf(r.status), r.role);
        EXPECT_EQ(patientStatusColorRole(r.status), r.role);
        EXPECT_EQ(toneOf(r.status, true), statusToneFor(r.role, true));
    }
}

TEST(PatientStatusUi, UnknownCodeShowsUnknownInNeutral)
{
    // A missing code, a wrongly cased one and an unknown one all parse to an empty optional. The
    // display functions take that optional as it is and answer with a word and a neutral colour,
    // so a caller needs no check in between.
    for (const std::optional<QString> &code :
         {std::optional<QString>(),
          std::optional<QString>(QStringLiteral("active")),
          std::optional<QString>(QStringLiteral("DECEASED"))}) {
        const std::optional<PatientStatusUi> status = parsePatientStatus(code);
        EXPECT_EQ(status, std::nullopt);
        EXPECT_EQ(patientStatusLabel(status), QStringLiteral("نامشخص"));
        EXPECT_EQ(patientStatusColorRole(status), StatusColorRole::neutral);
    }
}

TEST(StatusColorRole, TonesOfBothThemes)
{
    // Each tone is a foreground and a background in ARGB, with the alpha in the top byte. In the
    // light theme both are opaque (FF). In the dark theme the background is translucent: an
    // opacity of 0.16, for example, gives 0.16 * 255 = 40.8, rounded to 41, which is the 0x29 of
    // the neutral row.
    const struct
    {
        StatusColorRole role;
        StatusTone light;
        StatusTone dark;
    } rows[] = {
        // Dark backgrounds: the base colour with alpha round(opacity * 255).
        {StatusColorRole::neutral, {0xFF505D6F, 0xFFE0E3E8}, {0xFFA2ACB9, 0x2964748B}},
        {StatusColorRole::primary, {0xFF0C6E64, 0xFFE8F8F6}, {0xFF43C6B8, 0x2414B8A6}},
        {StatusColorRole::success, {0xFF147638, 0xFFE9F9EF}, {0xFF4ED17E, 0x2622C55E}},
        {StatusColorRole::warning, {0xFFA35F1B, 0xFFFFFAD9}, {0xFFFEE966, 0x26FEE440}},
        {StatusColorRole::error, {0xFFBF3636, 0xFFFDECEC}, {0xFFF26969, 0x26EF4444}},
        {StatusColorRole::info, {0xFF197E92, 0xFFEBF2FE}, {0xFF55DBF6, 0x262AD2F4}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto &r = rows[i];
        SCOPED_TRACE(i);
        // The role's numeric value is its row, from neutral at 0 to info at 5, so reordering the
        // enum fails here.
        EXPECT_EQ(static_cast<std::size_t>(r.role), i);
        EXPECT_EQ(statusToneFor(r.role, false), r.light);
        EXPECT_EQ(statusToneFor(r.role, true), r.dark);
    }
}

TEST(RoleLabel, FirstContainedRoleWordDecides)
{
    // The role text is searched for known words in a fixed order, whatever their position in the
    // text. THERAPIST_ADMIN is labelled as admin although "therapist" stands first, because admin
    // is looked for earlier; in the same way operator comes before accountant. Empty, blank and
    // unknown roles share a fallback word, which is shorter than the label of a real operator
    // role.
    const struct
    {
        QString role;
        QString label;
    } cases[] = {
        {QStringLiteral("OWNER"), QStringLiteral("مالک")},
        {QStringLiteral("  owner \n"), QStringLiteral("مالک")},
        {QStringLiteral("ADMIN"), QStringLiteral("مدیر")},
        {QStringLiteral("clinic_admin"), QStringLiteral("مدیر")},
        {QStringLiteral("RECEPTIONIST"), QStringLiteral("پذیرش")},
        {QStringLiteral("front_desk_operator"), QStringLiteral("اپراتور پذیرش")},
        {QStringLiteral("Therapist"), QStringLiteral("درمانگر")},
        {QStringLiteral("ACCOUNTANT"), QStringLiteral("حسابدار")},
        // Compound names: the earlier word in the list wins.
        {QStringLiteral("OWNER_ADMIN"), QStringLiteral("مالک")},
        {QStringLiteral("THERAPIST_ADMIN"), QStringLiteral("مدیر")},
        {QStringLiteral("ACCOUNTANT_OPERATOR"), QStringLiteral("اپراتور پذیرش")},
        {QString(), QStringLiteral("اپراتور")},
        {QStringLiteral("   "), QStringLiteral("اپراتور")},
        {QStringLiteral("JANITOR"), QStringLiteral("اپراتور")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        EXPECT_EQ(roleLabelFa(c.role), c.label);
    }
}

// One role names the person everywhere: the actor's, else the workstation connection's.
TEST(RoleLabelTest, TheActingRoleIsTheActorsElseTheConnections)
{
    // An actor's role that is not blank wins, whatever the connection says. Two spaces count as no
    // role, so the second argument is used. With both empty the result stays empty, and it is
    // roleLabelFa that supplies a fallback word.
    EXPECT_EQ(actingRole(QStringLiteral("RECEPTIONIST"), QStringLiteral("ADMIN")),
              QStringLiteral("RECEPTIONIST"));
    EXPECT_EQ(actingRole(QStringLiteral("  "), QStringLiteral("ADMIN")), QStringLiteral("ADMIN"));
    EXPECT_EQ(actingRole(QString(), QString()), QString());
    EXPECT_EQ(roleLabelFa(actingRole(QString(), QStringLiteral("clinic_admin"))),
              domain_texts::kRoleAdmin);
}

TEST(RoleLabelTest, OwnerOrAdminIsAnyRoleTextHoldingEitherWord)
{
    // Containing the word is enough, in either case and at any position: "SuperAdministrator"
    // holds "admin" and "co-Owner-2" holds "owner". An empty role is neither.
    const struct
    {
        const char *role;
        bool expected;
    } cases[] = {
        {"OWNER", true},
        {"owner", true},
        {"  owner \n", true},
        {"clinic_admin", true},
        {"SuperAdministrator", true},
        {"co-Owner-2", true},
        {"THERAPIST_ADMIN", true},
        {"RECEPTIONIST", false},
        {"THERAPIST", false},
        {"JANITOR", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role);
        const QString role = QString::fromLatin1(c.role);
        EXPECT_EQ(isOwnerOrAdminRole(role), c.expected);
        // The one rule: the roles that run the clinic are those labelled owner or admin.
        const QString label = roleLabelFa(role);
        // Ties isOwnerOrAdminRole to roleLabelFa through the same expected value. If a new word is
        // taught to one of them and not to the other, a row with that word fails here.
        EXPECT_EQ(label == QStringLiteral("مالک") || label == QStringLiteral("مدیر"), c.expected);
    }
}

}  // namespace
}  // namespace navira
