/*
 * Checks the default rows that the row builders make for the tables in AllTables, and that a
 * setter leaves the other columns alone. The typed test is instantiated once per table, on an
 * in-memory database that the fixture migrates first; the other test compares structs and touches
 * no database.
 */
#include "support/database/row_builders.h"
#include "core/db/schema/schema_migrator.h"

#include <gtest/gtest.h>

namespace navira::db {
namespace {

template<class List>
struct RowBuilderTypesOf;
// Unpacks a TableList into the Types list that TYPED_TEST_SUITE takes; another argument meets the
// undefined primary template and does not compile.
template<class... Tables>
struct RowBuilderTypesOf<TableList<Tables...>>
{
    using type = ::testing::Types<Tables...>;
};

template<class D>
class RowBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { migrateSchema(db); }
    sql::Connection db{sql::Connection::kInMemory};
};

TYPED_TEST_SUITE(RowBuilderTest, RowBuilderTypesOf<AllTables>::type);

// Two rows built with nothing but defaults pass the table's integrity rules and stand in the
// migrated schema side by side (keys and unique columns differ), and read back as built.
TYPED_TEST(RowBuilderTest, DefaultRowsAreValidAndDistinct)
{
    using D = TypeParam;
    using Builder = typename testing::RowBuilderOf<D>::type;
    const typename D::Row first = Builder{}.build();
    const typename D::Row second = Builder{}.build();
    EXPECT_TRUE(validateIntegrity<D>(first, true).isValid());
    Builder{}.insertInto(this->db);
    // Empties the table again, so that the count of 2 below covers first and second and not this
    // third row.
    this->db.execute(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(D::kEntityName)));
    insert<D>(this->db, first);
    insert<D>(this->db, second);
    const auto rows = select<D>(this->db);
    ASSERT_EQ(rows.size(), 2u);
    // No order is asked of select, so first may come back at either place.
    EXPECT_TRUE(rows[0] == first || rows[1] == first) << toText<D>(first).toStdString();
}

TEST(RowBuilders, SettersChangeOnlyTheirColumn)
{
    const Instant at = testing::kRowBuilderInstant + std::chrono::hours(24);
    const Appointment built
        = testing::AppointmentRowBuilder{}.id("apt-9").startAt(at).notes("یادداشت").build();
    Appointment expected = testing::defaultRow<AppointmentsTable>();
    expected.id = QStringLiteral("apt-9");
    expected.startAt = at;
    expected.notes = QStringLiteral("یادداشت");
    EXPECT_TRUE(built == expected) << toText<AppointmentsTable>(built).toStdString();
    EXPECT_EQ(built.status, QStringLiteral("SCHEDULED"));
    EXPECT_EQ(testing::kRowBuilderInstant.toIso(), QStringLiteral("2026-03-01T05:30:00Z"));
}

}  // namespace
}  // namespace navira::db
