#pragma once

#include "db/embedded/catalog.h"

#include <QString>
#include <vector>

struct sqlite3;

namespace zu::db::embedded {

// Version of the internal tables and dictionary views; an instance made by an older engine is brought
// up to date when it is opened.
inline constexpr int kDictionaryVersion = 2;

// Creates the internal tables that are missing (idempotent).
void createInternalTables(sqlite3* db);
// (Re)creates the dictionary views and their entries in the catalog; SYS objects only.
void installDictionary(sqlite3* db);

// Views of live state (V$SESSION, V$PROCESS): the catalog knows their columns; a session fills them into
// temporary tables of its connection right before a statement that reads them runs.
bool isDynamicView(const QString& name);
std::vector<ColumnInfo> dynamicViewColumns(const QString& name);

} // namespace zu::db::embedded
