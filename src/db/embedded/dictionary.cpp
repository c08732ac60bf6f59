#include "db/embedded/dictionary.h"

#include "db/embedded/catalog.h"
#include "db/embedded/sqlite.h"

#include <QDateTime>
#include <QRegularExpression>
#include <vector>

namespace zu::db::embedded {

void createInternalTables(sqlite3* db) {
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
    grantable TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY(grantee, owner, table_name, privilege));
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
    min_extents INTEGER, max_extents INTEGER, pct_increase INTEGER);
CREATE TABLE IF NOT EXISTS zdb_getsequence(
    owner TEXT NOT NULL, table_name TEXT NOT NULL, last_value INTEGER NOT NULL, PRIMARY KEY(owner, table_name));
)"));
}

namespace {

struct DictColumn {
    const char* name;
    const char* type; // "VARCHAR2(30)", "NUMBER", "DATE" ...
};

struct DictView {
    const char* name;
    std::vector<DictColumn> columns;
    const char* sql; // SQLite SELECT over the internal tables, columns in the order above; null: dynamic
};

const DictColumn kObjectsColumns[] = {
    {"OWNER", "VARCHAR2(30)"},    {"OBJECT_NAME", "VARCHAR2(128)"}, {"SUBOBJECT_NAME", "VARCHAR2(30)"},
    {"OBJECT_ID", "NUMBER"},      {"DATA_OBJECT_ID", "NUMBER"},     {"OBJECT_TYPE", "VARCHAR2(19)"},
    {"CREATED", "DATE"},          {"LAST_DDL_TIME", "DATE"},        {"TIMESTAMP", "VARCHAR2(19)"},
    {"STATUS", "VARCHAR2(7)"},    {"TEMPORARY", "VARCHAR2(1)"},     {"GENERATED", "VARCHAR2(1)"},
    {"SECONDARY", "VARCHAR2(1)"},
};
const char* kObjectsSql =
    "SELECT owner, object_name, NULL, object_id, CASE WHEN object_type IN ('TABLE','INDEX') THEN object_id "
    "END, "
    "object_type, created, last_ddl_time, replace(last_ddl_time, ' ', ':'), status, 'N', 'N', 'N' "
    "FROM zdb_objects";

const DictColumn kTabColumnsColumns[] = {
    {"OWNER", "VARCHAR2(30)"},
    {"TABLE_NAME", "VARCHAR2(30)"},
    {"COLUMN_NAME", "VARCHAR2(30)"},
    {"DATA_TYPE", "VARCHAR2(106)"},
    {"DATA_TYPE_MOD", "VARCHAR2(3)"},
    {"DATA_TYPE_OWNER", "VARCHAR2(30)"},
    {"DATA_LENGTH", "NUMBER"},
    {"DATA_PRECISION", "NUMBER"},
    {"DATA_SCALE", "NUMBER"},
    {"NULLABLE", "VARCHAR2(1)"},
    {"COLUMN_ID", "NUMBER"},
    {"DEFAULT_LENGTH", "NUMBER"},
    {"DATA_DEFAULT", "LONG"},
    {"NUM_DISTINCT", "NUMBER"},
    {"LOW_VALUE", "RAW(32)"},
    {"HIGH_VALUE", "RAW(32)"},
    {"DENSITY", "NUMBER"},
    {"NUM_NULLS", "NUMBER"},
    {"NUM_BUCKETS", "NUMBER"},
    {"LAST_ANALYZED", "DATE"},
    {"SAMPLE_SIZE", "NUMBER"},
    {"CHARACTER_SET_NAME", "VARCHAR2(44)"},
    {"CHAR_COL_DECL_LENGTH", "NUMBER"},
    {"GLOBAL_STATS", "VARCHAR2(3)"},
    {"USER_STATS", "VARCHAR2(3)"},
    {"AVG_COL_LEN", "NUMBER"},
    {"CHAR_LENGTH", "NUMBER"},
    {"CHAR_USED", "VARCHAR2(1)"},
};
const char* kTabColumnsSql =
    "SELECT o.owner, o.object_name, c.column_name, c.data_type, NULL, NULL, c.data_length, c.data_precision, "
    "c.data_scale, c.nullable, c.column_id, length(c.data_default), c.data_default, NULL, NULL, NULL, NULL, "
    "NULL, NULL, c.last_analyzed, NULL, "
    "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','CLOB','LONG') THEN 'CHAR_CS' END, "
    "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN c.data_length END, 'NO', 'NO', NULL, "
    "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN c.data_length ELSE 0 END, "
    "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN 'C' END "
    "FROM zdb_objects o JOIN zdb_columns c ON c.object_id = o.object_id "
    "WHERE o.object_type IN ('TABLE', 'VIEW')";

const DictColumn kTablesColumns[] = {
    {"OWNER", "VARCHAR2(30)"},        {"TABLE_NAME", "VARCHAR2(30)"}, {"TABLESPACE_NAME", "VARCHAR2(30)"},
    {"CLUSTER_NAME", "VARCHAR2(30)"}, {"IOT_NAME", "VARCHAR2(30)"},   {"PCT_FREE", "NUMBER"},
    {"PCT_USED", "NUMBER"},           {"INI_TRANS", "NUMBER"},        {"MAX_TRANS", "NUMBER"},
    {"INITIAL_EXTENT", "NUMBER"},     {"NEXT_EXTENT", "NUMBER"},      {"MIN_EXTENTS", "NUMBER"},
    {"MAX_EXTENTS", "NUMBER"},        {"PCT_INCREASE", "NUMBER"},     {"FREELISTS", "NUMBER"},
    {"FREELIST_GROUPS", "NUMBER"},    {"LOGGING", "VARCHAR2(3)"},     {"BACKED_UP", "VARCHAR2(1)"},
    {"NUM_ROWS", "NUMBER"},           {"BLOCKS", "NUMBER"},           {"EMPTY_BLOCKS", "NUMBER"},
    {"AVG_SPACE", "NUMBER"},          {"CHAIN_CNT", "NUMBER"},        {"AVG_ROW_LEN", "NUMBER"},
    {"DEGREE", "VARCHAR2(10)"},       {"INSTANCES", "VARCHAR2(10)"},  {"CACHE", "VARCHAR2(5)"},
    {"TABLE_LOCK", "VARCHAR2(8)"},    {"SAMPLE_SIZE", "NUMBER"},      {"LAST_ANALYZED", "DATE"},
    {"PARTITIONED", "VARCHAR2(3)"},   {"TEMPORARY", "VARCHAR2(1)"},
};
const char* kTablesSql =
    "SELECT o.owner, o.object_name, coalesce(o.tablespace_name, 'USERS'), NULL, NULL, 10, 40, 1, 255, 65536, "
    "1048576, 1, 2147483645, NULL, 1, 1, 'YES', 'N', NULL, NULL, NULL, NULL, NULL, NULL, '1', '1', 'N', "
    "'ENABLED', NULL, NULL, 'NO', 'N' FROM zdb_objects o WHERE o.object_type = 'TABLE'";

const DictColumn kIndexesColumns[] = {
    {"OWNER", "VARCHAR2(30)"},       {"INDEX_NAME", "VARCHAR2(30)"},      {"INDEX_TYPE", "VARCHAR2(27)"},
    {"TABLE_OWNER", "VARCHAR2(30)"}, {"TABLE_NAME", "VARCHAR2(30)"},      {"TABLE_TYPE", "VARCHAR2(11)"},
    {"UNIQUENESS", "VARCHAR2(9)"},   {"TABLESPACE_NAME", "VARCHAR2(30)"}, {"STATUS", "VARCHAR2(8)"},
};
const char* kIndexesSql =
    "SELECT o.owner, o.object_name, 'NORMAL', i.table_owner, i.table_name, 'TABLE', i.uniqueness, "
    "coalesce(o.tablespace_name, 'USERS'), 'VALID' FROM zdb_objects o JOIN zdb_indexes i "
    "ON i.object_id = o.object_id";

const DictColumn kIndColumnsColumns[] = {
    {"INDEX_OWNER", "VARCHAR2(30)"}, {"INDEX_NAME", "VARCHAR2(30)"},    {"TABLE_OWNER", "VARCHAR2(30)"},
    {"TABLE_NAME", "VARCHAR2(30)"},  {"COLUMN_NAME", "VARCHAR2(4000)"}, {"COLUMN_POSITION", "NUMBER"},
    {"COLUMN_LENGTH", "NUMBER"},     {"DESCEND", "VARCHAR2(4)"},
};
const char* kIndColumnsSql =
    "SELECT o.owner, o.object_name, i.table_owner, i.table_name, c.column_name, c.column_position, 22, "
    "'ASC' "
    "FROM zdb_objects o JOIN zdb_indexes i ON i.object_id = o.object_id "
    "JOIN zdb_ind_columns c ON c.index_object_id = o.object_id";

const std::vector<DictView>& dictionaryViews() {
    static const std::vector<DictView> views = {
        {"ALL_USERS",
         {{"USERNAME", "VARCHAR2(30)"}, {"USER_ID", "NUMBER"}, {"CREATED", "DATE"}},
         "SELECT username, user_id, created FROM zdb_users"},
        {"DBA_USERS",
         {{"USERNAME", "VARCHAR2(30)"},
          {"USER_ID", "NUMBER"},
          {"PASSWORD", "VARCHAR2(30)"},
          {"ACCOUNT_STATUS", "VARCHAR2(32)"},
          {"LOCK_DATE", "DATE"},
          {"EXPIRY_DATE", "DATE"},
          {"DEFAULT_TABLESPACE", "VARCHAR2(30)"},
          {"TEMPORARY_TABLESPACE", "VARCHAR2(30)"},
          {"CREATED", "DATE"},
          {"PROFILE", "VARCHAR2(30)"}},
         "SELECT username, user_id, NULL, account_status, lock_date, NULL, coalesce(default_tablespace, "
         "'USERS'), "
         "coalesce(temporary_tablespace, 'TEMP'), created, 'DEFAULT' FROM zdb_users"},
        {"ALL_OBJECTS", {std::begin(kObjectsColumns), std::end(kObjectsColumns)}, kObjectsSql},
        {"DBA_OBJECTS", {std::begin(kObjectsColumns), std::end(kObjectsColumns)}, kObjectsSql},
        {"ALL_TAB_COLUMNS", {std::begin(kTabColumnsColumns), std::end(kTabColumnsColumns)}, kTabColumnsSql},
        {"DBA_TAB_COLUMNS", {std::begin(kTabColumnsColumns), std::end(kTabColumnsColumns)}, kTabColumnsSql},
        {"ALL_TABLES", {std::begin(kTablesColumns), std::end(kTablesColumns)}, kTablesSql},
        {"DBA_TABLES", {std::begin(kTablesColumns), std::end(kTablesColumns)}, kTablesSql},
        {"DBA_TRIGGERS",
         {{"OWNER", "VARCHAR2(30)"},
          {"TRIGGER_NAME", "VARCHAR2(30)"},
          {"TRIGGER_TYPE", "VARCHAR2(16)"},
          {"TRIGGERING_EVENT", "VARCHAR2(227)"},
          {"TABLE_OWNER", "VARCHAR2(30)"},
          {"BASE_OBJECT_TYPE", "VARCHAR2(16)"},
          {"TABLE_NAME", "VARCHAR2(30)"},
          {"COLUMN_NAME", "VARCHAR2(4000)"},
          {"REFERENCING_NAMES", "VARCHAR2(128)"},
          {"WHEN_CLAUSE", "VARCHAR2(4000)"},
          {"STATUS", "VARCHAR2(8)"},
          {"DESCRIPTION", "VARCHAR2(4000)"},
          {"ACTION_TYPE", "VARCHAR2(11)"},
          {"TRIGGER_BODY", "LONG"}},
         "SELECT o.owner, o.object_name, t.trigger_type, t.triggering_event, t.table_owner, 'TABLE', "
         "t.table_name, "
         "NULL, 'REFERENCING NEW AS NEW OLD AS OLD', NULL, t.status, o.object_name, 'PL/SQL', s.text "
         "FROM zdb_objects o JOIN zdb_triggers t ON t.object_id = o.object_id "
         "LEFT JOIN zdb_source s ON s.object_id = o.object_id"},
        {"ALL_SYNONYMS",
         {{"OWNER", "VARCHAR2(30)"},
          {"SYNONYM_NAME", "VARCHAR2(30)"},
          {"TABLE_OWNER", "VARCHAR2(30)"},
          {"TABLE_NAME", "VARCHAR2(30)"},
          {"DB_LINK", "VARCHAR2(128)"}},
         "SELECT o.owner, o.object_name, y.table_owner, y.table_name, NULL FROM zdb_objects o "
         "JOIN zdb_synonyms y ON y.object_id = o.object_id"},
        {"DBA_SEQUENCES",
         {{"SEQUENCE_OWNER", "VARCHAR2(30)"},
          {"SEQUENCE_NAME", "VARCHAR2(30)"},
          {"MIN_VALUE", "NUMBER"},
          {"MAX_VALUE", "NUMBER"},
          {"INCREMENT_BY", "NUMBER"},
          {"CYCLE_FLAG", "VARCHAR2(1)"},
          {"ORDER_FLAG", "VARCHAR2(1)"},
          {"CACHE_SIZE", "NUMBER"},
          {"LAST_NUMBER", "NUMBER"}},
         "SELECT o.owner, o.object_name, q.min_value, q.max_value, q.increment_by, q.cycle_flag, 'N', 0, "
         "q.last_number + q.increment_by FROM zdb_objects o JOIN zdb_sequences q ON q.object_id = "
         "o.object_id"},
        {"DBA_CONSTRAINTS",
         {{"OWNER", "VARCHAR2(30)"},
          {"CONSTRAINT_NAME", "VARCHAR2(30)"},
          {"CONSTRAINT_TYPE", "VARCHAR2(1)"},
          {"TABLE_NAME", "VARCHAR2(30)"},
          {"SEARCH_CONDITION", "LONG"},
          {"R_OWNER", "VARCHAR2(30)"},
          {"R_CONSTRAINT_NAME", "VARCHAR2(30)"},
          {"DELETE_RULE", "VARCHAR2(9)"},
          {"STATUS", "VARCHAR2(8)"}},
         "SELECT k.owner, k.constraint_name, k.constraint_type, o.object_name, k.search_condition, "
         "k.r_owner, "
         "k.r_constraint_name, k.delete_rule, k.status FROM zdb_constraints k "
         "JOIN zdb_objects o ON o.object_id = k.table_object_id"},
        {"DBA_CONS_COLUMNS",
         {{"OWNER", "VARCHAR2(30)"},
          {"CONSTRAINT_NAME", "VARCHAR2(30)"},
          {"TABLE_NAME", "VARCHAR2(30)"},
          {"COLUMN_NAME", "VARCHAR2(4000)"},
          {"POSITION", "NUMBER"}},
         "SELECT c.owner, c.constraint_name, o.object_name, c.column_name, c.position FROM zdb_cons_columns "
         "c "
         "JOIN zdb_objects o ON o.object_id = c.table_object_id"},
        {"ALL_INDEXES", {std::begin(kIndexesColumns), std::end(kIndexesColumns)}, kIndexesSql},
        {"DBA_INDEXES", {std::begin(kIndexesColumns), std::end(kIndexesColumns)}, kIndexesSql},
        {"ALL_IND_COLUMNS", {std::begin(kIndColumnsColumns), std::end(kIndColumnsColumns)}, kIndColumnsSql},
        {"DBA_IND_COLUMNS", {std::begin(kIndColumnsColumns), std::end(kIndColumnsColumns)}, kIndColumnsSql},
        {"DBA_ROLES",
         {{"ROLE", "VARCHAR2(30)"}, {"PASSWORD_REQUIRED", "VARCHAR2(8)"}},
         "SELECT role, password_required FROM zdb_roles"},
        {"DBA_ROLE_PRIVS",
         {{"GRANTEE", "VARCHAR2(30)"},
          {"GRANTED_ROLE", "VARCHAR2(30)"},
          {"ADMIN_OPTION", "VARCHAR2(3)"},
          {"DEFAULT_ROLE", "VARCHAR2(3)"}},
         "SELECT grantee, granted_role, admin_option, default_role FROM zdb_role_privs"},
        {"DBA_SYS_PRIVS",
         {{"GRANTEE", "VARCHAR2(30)"}, {"PRIVILEGE", "VARCHAR2(40)"}, {"ADMIN_OPTION", "VARCHAR2(3)"}},
         "SELECT grantee, privilege, admin_option FROM zdb_sys_privs"},
        {"DBA_TAB_PRIVS",
         {{"GRANTEE", "VARCHAR2(30)"},
          {"OWNER", "VARCHAR2(30)"},
          {"TABLE_NAME", "VARCHAR2(30)"},
          {"GRANTOR", "VARCHAR2(30)"},
          {"PRIVILEGE", "VARCHAR2(40)"},
          {"GRANTABLE", "VARCHAR2(3)"}},
         "SELECT grantee, owner, table_name, grantor, privilege, grantable FROM zdb_tab_privs"},
        {"DBA_ROLLBACK_SEGS",
         {{"SEGMENT_NAME", "VARCHAR2(30)"},
          {"OWNER", "VARCHAR2(6)"},
          {"TABLESPACE_NAME", "VARCHAR2(30)"},
          {"SEGMENT_ID", "NUMBER"},
          {"FILE_ID", "NUMBER"},
          {"BLOCK_ID", "NUMBER"},
          {"INITIAL_EXTENT", "NUMBER"},
          {"NEXT_EXTENT", "NUMBER"},
          {"MIN_EXTENTS", "NUMBER"},
          {"MAX_EXTENTS", "NUMBER"},
          {"PCT_INCREASE", "NUMBER"},
          {"STATUS", "VARCHAR2(16)"},
          {"INSTANCE_NUM", "VARCHAR2(40)"},
          {"RELATIVE_FNO", "NUMBER"}},
         "SELECT segment_name, owner, tablespace_name, segment_id, 1, segment_id * 8 + 2, initial_extent, "
         "next_extent, min_extents, max_extents, pct_increase, status, NULL, 1 FROM zdb_rollback_segs"},
        {"V$ROLLNAME",
         {{"USN", "NUMBER"}, {"NAME", "VARCHAR2(30)"}},
         "SELECT segment_id, segment_name FROM zdb_rollback_segs WHERE status = 'ONLINE'"},
        {"V$SESSION",
         {{"SADDR", "RAW(8)"},
          {"SID", "NUMBER"},
          {"SERIAL#", "NUMBER"},
          {"AUDSID", "NUMBER"},
          {"PADDR", "RAW(8)"},
          {"USER#", "NUMBER"},
          {"USERNAME", "VARCHAR2(30)"},
          {"COMMAND", "NUMBER"},
          {"OWNERID", "NUMBER"},
          {"TADDR", "VARCHAR2(16)"},
          {"LOCKWAIT", "VARCHAR2(16)"},
          {"STATUS", "VARCHAR2(8)"},
          {"SERVER", "VARCHAR2(9)"},
          {"SCHEMA#", "NUMBER"},
          {"SCHEMANAME", "VARCHAR2(30)"},
          {"OSUSER", "VARCHAR2(30)"},
          {"PROCESS", "VARCHAR2(12)"},
          {"MACHINE", "VARCHAR2(64)"},
          {"TERMINAL", "VARCHAR2(30)"},
          {"PROGRAM", "VARCHAR2(48)"},
          {"TYPE", "VARCHAR2(10)"},
          {"SQL_ADDRESS", "RAW(8)"},
          {"SQL_HASH_VALUE", "NUMBER"},
          {"PREV_SQL_ADDR", "RAW(8)"},
          {"PREV_HASH_VALUE", "NUMBER"},
          {"MODULE", "VARCHAR2(48)"},
          {"MODULE_HASH", "NUMBER"},
          {"ACTION", "VARCHAR2(32)"},
          {"ACTION_HASH", "NUMBER"},
          {"CLIENT_INFO", "VARCHAR2(64)"},
          {"FIXED_TABLE_SEQUENCE", "NUMBER"},
          {"ROW_WAIT_OBJ#", "NUMBER"},
          {"ROW_WAIT_FILE#", "NUMBER"},
          {"ROW_WAIT_BLOCK#", "NUMBER"},
          {"ROW_WAIT_ROW#", "NUMBER"},
          {"LOGON_TIME", "DATE"},
          {"LAST_CALL_ET", "NUMBER"}},
         nullptr},
        {"V$PROCESS",
         {{"ADDR", "RAW(8)"},
          {"PID", "NUMBER"},
          {"SPID", "VARCHAR2(12)"},
          {"USERNAME", "VARCHAR2(15)"},
          {"SERIAL#", "NUMBER"},
          {"TERMINAL", "VARCHAR2(30)"},
          {"PROGRAM", "VARCHAR2(48)"},
          {"BACKGROUND", "VARCHAR2(1)"},
          {"LATCHWAIT", "VARCHAR2(8)"},
          {"LATCHSPIN", "VARCHAR2(8)"}},
         nullptr},
        {"V$PARAMETER",
         {{"NUM", "NUMBER"},
          {"NAME", "VARCHAR2(64)"},
          {"TYPE", "NUMBER"},
          {"VALUE", "VARCHAR2(512)"},
          {"DISPLAY_VALUE", "VARCHAR2(512)"},
          {"ISDEFAULT", "VARCHAR2(9)"},
          {"DESCRIPTION", "VARCHAR2(64)"}},
         "SELECT num, name, type, value, value, isdefault, description FROM zdb_parameters"},
    };
    return views;
}

void splitType(const QString& text, QString* name, int* length, int* precision, int* scale) {
    static const QRegularExpression re(QStringLiteral(R"(^([A-Z0-9 ]+?)(?:\((\d+)(?:,(\d+))?\))?$)"));
    const auto m = re.match(text);
    *name = m.captured(1);
    *precision = -1;
    *scale = -1;
    if (*name == u"NUMBER") {
        *length = 22;
        if (m.hasCaptured(2)) *precision = m.captured(2).toInt();
        if (m.hasCaptured(3)) *scale = m.captured(3).toInt();
    } else if (*name == u"DATE") {
        *length = 7;
    } else if (*name == u"LONG") {
        *length = 0;
    } else {
        *length = m.hasCaptured(2) ? m.captured(2).toInt() : 4000;
    }
}

qint64 addObject(sqlite3* db, const QString& owner, const QString& name, const QString& type,
                 const QString& now) {
    Stmt s(db, "INSERT INTO zdb_objects(owner, object_name, object_type, created, last_ddl_time) VALUES "
               "(?,?,?,?,?)");
    s.bind(1, owner).bind(2, name).bind(3, type).bind(4, now).bind(5, now).exec();
    return sqlite3_last_insert_rowid(db);
}

void addPublicSynonym(sqlite3* db, const QString& name, const QString& now) {
    const qint64 id = addObject(db, QStringLiteral("PUBLIC"), name, QStringLiteral("SYNONYM"), now);
    Stmt s(db, "INSERT INTO zdb_synonyms(object_id, table_owner, table_name) VALUES (?, 'SYS', ?)");
    s.bind(1, id).bind(2, name).exec();
}

} // namespace

void installDictionary(sqlite3* db) {
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Views first go away with their catalog entries, so that a newer engine can redefine them.
    {
        Stmt views(
            db,
            "SELECT object_id, object_name FROM zdb_objects WHERE owner = 'SYS' AND object_type = 'VIEW'");
        std::vector<std::pair<qint64, QString>> old;
        while (views.step())
            old.emplace_back(views.int64(0), views.text(1));
        for (const auto& [id, name] : old) {
            execSql(db, QStringLiteral("DROP VIEW IF EXISTS ") + quoteName(QStringLiteral("SYS.") + name));
            execSql(db, QStringLiteral("DELETE FROM zdb_columns WHERE object_id = %1").arg(id));
            execSql(db, QStringLiteral("DELETE FROM zdb_objects WHERE object_id = %1").arg(id));
            execSql(db, QStringLiteral("DELETE FROM zdb_synonyms WHERE object_id IN (SELECT object_id FROM "
                                       "zdb_objects WHERE owner = 'PUBLIC' AND object_name = %1)")
                            .arg(quoteLiteral(name)));
            execSql(db,
                    QStringLiteral("DELETE FROM zdb_objects WHERE owner = 'PUBLIC' AND object_name = %1 AND "
                                   "object_type = 'SYNONYM'")
                        .arg(quoteLiteral(name)));
        }
    }
    for (const DictView& v : dictionaryViews()) {
        const QString name = QString::fromLatin1(v.name);
        QStringList cols;
        for (const DictColumn& c : v.columns)
            cols << quoteName(QString::fromLatin1(c.name));
        if (v.sql)
            execSql(db, QStringLiteral("CREATE VIEW %1 (%2) AS %3")
                            .arg(quoteName(QStringLiteral("SYS.") + name), cols.join(u", "),
                                 QString::fromLatin1(v.sql)));
        const qint64 id = addObject(db, QStringLiteral("SYS"), name, QStringLiteral("VIEW"), now);
        int columnId = 0;
        for (const DictColumn& c : v.columns) {
            QString type;
            int length = 0, precision = -1, scale = -1;
            splitType(QString::fromLatin1(c.type), &type, &length, &precision, &scale);
            Stmt s(db, "INSERT INTO zdb_columns(object_id, column_id, column_name, data_type, data_length, "
                       "data_precision, data_scale) VALUES (?,?,?,?,?,?,?)");
            s.bind(1, id)
                .bind(2, static_cast<qint64>(++columnId))
                .bind(3, QString::fromLatin1(c.name))
                .bind(4, type);
            s.bind(5, static_cast<qint64>(length));
            if (precision >= 0) s.bind(6, static_cast<qint64>(precision));
            if (scale >= 0) s.bind(7, static_cast<qint64>(scale));
            s.exec();
        }
        addPublicSynonym(db, name, now);
    }
    // Rollback segments of a manually managed undo; the large one starts off line.
    Stmt rbs(db, "SELECT count(*) FROM zdb_rollback_segs");
    rbs.step();
    if (rbs.int64(0) == 0)
        execSql(db,
                QStringLiteral(
                    "INSERT INTO zdb_rollback_segs(segment_id, segment_name, owner, tablespace_name, status, "
                    "initial_extent, next_extent, min_extents, max_extents, pct_increase) VALUES "
                    "(0, 'SYSTEM', 'SYS', 'SYSTEM', 'ONLINE', 57344, 57344, 2, 505, 0),"
                    "(1, 'RBS01', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0),"
                    "(2, 'RBS02', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0),"
                    "(3, 'RBS03', 'PUBLIC', 'RBS', 'ONLINE', 524288, 524288, 8, 4096, 0),"
                    "(4, 'LARGERB', 'PUBLIC', 'RBS', 'OFFLINE', 10485760, 10485760, 2, 4096, 0)"));
    // DUAL and the built-in packages exist once.
    Stmt dual(db, "SELECT count(*) FROM zdb_objects WHERE owner = 'SYS' AND object_name = 'DUAL'");
    dual.step();
    if (dual.int64(0) == 0) {
        execSql(db,
                QStringLiteral(
                    "CREATE TABLE \"SYS.DUAL\" (\"DUMMY\" TEXT); INSERT INTO \"SYS.DUAL\" VALUES ('X');"));
        const qint64 id =
            addObject(db, QStringLiteral("SYS"), QStringLiteral("DUAL"), QStringLiteral("TABLE"), now);
        Stmt s(db, "INSERT INTO zdb_columns(object_id, column_id, column_name, data_type, data_length) "
                   "VALUES (?, 1, 'DUMMY', 'VARCHAR2', 1)");
        s.bind(1, id).exec();
        addPublicSynonym(db, QStringLiteral("DUAL"), now);
        for (const char* pkg : {"DBMS_JOB", "DBMS_SYSTEM", "DBMS_OUTPUT"}) {
            const QString name = QString::fromLatin1(pkg);
            addObject(db, QStringLiteral("SYS"), name, QStringLiteral("PACKAGE"), now);
            if (name != u"DBMS_SYSTEM") addPublicSynonym(db, name, now);
        }
    }
}

bool isDynamicView(const QString& name) {
    for (const DictView& v : dictionaryViews())
        if (!v.sql && name == QLatin1String(v.name)) return true;
    return false;
}

std::vector<ColumnInfo> dynamicViewColumns(const QString& name) {
    std::vector<ColumnInfo> out;
    for (const DictView& v : dictionaryViews()) {
        if (v.sql || name != QLatin1String(v.name)) continue;
        for (const DictColumn& c : v.columns) {
            QString type;
            int length = 0, precision = -1, scale = -1;
            splitType(QString::fromLatin1(c.type), &type, &length, &precision, &scale);
            out.push_back({QString::fromLatin1(c.name),
                           sqlTypeFromDictionary(type, length, precision, scale),
                           true,
                           {}});
        }
    }
    return out;
}

} // namespace zu::db::embedded
