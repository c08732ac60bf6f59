#pragma once

#include <QString>

struct sqlite3;

namespace zu::db::embedded {

// Version of the internal tables and dictionary views; an instance made by an older engine is brought
// up to date when it is opened.
inline constexpr int kDictionaryVersion = 1;

// Creates the internal tables that are missing (idempotent).
void createInternalTables(sqlite3* db);
// (Re)creates the dictionary views and their entries in the catalog; SYS objects only.
void installDictionary(sqlite3* db);

} // namespace zu::db::embedded
