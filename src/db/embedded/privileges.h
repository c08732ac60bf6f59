#pragma once

#include <QStringList>

struct sqlite3;

// Users, roles and system privileges: the names the instance knows and what a new or older instance is
// given of them.
namespace zu::db::embedded {

// Oracle's system privileges, spelled as Oracle spells them (SYSTEM_PRIVILEGE_MAP).
const QStringList& systemPrivilegeNames();
bool isSystemPrivilege(const QString& name);

// The tablespaces users may name, the predefined roles' privileges (the DBA role holds every system
// privilege WITH ADMIN OPTION) and the quota table; kept when already there.
void installSecurity(sqlite3* db);
// Grants of an earlier engine's instance in today's layout (a row per grantor); before any statement of
// the connection is open.
void upgradeObjectGrants(sqlite3* db);

// Whether the dictionary knows the tablespace.
bool tablespaceExists(sqlite3* db, const QString& name);

} // namespace zu::db::embedded
