#pragma once

// What the wipes nobody pressed (a change of the person's access, a download for another scope,
// clinic or location) took that the server never had, kept until a person has read it: the
// money in the drawer is named payment by payment, so it can still be given back. The wipe
// itself leaves this table alone, and it lives in the encrypted mirror because it names patients.

#include "core/db/mirror_wipe_losses.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <optional>

namespace navira::db {

// The table, through the schema migrator (a new file and the upgrade step).
void createUnaskedWipeNotesTable(sql::Connection &connection);

class UnaskedWipeNotes
{
public:
    // Keeps what one wipe took; nothing for an empty loss.
    static void addIn(sql::Connection &connection, const MirrorWipeLosses &losses, Instant at);
    // What every wipe not read yet took, added together, payments in the order they were kept;
    // none when there is nothing to read.
    static std::optional<MirrorWipeLosses> readIn(sql::Connection &connection);
    // The person has read it.
    static void clearIn(sql::Connection &connection);
};

}  // namespace navira::db
