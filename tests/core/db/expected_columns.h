#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace navira::testing {

// The fourteen sync bookkeeping columns as their definitions must read, written out by hand so
// that a slip in the shared column block shows in every table built on it.
inline const QStringList &expectedSyncEnvelopeDefinitions()
{
    static const QStringList definitions = {
        R"("id" TEXT NOT NULL)",
        R"("clinic_id" TEXT NOT NULL)",
        R"("location_id" TEXT NULL)",
        R"("server_revision" INTEGER NULL)",
        R"("server_updated_at" INTEGER NULL)",
        R"("server_deleted_at" INTEGER NULL)",
        R"("local_created_at" INTEGER NOT NULL)",
        R"("local_updated_at" INTEGER NOT NULL)",
        R"("sync_state" TEXT NOT NULL DEFAULT 'clean')",
        R"("created_by_user_id" TEXT NULL)",
        R"("updated_by_user_id" TEXT NULL)",
        R"("source_action_id" TEXT NULL)",
        R"("last_error_code" TEXT NULL)",
        R"("last_error_message" TEXT NULL)",
    };
    return definitions;
}

// The field name a column must have: its SQL name in camel case ("host_user_id_hash" gives
// "hostUserIdHash").
inline QString expectedFieldName(std::string_view sqlName)
{
    QString out;
    bool upper = false;
    for (char ch : sqlName) {
        if (ch == '_') {
            upper = true;
            continue;
        }
        out += upper ? QChar(ch).toUpper() : QChar(ch);
        upper = false;
    }
    return out;
}

}  // namespace navira::testing
