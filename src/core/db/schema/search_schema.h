#pragma once

// The objects of the mirror that are not typed tables: the lookup indexes of the screens and the
// sync engine, the full-text tables with the triggers that keep them current, and the
// reference-cache table. Every statement is of the "IF NOT EXISTS" kind, so each group can run
// at every open and changes nothing when its objects are there.

#include "foundation/sql/connection.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace navira::db {

// The twelve lookup indexes, in a fixed order.
void createSearchIndexes(sql::Connection &connection);
// An index on every column declared to name a record of an entity type that no index begins
// with yet, "<table>_<column>_ref_idx" (partial, without NULLs, when the column may be NULL): a
// re-key of a mapped identifier then finds the rows that name it without reading whole tables.
void createReferenceIndexes(sql::Connection &connection);
QString referenceIndexName(std::string_view table, std::string_view column);
// patients_fts, appointments_fts, invoice_summaries_fts. Each full-text row carries the rowid of
// its base row, so a match reaches its row without a second index lookup. A full-text table made
// by this call (new, or one keyed by text id only, which an earlier build wrote and this call
// drops with its triggers) is filled from its base table and gets its triggers at once, so that
// no row stays unsearchable until its search text is next written.
void createFtsTables(sql::Connection &connection);
// Insert, update-of-search_text and delete triggers for each of the three base tables.
void createFtsTriggers(sql::Connection &connection);
// patients_match and appointments_match: the search key (PersianSearchNormalizer, as the SQL
// function desk_search_key that every connection defines) of the names, numbers and search text
// of each row, indexed as trigrams so that a fragment from anywhere in a word is found, with the
// triggers that keep them current; patients_phone_match: each patient's stored phone number as
// it is, so that the digits of a typed number are found anywhere in it. A table made by this
// call is filled from its base table.
void createMatchIndexes(sql::Connection &connection);
// How a search key is asked of a match index: a key of three characters or more as one quoted
// phrase for its MATCH, which finds the key anywhere in the indexed text; none for a shorter
// key, which no trigram holds (test it in each indexed text, instr(match_text, key), instead).
std::optional<QString> matchIndexPhrase(const QString &key);
// Whether `phrase` (from matchIndexPhrase) finds at least `atLeast` patients in patients_match,
// reading no more than that many of its matches. A list in name order walks the name index for
// a phrase that finds many, and gathers and orders the matches of one that finds few.
bool patientMatchesAtLeast(sql::Connection &connection, const QString &phrase, int atLeast);
// The same question of patients_phone_match, for a phone term as a phrase.
bool patientPhonesMatchAtLeast(sql::Connection &connection, const QString &phrase, int atLeast);
// From this many matches on, a page of names in order is found within a few thousand rows of
// the name index, fewer than gathering and ordering every match takes.
inline constexpr int kCommonPatientMatches = 2000;
// desktop_reference_cache and its scope index.
void createReferenceCacheTable(sql::Connection &connection);

// The five groups above, in that order.
void createSearchAndCacheObjects(sql::Connection &connection);

// Names of the objects the groups make, for checks and tests.
std::span<const std::string_view> searchIndexNames();
std::span<const std::string_view> ftsTableNames();
std::span<const std::string_view> ftsTriggerNames();
std::span<const std::string_view> matchIndexNames();
std::span<const std::string_view> matchTriggerNames();
inline constexpr std::string_view kReferenceCacheTable = "desktop_reference_cache";
inline constexpr std::string_view kReferenceCacheIndex = "desktop_reference_cache_scope_idx";

}  // namespace navira::db
