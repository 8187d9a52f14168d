/*
 * Searches JSON from the server for member names on a fixed list and throws on the first one
 * found. A bootstrap payload is searched as it stands, and its unknown top-level collections are
 * then merely logged. A push verdict is split into parts, those held as text are parsed, and the
 * desk's own echoed fields are taken out before each part is searched. The guard keeps no state
 * between calls and works on copies where it has to erase.
 */
#include "core/bootstrap/bootstrap_privacy_guard.h"

#include "core/connection/desktop_wire_models.h"
#include "core/connection/sync_push_result.h"
#include "core/errors/desk_exception.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcBootstrapGuard, "navira.bootstrap.guard")

constexpr std::array<std::string_view, 23> kAllowedBootstrapCollections = {
    "appointments",
    "appointment_index",
    "patients",
    "patient_guardians",
    "call_logs",
    "patient_calls",
    "availability_exceptions",
    "appointment_status_history",
    "day_notes",
    "holiday_occurrences",
    "waitlist_entries",
    "waitlist_contact_attempts",
    "reference_data",
    "local_payment_records",
    "payment_records",
    "payments",
    "receivable_summaries",
    "invoice_summaries",
    "local_files",
    "files",
    "bookable_slots",
    "therapist_availability_windows",
    "therapist_booking_defaults",
};

// Compared with member names at any depth, not with values, so a key added here refuses a
// bootstrap payload even when it sits deep inside an allowed collection.
constexpr std::array<std::string_view, 31> kForbiddenBootstrapKeys = {
    "assessment",
    "assessments",
    "assessment_responses",
    "care_plan",
    "care_plans",
    "chat_messages",
    "clinical_history",
    "clinical_documents",
    "clinical_notes",
    "diagnosis",
    "diagnoses",
    "documents",
    "full_chart",
    "icd",
    "lab_result",
    "lab_results",
    "medication",
    "medications",
    "medical_prescriptions",
    "mental_status_exam",
    "mrn",
    "national_id",
    "national_id_ciphertext",
    "prescription",
    "prescriptions",
    "progress_note",
    "progress_notes",
    "session_notes",
    "soap_note",
    "soap_notes",
    "treatment_plans",
};

bool isForbiddenBootstrapKey(std::string_view key)
{
    return std::find(kForbiddenBootstrapKeys.begin(), kForbiddenBootstrapKeys.end(), key)
           != kForbiddenBootstrapKeys.end();
}

[[noreturn]] void refuseForbiddenKey(const std::string &key)
{
    // The message names the key and leaves out its value, so the clinical content itself does not
    // travel with the error.
    throw DeskStateException(
        QStringLiteral("Desktop bootstrap payload includes out-of-scope PHI key: ")
        + QString::fromStdString(key));
}

void refuseForbiddenKeyIn(const json::Json &value)
{
    if (const auto key = DesktopBootstrapPrivacyGuard::findForbiddenKey(value))
        refuseForbiddenKey(*key);
}

// Takes out of `echoed`, at any depth, every member that repeats one of the desk's own top-level
// fields with its value: what the desk sent is not server data.
void dropSentFields(json::Json &echoed, const json::Json &sentPayload)
{
    if (!sentPayload.is_object() || sentPayload.empty())
        return;
    std::vector<json::Json *> pending{&echoed};
    while (!pending.empty()) {
        json::Json *node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            for (auto it = sentPayload.begin(); it != sentPayload.end(); ++it) {
                const auto found = node->find(it.key());
                // Name and value must both match: with "note": "a" sent, a "note": "a" at any
                // level goes, while "note": "b" stays and is searched like other server data.
                if (found != node->end() && *found == it.value())
                    node->erase(found);
            }
        }
        // Children are collected only after the erasing, so no pointer to a removed member is
        // kept. Those already waiting stay valid, because a node is not changed again once its
        // children are on the stack.
        if (node->is_object() || node->is_array()) {
            for (json::Json &child : *node)
                pending.push_back(&child);
        }
    }
}

// JSON text as a value; text that is not JSON holds no keys.
json::Json guardedText(const QString &text)
{
    return json::tryParse(text.toUtf8()).value_or(json::Json());
}

}  // namespace

std::optional<std::string> DesktopBootstrapPrivacyGuard::findForbiddenKey(const json::Json &value)
{
    // Depth first with an explicit stack, since a payload built in memory has no depth limit.
    // An entry's key is looked at when the entry is taken, before its value is entered; children
    // go on in reverse so that they are taken in document order.
    struct Entry
    {
        const std::string *key;
        const json::Json *value;
    };
    // The root and array elements have no key; the null pointer makes the loop skip the comparison
    // and go straight to the value.
    std::vector<Entry> pending{{nullptr, &value}};
    while (!pending.empty()) {
        const Entry current = pending.back();
        pending.pop_back();
        if (current.key && isForbiddenBootstrapKey(*current.key))
            return *current.key;
        const json::Json &node = *current.value;
        if (node.is_object()) {
            const auto &items = node.items();
            std::vector<Entry> children;
            children.reserve(node.size());
            // These are pointers into the searched JSON, not copies, so it must stay unchanged
            // during the walk. The key that is found is copied on return.
            for (auto it = items.begin(); it != items.end(); ++it)
                children.push_back({&it.key(), &it.value()});
            // The stack is taken from its end, hence the reversal: for {"a": {"b": 1}, "c": 2} it
            // receives c and then a, so the keys are compared in the order a, b, c.
            pending.insert(pending.end(), children.rbegin(), children.rend());
        } else if (node.is_array()) {
            for (auto it = node.rbegin(); it != node.rend(); ++it)
                pending.push_back({nullptr, &*it});
        }
    }
    return std::nullopt;
}

bool DesktopBootstrapPrivacyGuard::isAllowedCollection(std::string_view key)
{
    return std::find(kAllowedBootstrapCollections.begin(), kAllowedBootstrapCollections.end(), key)
           != kAllowedBootstrapCollections.end();
}

void DesktopBootstrapPrivacyGuard::validate(const DesktopBootstrapPackage &package)
{
    validatePayload(package.data);
}

void DesktopBootstrapPrivacyGuard::validatePushResult(const SyncPushResult &result,
                                                      const json::Json &sentPayload)
{
    // Copies, because dropSentFields erases from what it is given and the result is const. The raw
    // text is searched beside the parsed parts, so a member that none of those parts carries is
    // still found.
    std::vector<json::Json> parts{result.serverSnapshot, guardedText(result.rawJson)};
    if (result.resultData)
        parts.push_back(*result.resultData);
    if (result.conflict) {
        parts.push_back(guardedText(result.conflict->localSnapshotJson));
        parts.push_back(guardedText(result.conflict->serverSnapshotJson));
        parts.push_back(guardedText(result.conflict->resolutionOptionsJson));
    }
    for (json::Json &part : parts) {
        // Has to come before the search: otherwise a listed key that the desk sent and the server
        // merely echoed would refuse the verdict.
        dropSentFields(part, sentPayload);
        refuseForbiddenKeyIn(part);
    }
}

void DesktopBootstrapPrivacyGuard::validatePayload(const json::Json &collections)
{
    // Covers the whole value before any collection is sorted out as unknown, so a forbidden key
    // inside an unknown collection refuses the payload too.
    refuseForbiddenKeyIn(collections);
    if (!collections.is_object())
        return;
    QStringList unknown;
    for (auto it = collections.begin(); it != collections.end(); ++it) {
        // An unknown collection is no error: {"patients": [], "rooms": []} logs "rooms" and
        // returns normally. Only the name is collected, not the rows.
        if (!isAllowedCollection(it.key()))
            unknown << QString::fromStdString(it.key());
    }
    if (!unknown.isEmpty()) {
        qCInfo(lcBootstrapGuard).noquote() << "ignoring unknown desktop payload collections: "
                                                  + unknown.join(QStringLiteral(", "));
    }
}

}  // namespace navira
