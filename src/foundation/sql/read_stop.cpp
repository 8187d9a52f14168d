#include "foundation/sql/read_stop.h"

#include <sqlite3.h>

namespace navira::sql {

namespace {

// The instructions SQLite runs between two looks at a stop: a look is the load of one flag, and
// a few hundred instructions take well under a millisecond.
constexpr int kInstructionsBetweenLooks = 500;

int interruptWhenStopped(void *stop)
{
    return static_cast<const ReadStop *>(stop)->stopped() ? 1 : 0;
}

}  // namespace

ReadStopped::ReadStopped()
    : SqlError(SQLITE_INTERRUPT, QStringLiteral("the read was let go: a newer one replaced it"))
{}

ReadStop::Watch::Watch(const ReadStop &stop, Connection &connection) : m_connection(connection)
{
    if (sqlite3 *handle = connection.nativeHandle())
        sqlite3_progress_handler(handle,
                                 kInstructionsBetweenLooks,
                                 &interruptWhenStopped,
                                 const_cast<ReadStop *>(&stop));
}

ReadStop::Watch::~Watch()
{
    if (sqlite3 *handle = m_connection.nativeHandle())
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

}  // namespace navira::sql
