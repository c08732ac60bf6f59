/*
 * Holds the list of system privilege names, prepares the security tables in SQLite and defines the
 * views that show privileges and roles. The name list is the common source: it answers
 * isSystemPrivilege(), supplies the grants of the DBA role and feeds two of the live views.
 * installSecurity() inserts into zdb_roles and zdb_sys_privs without creating them, so those
 * tables must exist before it runs. The live views take their answers from the session's catalog
 * or the name list, while ROLE_SYS_PRIVS reads its table directly.
 */
#include "db/embedded/privileges.h"

#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QSet>

namespace zu::db::embedded {

// The order matters, because SYSTEM_PRIVILEGE_MAP numbers the names by their position. A name
// added at the end leaves the existing numbers alone; one added in the middle shifts all that
// follow. A new name is also granted to DBA the next time installSecurity() runs, unless it is
// excluded there.
const QStringList& systemPrivilegeNames() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QStringList names = {
        QStringLiteral("ALTER SYSTEM"),
        QStringLiteral("AUDIT SYSTEM"),
        QStringLiteral("CREATE SESSION"),
        QStringLiteral("ALTER SESSION"),
        QStringLiteral("RESTRICTED SESSION"),
        QStringLiteral("CREATE TABLESPACE"),
        QStringLiteral("ALTER TABLESPACE"),
        QStringLiteral("MANAGE TABLESPACE"),
        QStringLiteral("DROP TABLESPACE"),
        QStringLiteral("UNLIMITED TABLESPACE"),
        QStringLiteral("CREATE USER"),
        QStringLiteral("BECOME USER"),
        QStringLiteral("ALTER USER"),
        QStringLiteral("DROP USER"),
        QStringLiteral("CREATE ROLLBACK SEGMENT"),
        QStringLiteral("ALTER ROLLBACK SEGMENT"),
        QStringLiteral("DROP ROLLBACK SEGMENT"),
        QStringLiteral("CREATE TABLE"),
        QStringLiteral("CREATE ANY TABLE"),
        QStringLiteral("ALTER ANY TABLE"),
        QStringLiteral("BACKUP ANY TABLE"),
        QStringLiteral("DROP ANY TABLE"),
        QStringLiteral("LOCK ANY TABLE"),
        QStringLiteral("COMMENT ANY TABLE"),
        QStringLiteral("SELECT ANY TABLE"),
        QStringLiteral("INSERT ANY TABLE"),
        QStringLiteral("UPDATE ANY TABLE"),
        QStringLiteral("DELETE ANY TABLE"),
        QStringLiteral("CREATE CLUSTER"),
        QStringLiteral("CREATE ANY CLUSTER"),
        QStringLiteral("ALTER ANY CLUSTER"),
        QStringLiteral("DROP ANY CLUSTER"),
        QStringLiteral("CREATE ANY INDEX"),
        QStringLiteral("ALTER ANY INDEX"),
        QStringLiteral("DROP ANY INDEX"),
        QStringLiteral("CREATE SYNONYM"),
        QStringLiteral("CREATE ANY SYNONYM"),
        QStringLiteral("DROP ANY SYNONYM"),
        QStringLiteral("SYSDBA"),
        QStringLiteral("SYSOPER"),
        QStringLiteral("CREATE PUBLIC SYNONYM"),
        QStringLiteral("DROP PUBLIC SYNONYM"),
        QStringLiteral("CREATE VIEW"),
        QStringLiteral("CREATE ANY VIEW"),
        QStringLiteral("DROP ANY VIEW"),
        QStringLiteral("CREATE SEQUENCE"),
        QStringLiteral("CREATE ANY SEQUENCE"),
        QStringLiteral("ALTER ANY SEQUENCE"),
        QStringLiteral("DROP ANY SEQUENCE"),
        QStringLiteral("SELECT ANY SEQUENCE"),
        QStringLiteral("CREATE DATABASE LINK"),
        QStringLiteral("CREATE PUBLIC DATABASE LINK"),
        QStringLiteral("DROP PUBLIC DATABASE LINK"),
        QStringLiteral("CREATE ROLE"),
        QStringLiteral("DROP ANY ROLE"),
        QStringLiteral("GRANT ANY ROLE"),
        QStringLiteral("ALTER ANY ROLE"),
        QStringLiteral("AUDIT ANY"),
        QStringLiteral("ALTER DATABASE"),
        QStringLiteral("FORCE TRANSACTION"),
        QStringLiteral("FORCE ANY TRANSACTION"),
        QStringLiteral("CREATE PROCEDURE"),
        QStringLiteral("CREATE ANY PROCEDURE"),
        QStringLiteral("ALTER ANY PROCEDURE"),
        QStringLiteral("DROP ANY PROCEDURE"),
        QStringLiteral("EXECUTE ANY PROCEDURE"),
        QStringLiteral("CREATE TRIGGER"),
        QStringLiteral("CREATE ANY TRIGGER"),
        QStringLiteral("ALTER ANY TRIGGER"),
        QStringLiteral("DROP ANY TRIGGER"),
        QStringLiteral("CREATE PROFILE"),
        QStringLiteral("ALTER PROFILE"),
        QStringLiteral("DROP PROFILE"),
        QStringLiteral("ALTER RESOURCE COST"),
        QStringLiteral("ANALYZE ANY"),
        QStringLiteral("GRANT ANY PRIVILEGE"),
        QStringLiteral("CREATE MATERIALIZED VIEW"),
        QStringLiteral("CREATE ANY MATERIALIZED VIEW"),
        QStringLiteral("ALTER ANY MATERIALIZED VIEW"),
        QStringLiteral("DROP ANY MATERIALIZED VIEW"),
        QStringLiteral("CREATE ANY DIRECTORY"),
        QStringLiteral("DROP ANY DIRECTORY"),
        QStringLiteral("CREATE TYPE"),
        QStringLiteral("CREATE ANY TYPE"),
        QStringLiteral("ALTER ANY TYPE"),
        QStringLiteral("DROP ANY TYPE"),
        QStringLiteral("EXECUTE ANY TYPE"),
        QStringLiteral("UNDER ANY TYPE"),
        QStringLiteral("CREATE LIBRARY"),
        QStringLiteral("CREATE ANY LIBRARY"),
        QStringLiteral("ALTER ANY LIBRARY"),
        QStringLiteral("DROP ANY LIBRARY"),
        QStringLiteral("EXECUTE ANY LIBRARY"),
        QStringLiteral("CREATE OPERATOR"),
        QStringLiteral("CREATE ANY OPERATOR"),
        QStringLiteral("ALTER ANY OPERATOR"),
        QStringLiteral("DROP ANY OPERATOR"),
        QStringLiteral("EXECUTE ANY OPERATOR"),
        QStringLiteral("CREATE INDEXTYPE"),
        QStringLiteral("CREATE ANY INDEXTYPE"),
        QStringLiteral("ALTER ANY INDEXTYPE"),
        QStringLiteral("DROP ANY INDEXTYPE"),
        QStringLiteral("UNDER ANY VIEW"),
        QStringLiteral("QUERY REWRITE"),
        QStringLiteral("GLOBAL QUERY REWRITE"),
        QStringLiteral("EXECUTE ANY INDEXTYPE"),
        QStringLiteral("UNDER ANY TABLE"),
        QStringLiteral("CREATE DIMENSION"),
        QStringLiteral("CREATE ANY DIMENSION"),
        QStringLiteral("ALTER ANY DIMENSION"),
        QStringLiteral("DROP ANY DIMENSION"),
        QStringLiteral("MANAGE ANY QUEUE"),
        QStringLiteral("ENQUEUE ANY QUEUE"),
        QStringLiteral("DEQUEUE ANY QUEUE"),
        QStringLiteral("CREATE ANY CONTEXT"),
        QStringLiteral("DROP ANY CONTEXT"),
        QStringLiteral("CREATE ANY OUTLINE"),
        QStringLiteral("ALTER ANY OUTLINE"),
        QStringLiteral("DROP ANY OUTLINE"),
        QStringLiteral("ADMINISTER RESOURCE MANAGER"),
        QStringLiteral("ADMINISTER DATABASE TRIGGER"),
        QStringLiteral("MERGE ANY VIEW"),
        QStringLiteral("ON COMMIT REFRESH"),
        QStringLiteral("EXEMPT ACCESS POLICY"),
        QStringLiteral("RESUMABLE"),
        QStringLiteral("SELECT ANY DICTIONARY"),
        QStringLiteral("DEBUG CONNECT SESSION"),
        QStringLiteral("DEBUG ANY PROCEDURE"),
        QStringLiteral("FLASHBACK ANY TABLE"),
        QStringLiteral("GRANT ANY OBJECT PRIVILEGE"),
        QStringLiteral("CREATE EVALUATION CONTEXT"),
        QStringLiteral("CREATE ANY EVALUATION CONTEXT"),
        QStringLiteral("ALTER ANY EVALUATION CONTEXT"),
        QStringLiteral("DROP ANY EVALUATION CONTEXT"),
        QStringLiteral("EXECUTE ANY EVALUATION CONTEXT"),
        QStringLiteral("CREATE RULE SET"),
        QStringLiteral("CREATE ANY RULE SET"),
        QStringLiteral("ALTER ANY RULE SET"),
        QStringLiteral("DROP ANY RULE SET"),
        QStringLiteral("EXECUTE ANY RULE SET"),
        QStringLiteral("EXPORT FULL DATABASE"),
        QStringLiteral("IMPORT FULL DATABASE"),
        QStringLiteral("CREATE RULE"),
        QStringLiteral("CREATE ANY RULE"),
        QStringLiteral("ALTER ANY RULE"),
        QStringLiteral("DROP ANY RULE"),
        QStringLiteral("EXECUTE ANY RULE"),
        QStringLiteral("ANALYZE ANY DICTIONARY"),
        QStringLiteral("ADVISOR"),
        QStringLiteral("CREATE JOB"),
        QStringLiteral("CREATE ANY JOB"),
        QStringLiteral("EXECUTE ANY PROGRAM"),
        QStringLiteral("EXECUTE ANY CLASS"),
        QStringLiteral("MANAGE SCHEDULER"),
        QStringLiteral("SELECT ANY TRANSACTION"),
        QStringLiteral("DROP ANY SQL PROFILE"),
        QStringLiteral("ALTER ANY SQL PROFILE"),
        QStringLiteral("ADMINISTER SQL TUNING SET"),
        QStringLiteral("ADMINISTER ANY SQL TUNING SET"),
        QStringLiteral("CREATE ANY SQL PROFILE"),
        QStringLiteral("EXEMPT IDENTITY POLICY"),
        QStringLiteral("MANAGE FILE GROUP"),
        QStringLiteral("MANAGE ANY FILE GROUP"),
        QStringLiteral("READ ANY FILE GROUP"),
        QStringLiteral("CHANGE NOTIFICATION"),
        QStringLiteral("CREATE EXTERNAL JOB"),
    };
    return names;
}

bool isSystemPrivilege(const QString& name) {
    // Both iterators have to come from the same list, which holds because systemPrivilegeNames()
    // returns a reference to one static object. The set is built once and makes later lookups
    // independent of the list's length.
    static const QSet<QString> set(systemPrivilegeNames().cbegin(), systemPrivilegeNames().cend());
    // The match is exact, including case and single spaces: ALTER SYSTEM is found, alter system is
    // not.
    return set.contains(name);
}

// Rebuilds zdb_tab_privs when its primary key lacks the grantor. It can run again without effect:
// in the new layout grantor is the fourth key column, so the test below finds 4 instead of 0. If
// the table does not exist, the query gives no row and nothing is done.
void upgradeObjectGrants(sqlite3* db) {
    // An object privilege may come from several grantors, one row each (an earlier engine kept one).
    bool oneGrantor = false;
    {
        // The pk column of table_info is 0 for a column outside the primary key and otherwise its
        // position in the key, counted from 1. The inner block ends this statement before the
        // table is dropped.
        Stmt layout(db, "SELECT pk FROM pragma_table_info('zdb_tab_privs') WHERE name = 'grantor'");
        oneGrantor = layout.step() && layout.int64(0) == 0;
    }
    if (oneGrantor) {
        // SQLite drops a table only while no statement of the connection is reading; the opener's reading
        // of the dictionary version is done with.
        for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
            if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
        // SQLite cannot change a primary key in place, so the rows go through a temporary copy.
        // The new grantor column takes no null, hence the coalesce: a row without a grantor and
        // with owner SCOTT gets SCOTT as its grantor. The final INSERT fills columns by position,
        // so its SELECT list must keep the order of the CREATE TABLE.
        execSql(db, QStringLiteral(R"(
CREATE TEMP TABLE zdb_tab_privs_old AS SELECT * FROM main.zdb_tab_privs;
DROP TABLE main.zdb_tab_privs;
CREATE TABLE main.zdb_tab_privs(
    grantee TEXT NOT NULL, owner TEXT NOT NULL, table_name TEXT NOT NULL, grantor TEXT NOT NULL,
    privilege TEXT NOT NULL, grantable TEXT NOT NULL DEFAULT 'NO',
    PRIMARY KEY(grantee, owner, table_name, grantor, privilege));
INSERT OR IGNORE INTO main.zdb_tab_privs SELECT grantee, owner, table_name, coalesce(grantor, owner), privilege,
    grantable FROM temp.zdb_tab_privs_old;
DROP TABLE temp.zdb_tab_privs_old;
)"));
    }
}

// Can be run repeatedly: existing tables stay, and rows whose key is already present keep their
// values. A default row that was deleted comes back on the next run.
void installSecurity(sqlite3* db) {
    // Two tables are created here, while the roles and their grants go into tables made elsewhere.
    // INSERT OR IGNORE skips duplicates by the unique keys of those tables. The predefined roles
    // in this script get their privileges without the admin option.
    execSql(db, QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS zdb_tablespaces(
    tablespace_name TEXT PRIMARY KEY, contents TEXT NOT NULL DEFAULT 'PERMANENT');
CREATE TABLE IF NOT EXISTS zdb_ts_quotas(
    username TEXT NOT NULL, tablespace_name TEXT NOT NULL, max_bytes INTEGER NOT NULL,
    PRIMARY KEY(username, tablespace_name));
INSERT OR IGNORE INTO zdb_tablespaces(tablespace_name, contents) VALUES
    ('SYSTEM', 'PERMANENT'), ('USERS', 'PERMANENT'), ('TEMP', 'TEMPORARY'), ('RBS', 'PERMANENT');
INSERT OR IGNORE INTO zdb_roles(role) VALUES ('CONNECT'), ('RESOURCE'), ('DBA'), ('EXP_FULL_DATABASE'),
    ('IMP_FULL_DATABASE'), ('SNMPAGENT'), ('SELECT_CATALOG_ROLE');
INSERT OR IGNORE INTO zdb_sys_privs(grantee, privilege, admin_option) VALUES
    ('CONNECT', 'CREATE SESSION', 'NO'), ('RESOURCE', 'CREATE CLUSTER', 'NO'),
    ('RESOURCE', 'CREATE INDEXTYPE', 'NO'), ('RESOURCE', 'CREATE OPERATOR', 'NO'),
    ('RESOURCE', 'CREATE PROCEDURE', 'NO'), ('RESOURCE', 'CREATE SEQUENCE', 'NO'),
    ('RESOURCE', 'CREATE TABLE', 'NO'), ('RESOURCE', 'CREATE TRIGGER', 'NO'), ('RESOURCE', 'CREATE TYPE', 'NO'),
    ('EXP_FULL_DATABASE', 'EXPORT FULL DATABASE', 'NO'), ('EXP_FULL_DATABASE', 'SELECT ANY TABLE', 'NO'),
    ('EXP_FULL_DATABASE', 'EXECUTE ANY PROCEDURE', 'NO'), ('EXP_FULL_DATABASE', 'BACKUP ANY TABLE', 'NO'),
    ('IMP_FULL_DATABASE', 'IMPORT FULL DATABASE', 'NO'), ('IMP_FULL_DATABASE', 'CREATE ANY TABLE', 'NO'),
    ('IMP_FULL_DATABASE', 'INSERT ANY TABLE', 'NO'), ('IMP_FULL_DATABASE', 'CREATE USER', 'NO'),
    ('SNMPAGENT', 'ANALYZE ANY', 'NO');
)"));
    // Unlike the roles above, DBA receives its privileges with the admin option. One prepared
    // statement serves the whole list, with the privilege as its single parameter.
    Stmt dba(
        db, "INSERT OR IGNORE INTO zdb_sys_privs(grantee, privilege, admin_option) VALUES ('DBA', ?, 'YES')");
    for (const QString& p : systemPrivilegeNames()) {
        // These two stay in the list, so they count as system privileges and appear in
        // SYSTEM_PRIVILEGE_MAP, but the DBA role does not bring them.
        if (p == u"SYSDBA" || p == u"SYSOPER") continue;
        dba.bind(1, p).exec();
        // SQLite refuses a new binding on a statement that has been stepped and not reset, so this
        // must precede the next round.
        dba.reset();
    }
}

bool tablespaceExists(sqlite3* db, const QString& name) {
    // The comparison is case-sensitive, as the column has SQLite's default collation: USERS is
    // found, users is not. The caller must pass the name in its stored form.
    Stmt s(db, "SELECT 1 FROM zdb_tablespaces WHERE tablespace_name = ?");
    s.bind(1, name);
    return s.step();
}

namespace {

void privilegeMapRows(const LiveState&, LiveRows& out) {
    qint64 n = 0;
    // Numbers run downward from -1 in list order: ALTER SYSTEM is -1, AUDIT SYSTEM -2, CREATE
    // SESSION -3. The session plays no part, so each one sees the same rows.
    for (const QString& p : systemPrivilegeNames())
        out.add({{"PRIVILEGE", Value(-(++n))}, {"NAME", p}, {"PROPERTY", Value(qint64(0))}});
}

void sessionPrivsRows(const LiveState& state, LiveRows& out) {
    // The shared pointer keeps one catalog alive for the whole loop, so the rows come from a
    // single state.
    const std::shared_ptr<const Catalog> catalog = state.session.catalog();
    // Asks the catalog about each known name instead of listing stored grants. A privilege
    // therefore appears once at most, and a stored name outside the list does not appear.
    for (const QString& p : systemPrivilegeNames())
        if (catalog->hasSystemPrivilege(state.session.user(), p)) out.add({{"PRIVILEGE", p}});
}

void sessionRolesRows(const LiveState& state, LiveRows& out) {
    const std::shared_ptr<const Catalog> catalog = state.session.catalog();
    QStringList roles;
    // holders() can return names that are not roles, so isRole() filters them out. A user without
    // roles gives no rows.
    for (const QString& h : catalog->holders(state.session.user()))
        if (catalog->isRole(h)) roles << h;
    // Gives the view a fixed order that does not depend on how holders() returns its names.
    roles.sort();
    for (const QString& r : roles)
        out.add({{"ROLE", r}});
}

} // namespace

// A view gets its rows in one of two ways. The live ones have a row function, no source text and
// null column expressions; the names their functions pass to add() must match the columns declared
// here. ROLE_SYS_PRIVS has no function and instead gives an SQL expression for each column and a
// FROM source. Its join with zdb_roles drops grants made to plain users: the default grant to
// CONNECT shows as CONNECT, CREATE SESSION, NO.
std::vector<SystemView> securityViews() {
    return {
        {"SYSTEM_PRIVILEGE_MAP",
         15,
         {{"PRIVILEGE", "NUMBER", nullptr},
          {"NAME", "VARCHAR2(40)", nullptr},
          {"PROPERTY", "NUMBER", nullptr}},
         nullptr,
         privilegeMapRows},
        {"SESSION_PRIVS", 15, {{"PRIVILEGE", "VARCHAR2(40)", nullptr}}, nullptr, sessionPrivsRows},
        {"SESSION_ROLES", 15, {{"ROLE", "VARCHAR2(30)", nullptr}}, nullptr, sessionRolesRows},
        {"ROLE_SYS_PRIVS",
         15,
         {{"ROLE", "VARCHAR2(30)", "p.grantee"},
          {"PRIVILEGE", "VARCHAR2(40)", "p.privilege"},
          {"ADMIN_OPTION", "VARCHAR2(3)", "p.admin_option"}},
         "zdb_sys_privs p JOIN zdb_roles r ON r.role = p.grantee",
         nullptr},
    };
}

} // namespace zu::db::embedded
