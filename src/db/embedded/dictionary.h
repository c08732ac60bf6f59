#pragma once

#include "db/embedded/catalog.h"

#include <QString>
#include <vector>

struct sqlite3;

namespace zu::db::embedded {

// Creates the internal tables that are missing (idempotent).
void createInternalTables(sqlite3* db);
// The tables of table statistics and rollback segments' optimal sizes, also on an instance of an earlier
// engine.
void createAdminTables(sqlite3* db);
// (Re)creates SYS's views (views.h) and their entries in the catalog; SYS objects only. An instance whose
// dictionary_version is below dictionaryVersion() gets this when opened.
void installDictionary(sqlite3* db);

} // namespace zu::db::embedded
