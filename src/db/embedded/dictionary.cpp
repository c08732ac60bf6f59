/*
 * Builds the data dictionary of an embedded instance inside its SQLite database: first the zdb_
 * tables, then the SYS views, DUAL and the built-in packages described in them. The tables must
 * exist before installDictionary runs, because it reads and fills them. Installed objects get a
 * row in zdb_objects, whose object_id ties their column and synonym rows together. Views are
 * dropped and rebuilt on each run, while rollback segments, DUAL and packages are added only when
 * absent, so the function can run again on a filled database.
 */
#include "db/embedded/dictionary.h"

#include "db/embedded/catalog.h"
#include "db/embedded/privileges.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/storage.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <vector>

namespace zu::db::embedded {

// A repeated call leaves existing tables and their rows as they are. For the same reason a column
// added to one of these statements reaches new databases only; a table that already exists needs
// its own ALTER TABLE.
void createInternalTables(sqlite3* db) {
    // The object_id of zdb_objects is an INTEGER PRIMARY KEY, so SQLite assigns it when an insert
    // leaves it out. The tables for columns, indexes, triggers, synonyms, sequences and source
    // refer to it without a foreign key clause. Nothing cascades, so code that deletes an object
    // must delete its rows there too.
    execSql(db, QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS zdb_meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS zdb_users(
    user_id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, salt TEXT, hash TEXT,
    sysdba INTEGER NOT NULL DEFAULT 0, account_status TEXT NOT NULL DEFAULT 'OPEN', lock_date TEXT,
    created TEXT, default_tablespace TEXT, temporary_tablespace TEXT);
CREATE TABLE IF NOT EXISTS zdb_roles(role TEXT PRIMARY KEY, password_required TEXT NOT NULL DEFAULT 'NO');
CREATE TABLE IF NOT EXISTS zdb_role_privs(
    grantee TEXT NOT NULL, granted_role TEXT NOT NULL, admin_option TEXT NOT NULL DEFAULT 'NO',
    default_role TEXT NOT NULL DEFAULT 'YES', PRIMARY KEY(grantee, granted_role));
CREATE TABLE IF NOT EXISTS zdb_sys_privs(
    grantee TEXT NOT NULL, privilege TEXT NOT NULL, admin_option TEXT NOT NULL DEFAULT 'NO',
    PRIMARY KEY(grantee, privilege));
CREATE TABLE IF NOT EXISTS zdb_tab_privs(
    grantee TEXT NOT NULL, owner TEXT NOT NULL, table_name TEXT NOT NULL, grantor TEXT, privilege TEXT NOT NULL,
    grantable TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY(grantee, owner, table_name, grantor, privilege));
CREATE TABLE IF NOT EXISTS zdb_objects(
    object_id INTEGER PRIMARY KEY, owner TEXT NOT NULL, object_name TEXT NOT NULL, object_type TEXT NOT NULL,
    created TEXT, last_ddl_time TEXT, status TEXT NOT NULL DEFAULT 'VALID', tablespace_name TEXT,
    UNIQUE(owner, object_name, object_type));
CREATE TABLE IF NOT EXISTS zdb_columns(
    object_id INTEGER NOT NULL, column_id INTEGER NOT NULL, column_name TEXT NOT NULL, data_type TEXT,
    data_length INTEGER, data_precision INTEGER, data_scale INTEGER, nullable TEXT NOT NULL DEFAULT 'Y',
    data_default TEXT, last_analyzed TEXT, PRIMARY KEY(object_id, column_id));
CREATE TABLE IF NOT EXISTS zdb_constraints(
    owner TEXT NOT NULL, constraint_name TEXT NOT NULL, constraint_type TEXT NOT NULL,
    table_object_id INTEGER NOT NULL, r_owner TEXT, r_constraint_name TEXT, delete_rule TEXT,
    search_condition TEXT, status TEXT NOT NULL DEFAULT 'ENABLED', PRIMARY KEY(owner, constraint_name));
CREATE TABLE IF NOT EXISTS zdb_cons_columns(
    owner TEXT NOT NULL, constraint_name TEXT NOT NULL, table_object_id INTEGER NOT NULL,
    column_name TEXT NOT NULL, position INTEGER NOT NULL, PRIMARY KEY(owner, constraint_name, position));
CREATE TABLE IF NOT EXISTS zdb_indexes(
    object_id INTEGER PRIMARY KEY, table_owner TEXT NOT NULL, table_name TEXT NOT NULL,
    uniqueness TEXT NOT NULL DEFAULT 'NONUNIQUE');
CREATE TABLE IF NOT EXISTS zdb_ind_columns(
    index_object_id INTEGER NOT NULL, column_name TEXT NOT NULL, column_position INTEGER NOT NULL,
    PRIMARY KEY(index_object_id, column_position));
CREATE TABLE IF NOT EXISTS zdb_triggers(
    object_id INTEGER PRIMARY KEY, table_owner TEXT NOT NULL, table_name TEXT NOT NULL, trigger_type TEXT,
    triggering_event TEXT, status TEXT NOT NULL DEFAULT 'ENABLED');
CREATE TABLE IF NOT EXISTS zdb_synonyms(object_id INTEGER PRIMARY KEY, table_owner TEXT, table_name TEXT);
CREATE TABLE IF NOT EXISTS zdb_sequences(
    object_id INTEGER PRIMARY KEY, min_value INTEGER, max_value INTEGER, increment_by INTEGER NOT NULL,
    cycle_flag TEXT NOT NULL DEFAULT 'N', last_number INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS zdb_source(object_id INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE IF NOT EXISTS zdb_parameters(
    num INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, type INTEGER NOT NULL DEFAULT 2, value TEXT,
    isdefault TEXT NOT NULL DEFAULT 'TRUE', description TEXT);
CREATE TABLE IF NOT EXISTS zdb_rollback_segs(
    segment_id INTEGER PRIMARY KEY, segment_name TEXT NOT NULL UNIQUE, owner TEXT NOT NULL DEFAULT 'PUBLIC',
    tablespace_name TEXT NOT NULL, status TEXT NOT NULL, initial_extent INTEGER, next_extent INTEGER,
    min_extents INTEGER, max_extents INTEGER, pct_increase INTEGER, optimal INTEGER);
CREATE TABLE IF NOT EXISTS zdb_getsequence(
    owner TEXT NOT NULL, table_name TEXT NOT NULL, last_value INTEGER NOT NULL, PRIMARY KEY(owner, table_name));
CREATE TABLE IF NOT EXISTS zdb_jobs(
    job INTEGER PRIMARY KEY, log_user TEXT NOT NULL, priv_user TEXT NOT NULL, schema_user TEXT NOT NULL,
    last_date TEXT, this_date TEXT, next_date TEXT NOT NULL, total_time INTEGER NOT NULL DEFAULT 0,
    broken TEXT NOT NULL DEFAULT 'N', interval TEXT NOT NULL DEFAULT 'null', failures INTEGER,
    what TEXT NOT NULL, nls_env TEXT, run_sid INTEGER, run_serial INTEGER);
CREATE TABLE IF NOT EXISTS zdb_scheduler_jobs(
    owner TEXT NOT NULL, job_name TEXT NOT NULL, job_type TEXT NOT NULL, job_action TEXT NOT NULL,
    start_date TEXT, repeat_interval TEXT, end_date TEXT, enabled TEXT NOT NULL DEFAULT 'FALSE',
    auto_drop TEXT NOT NULL DEFAULT 'TRUE', comments TEXT, run_count INTEGER NOT NULL DEFAULT 0,
    failure_count INTEGER NOT NULL DEFAULT 0, last_start_date TEXT, last_run_duration INTEGER,
    next_run_date TEXT, nls_env TEXT, run_sid INTEGER, run_serial INTEGER, run_start TEXT,
    PRIMARY KEY(owner, job_name));
CREATE TABLE IF NOT EXISTS zdb_scheduler_log(
    log_id INTEGER PRIMARY KEY, log_date TEXT NOT NULL, owner TEXT NOT NULL, job_name TEXT NOT NULL,
    status TEXT NOT NULL, error INTEGER NOT NULL DEFAULT 0, req_start_date TEXT, actual_start_date TEXT,
    run_duration INTEGER, cpu_used INTEGER, session_id TEXT, additional_info TEXT);
)"));
    createStorageTables(db);
    createAdminTables(db);
}

namespace {

// Registers one object and returns its new object_id, which the caller needs for the dependent
// rows. The owner, name and type together are unique in zdb_objects, so the caller has to make
// sure that the object is not there yet.
qint64 addObject(sqlite3* db, const QString& owner, const QString& name, const QString& type,
                 const QString& now) {
    Stmt s(db, "INSERT INTO zdb_objects(owner, object_name, object_type, created, last_ddl_time) VALUES "
               "(?,?,?,?,?)");
    s.bind(1, owner).bind(2, name).bind(3, type).bind(4, now).bind(5, now).exec();
    // Holds the object_id because that column is the rowid of zdb_objects. It must be read before
    // another insert on this connection replaces it.
    return sqlite3_last_insert_rowid(db);
}

// Makes the SYS object of the same name reachable through PUBLIC. It takes two rows: the synonym
// as an object of its own, and its target under the same object_id. There is no check for an
// existing synonym; callers do that or have deleted the old one.
void addPublicSynonym(sqlite3* db, const QString& name, const QString& now) {
    const qint64 id = addObject(db, QStringLiteral("PUBLIC"), name, QStringLiteral("SYNONYM"), now);
    Stmt s(db, "INSERT INTO zdb_synonyms(object_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
    s.bind(1, id).bind(2, name).exec();
}

} // namespace

void installDictionary(sqlite3* db) {
    // One local timestamp is taken up front, so all objects added in this run carry the same
    // creation and DDL time.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Runs while the old view rows are still in the catalog. The object grants in zdb_tab_privs
    // name owner and table instead of an object_id, so the new ids given to views below do not cut
    // them off.
    upgradeObjectGrants(db);
    // Views first go away with their catalog entries, so that a newer engine can redefine them.
    {
        Stmt views(
            db,
            "SELECT object_id, object_name FROM zdb_objects WHERE owner = 'SYS' AND object_type = 'VIEW'");
        // The list is read to its end before anything is deleted, because the loop below removes
        // rows from the very table this query walks, and SQLite does not define what a running
        // SELECT then sees.
        std::vector<std::pair<qint64, QString>> old;
        while (views.step())
            old.emplace_back(views.int64(0), views.text(1));
        for (const auto& [id, name] : old) {
            // Owner and name form one quoted identifier with a dot inside, not a schema and a
            // view. IF EXISTS is needed because a live view has a catalog entry but no SQLite view
            // to drop.
            execSql(db, QStringLiteral("DROP VIEW IF EXISTS ") + quoteName(QStringLiteral("SYS.") + name));
            execSql(db, QStringLiteral("DELETE FROM zdb_columns WHERE object_id = %1").arg(id));
            execSql(db, QStringLiteral("DELETE FROM zdb_objects WHERE object_id = %1").arg(id));
            // Must come before the next statement: the synonym's object_id can only be found while
            // its PUBLIC row is still in zdb_objects.
            execSql(db, QStringLiteral("DELETE FROM zdb_synonyms WHERE object_id IN (SELECT object_id FROM "
                                       "zdb_objects WHERE owner = 'PUBLIC' AND object_name = %1)")
                            .arg(quoteLiteral(name)));
            execSql(db,
                    QStringLiteral("DELETE FROM zdb_objects WHERE owner = 'PUBLIC' AND object_name = %1 AND "
                                   "object_type = 'SYNONYM'")
                        .arg(quoteLiteral(name)));
        }
    }
    for (const SystemView& v : systemViews()) {
        const QString name = QString::fromLatin1(v.name);
        // A live view gets no SQLite view, only the catalog entries below, so it is described to
        // users like the others.
        if (!v.live()) {
            QStringList cols;
            for (const ViewColumn& c : v.columns)
                cols << quoteName(QString::fromLatin1(c.name));
            // The explicit column list fixes the names whatever the SELECT calls its columns. All
            // three texts go into one arg call, so a percent sign with a digit inside the SELECT
            // is not taken for a placeholder.
            execSql(db, QStringLiteral("CREATE VIEW %1 (%2) AS %3")
                            .arg(quoteName(QStringLiteral("SYS.") + name), cols.join(u", "), v.selectSql()));
        }
        // The old row was deleted above, so a view may get a different object_id on each
        // installation; do not keep these ids elsewhere.
        const qint64 id = addObject(db, QStringLiteral("SYS"), name, QStringLiteral("VIEW"), now);
        int columnId = 0;
        for (const ColumnInfo& c : v.columnInfos()) {
            Stmt s(db, "INSERT INTO zdb_columns(object_id, column_id, column_name, data_type, data_length, "
                       "data_precision, data_scale) VALUES (?,?,?,?,?,?,?)");
            // The counter is raised before use, so column ids start at 1 and follow the order of
            // columnInfos.
            s.bind(1, id).bind(2, static_cast<qint64>(++columnId)).bind(3, c.name).bind(4, c.type.name);
            s.bind(5, static_cast<qint64>(c.type.length));
            // A negative precision or scale means that there is none. The parameter is then left
            // unbound, which SQLite stores as NULL.
            if (c.type.precision >= 0) s.bind(6, static_cast<qint64>(c.type.precision));
            if (c.type.scale >= 0) s.bind(7, static_cast<qint64>(c.type.scale));
            s.exec();
        }
        addPublicSynonym(db, name, now);
    }
    // Rollback segments of a manually managed undo. The application's large one comes with its scripts
    // (resources/arda_util.sql); an instance of an engine that made it itself keeps getting it.
    Stmt rbs(db, "SELECT count(*) FROM zdb_rollback_segs");
    rbs.step();
    // The segments are written only into an empty table, so later changes to them survive a new
    // installation of the dictionary.
    if (rbs.int64(0) == 0) {
        execSql(db,
                QStringLiteral(
                    "INSERT INTO zdb_rollback_segs(segment_id, segment_name, owner, tablespace_name, status, "
                    "initial_extent, next_extent, min_extents, max_extents, pct_increase) VALUES "
                    "(0, 'SYSTEM', 'SYS', 'SYSTEM', 'ONLINE', 57344, 57344, 2, 505, 0),"
                    "(1, 'RBS01', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0),"
                    "(2, 'RBS02', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0),"
                    "(3, 'RBS03', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0)"));
        // Tells an upgraded instance from a new one: without a stored version step finds no row
        // and the large segment is left out. The stored number must therefore still be the old one
        // at this point, and the caller may raise it only afterwards.
        Stmt version(db, "SELECT value FROM zdb_meta WHERE key = 'dictionary_version'");
        if (version.step() && version.text(0).toInt() < dictionaryVersion())
            execSql(db, QStringLiteral(
                            "INSERT INTO zdb_rollback_segs(segment_id, segment_name, owner, "
                            "tablespace_name, status, initial_extent, next_extent, min_extents, "
                            "max_extents, pct_increase) VALUES "
                            "(4, 'LARGERB', 'PUBLIC', 'RBS', 'OFFLINE', 10485760, 10485760, 2, 4096, 0)"));
    }
    // DUAL exists once.
    Stmt dual(db, "SELECT count(*) FROM zdb_objects WHERE owner = 'SYS' AND object_name = 'DUAL'");
    dual.step();
    if (dual.int64(0) == 0) {
        // The CREATE has no IF NOT EXISTS and the INSERT would add a second row, so both depend on
        // the count above. DUAL is registered as a TABLE, which keeps it out of the view removal
        // at the top.
        execSql(db,
                QStringLiteral(
                    "CREATE TABLE \"SYS.DUAL\" (\"DUMMY\" TEXT); INSERT INTO \"SYS.DUAL\" VALUES ('X');"));
        const qint64 id =
            addObject(db, QStringLiteral("SYS"), QStringLiteral("DUAL"), QStringLiteral("TABLE"), now);
        Stmt s(db, "INSERT INTO zdb_columns(object_id, column_id, column_name, data_type, data_length) "
                   "VALUES (?, 1, 'DUMMY', 'VARCHAR2', 1)");
        s.bind(1, id).exec();
        addPublicSynonym(db, QStringLiteral("DUAL"), now);
    }
    // The built-in packages; an instance of an earlier engine gets those it lacks.
    for (const char* pkg :
         {"DBMS_JOB", "DBMS_SYSTEM", "DBMS_OUTPUT", "DBMS_APPLICATION_INFO", "DBMS_SCHEDULER", "DBMS_LOCK"}) {
        const QString name = QString::fromLatin1(pkg);
        Stmt has(db, "SELECT 1 FROM zdb_objects WHERE owner = 'SYS' AND object_name = ?");
        has.bind(1, name);
        // A package that is already registered is skipped as a whole, so its synonym is not
        // restored either.
        if (has.step()) continue;
        addObject(db, QStringLiteral("SYS"), name, QStringLiteral("PACKAGE"), now);
        // Looks for a PUBLIC object of this name first, since a second synonym would break the
        // unique key of zdb_objects.
        Stmt synonym(db, "SELECT 1 FROM zdb_objects WHERE owner = 'PUBLIC' AND object_name = ?");
        synonym.bind(1, name);
        // DBMS_SYSTEM is registered without a public synonym, unlike the other packages.
        if (name != u"DBMS_SYSTEM" && !synonym.step()) addPublicSynonym(db, name, now);
    }
    // Comes last, when the views, DUAL and the packages are all in the catalog.
    installSecurity(db);
}

} // namespace zu::db::embedded
