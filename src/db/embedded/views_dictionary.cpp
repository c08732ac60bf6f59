/*
 * Defines views that SQLite itself can answer from the zdb_ tables. Each is a list of columns with
 * SQL expressions and the FROM text those expressions are written against; dictionary() joins the
 * two into a SystemView, and dictionaryViews() returns them all. The larger lists stand apart as
 * constants, each with its own FROM constant, and the table aliases tie the pair together. Columns
 * the engine keeps no data for are fixed literals or NULL, so that the view still has them.
 */
#include "db/embedded/views.h"

// The dictionary views: each column with its type and its SQLite expression over the internal tables.
namespace zu::db::embedded {

namespace {

// Makes a view without a row function, so live() is false and its rows come from SQL. name and
// from are kept as bare pointers and must outlive the view, which string literals do. The columns
// come by value: a shared list such as kObjects is copied into the parameter and stays intact,
// while a list written in place is simply moved on.
SystemView dictionary(const char* name, int since, std::vector<ViewColumn> columns, const char* from) {
    return {name, since, std::move(columns), from, nullptr};
}

// Views that ALL_ and DBA_ share.

const std::vector<ViewColumn> kObjects = {
    {"OWNER", "VARCHAR2(30)", "owner"},
    {"OBJECT_NAME", "VARCHAR2(128)", "object_name"},
    {"SUBOBJECT_NAME", "VARCHAR2(30)", "NULL"},
    {"OBJECT_ID", "NUMBER", "object_id"},
    {"DATA_OBJECT_ID", "NUMBER", "CASE WHEN object_type IN ('TABLE','INDEX') THEN object_id END"},
    {"OBJECT_TYPE", "VARCHAR2(19)", "object_type"},
    {"CREATED", "DATE", "created"},
    {"LAST_DDL_TIME", "DATE", "last_ddl_time"},
    {"TIMESTAMP", "VARCHAR2(19)", "replace(last_ddl_time, ' ', ':')"},
    {"STATUS", "VARCHAR2(7)", "status"},
    {"TEMPORARY", "VARCHAR2(1)", "'N'"},
    {"GENERATED", "VARCHAR2(1)", "'N'"},
    {"SECONDARY", "VARCHAR2(1)", "'N'"},
};
// One table and no alias, so the expressions in kObjects use bare column names; joining a second
// table that also has object_id would make them ambiguous. In kObjects, DATA_OBJECT_ID repeats the
// id for tables and indexes and is NULL for other types, and TIMESTAMP turns the stored
// "2024-01-02 03:04:05" into "2024-01-02:03:04:05".
const char* const kObjectsFrom = "zdb_objects";

// Here o is the table or view and c its column. The character columns depend on the type: a
// VARCHAR2 with data_length 30 shows 30 in both CHAR_COL_DECL_LENGTH and CHAR_LENGTH and 'C' in
// CHAR_USED, while a NUMBER shows NULL, 0 and NULL. A CLOB or LONG has a character set name but
// still a CHAR_LENGTH of 0. DEFAULT_LENGTH is NULL when the column has no default, because
// length(NULL) is NULL.
const std::vector<ViewColumn> kTabColumns = {
    {"OWNER", "VARCHAR2(30)", "o.owner"},
    {"TABLE_NAME", "VARCHAR2(30)", "o.object_name"},
    {"COLUMN_NAME", "VARCHAR2(30)", "c.column_name"},
    {"DATA_TYPE", "VARCHAR2(106)", "c.data_type"},
    {"DATA_TYPE_MOD", "VARCHAR2(3)", "NULL"},
    {"DATA_TYPE_OWNER", "VARCHAR2(30)", "NULL"},
    {"DATA_LENGTH", "NUMBER", "c.data_length"},
    {"DATA_PRECISION", "NUMBER", "c.data_precision"},
    {"DATA_SCALE", "NUMBER", "c.data_scale"},
    {"NULLABLE", "VARCHAR2(1)", "c.nullable"},
    {"COLUMN_ID", "NUMBER", "c.column_id"},
    {"DEFAULT_LENGTH", "NUMBER", "length(c.data_default)"},
    {"DATA_DEFAULT", "LONG", "c.data_default"},
    {"NUM_DISTINCT", "NUMBER", "NULL"},
    {"LOW_VALUE", "RAW(32)", "NULL"},
    {"HIGH_VALUE", "RAW(32)", "NULL"},
    {"DENSITY", "NUMBER", "NULL"},
    {"NUM_NULLS", "NUMBER", "NULL"},
    {"NUM_BUCKETS", "NUMBER", "NULL"},
    {"LAST_ANALYZED", "DATE", "c.last_analyzed"},
    {"SAMPLE_SIZE", "NUMBER", "NULL"},
    {"CHARACTER_SET_NAME", "VARCHAR2(44)",
     "CASE WHEN c.data_type IN ('VARCHAR2','CHAR','CLOB','LONG') THEN 'CHAR_CS' END"},
    {"CHAR_COL_DECL_LENGTH", "NUMBER", "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN c.data_length END"},
    {"GLOBAL_STATS", "VARCHAR2(3)", "'NO'"},
    {"USER_STATS", "VARCHAR2(3)", "'NO'"},
    {"AVG_COL_LEN", "NUMBER", "NULL"},
    {"CHAR_LENGTH", "NUMBER", "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN c.data_length ELSE 0 END"},
    {"CHAR_USED", "VARCHAR2(1)", "CASE WHEN c.data_type IN ('VARCHAR2','CHAR') THEN 'C' END"},
};
// Gives one row per column. The inner join leaves out an object without rows in zdb_columns, and
// the type filter keeps the view to tables and views.
const char* const kTabColumnsFrom =
    "zdb_objects o JOIN zdb_columns c ON c.object_id = o.object_id WHERE o.object_type IN ('TABLE', 'VIEW')";

// The st columns are what ANALYZE stored in zdb_table_stats. The storage settings, from PCT_FREE
// to FREELIST_GROUPS, are the same literals for every table and do not reflect the table's own
// DDL; only the tablespace is looked up, with USERS where none is stored.
const std::vector<ViewColumn> kTables = {
    {"OWNER", "VARCHAR2(30)", "o.owner"},
    {"TABLE_NAME", "VARCHAR2(30)", "o.object_name"},
    {"TABLESPACE_NAME", "VARCHAR2(30)", "coalesce(o.tablespace_name, 'USERS')"},
    {"CLUSTER_NAME", "VARCHAR2(30)", "NULL"},
    {"IOT_NAME", "VARCHAR2(30)", "NULL"},
    {"PCT_FREE", "NUMBER", "10"},
    {"PCT_USED", "NUMBER", "40"},
    {"INI_TRANS", "NUMBER", "1"},
    {"MAX_TRANS", "NUMBER", "255"},
    {"INITIAL_EXTENT", "NUMBER", "65536"},
    {"NEXT_EXTENT", "NUMBER", "1048576"},
    {"MIN_EXTENTS", "NUMBER", "1"},
    {"MAX_EXTENTS", "NUMBER", "2147483645"},
    {"PCT_INCREASE", "NUMBER", "NULL"},
    {"FREELISTS", "NUMBER", "1"},
    {"FREELIST_GROUPS", "NUMBER", "1"},
    {"LOGGING", "VARCHAR2(3)", "'YES'"},
    {"BACKED_UP", "VARCHAR2(1)", "'N'"},
    {"NUM_ROWS", "NUMBER", "st.num_rows"},
    {"BLOCKS", "NUMBER", "st.blocks"},
    {"EMPTY_BLOCKS", "NUMBER", "st.empty_blocks"},
    {"AVG_SPACE", "NUMBER", "st.avg_space"},
    {"CHAIN_CNT", "NUMBER", "st.chain_cnt"},
    {"AVG_ROW_LEN", "NUMBER", "st.avg_row_len"},
    {"DEGREE", "VARCHAR2(10)", "'1'"},
    {"INSTANCES", "VARCHAR2(10)", "'1'"},
    {"CACHE", "VARCHAR2(5)", "'N'"},
    {"TABLE_LOCK", "VARCHAR2(8)", "'ENABLED'"},
    {"SAMPLE_SIZE", "NUMBER", "st.sample_size"},
    {"LAST_ANALYZED", "DATE", "st.last_analyzed"},
    {"PARTITIONED", "VARCHAR2(3)", "'NO'"},
    {"TEMPORARY", "VARCHAR2(1)", "'N'"},
};
// The LEFT JOIN keeps a table that was never analyzed, with NULL statistics; an inner join would
// hide it from DBA_TABLES. object_id is the primary key of zdb_table_stats, so the join cannot
// list a table twice.
const char* const kTablesFrom =
    "zdb_objects o LEFT JOIN zdb_table_stats st ON st.object_id = o.object_id WHERE o.object_type = 'TABLE'";

// The owner of the index comes from o and the owner of its table from i, as the two may differ.
// STATUS is a literal, so an index shows as VALID whatever zdb_objects holds.
const std::vector<ViewColumn> kIndexes = {
    {"OWNER", "VARCHAR2(30)", "o.owner"},
    {"INDEX_NAME", "VARCHAR2(30)", "o.object_name"},
    {"INDEX_TYPE", "VARCHAR2(27)", "'NORMAL'"},
    {"TABLE_OWNER", "VARCHAR2(30)", "i.table_owner"},
    {"TABLE_NAME", "VARCHAR2(30)", "i.table_name"},
    {"TABLE_TYPE", "VARCHAR2(11)", "'TABLE'"},
    {"UNIQUENESS", "VARCHAR2(9)", "i.uniqueness"},
    {"TABLESPACE_NAME", "VARCHAR2(30)", "coalesce(o.tablespace_name, 'USERS')"},
    {"STATUS", "VARCHAR2(8)", "'VALID'"},
};
// No filter on object_type is needed: only objects with a row in zdb_indexes pass the join.
const char* const kIndexesFrom = "zdb_objects o JOIN zdb_indexes i ON i.object_id = o.object_id";

// In this list c stands for zdb_ind_columns, not zdb_columns as in kTabColumns, so it works only
// with kIndColumnsFrom. COLUMN_LENGTH and DESCEND are the same for every column, whatever its
// type.
const std::vector<ViewColumn> kIndColumns = {
    {"INDEX_OWNER", "VARCHAR2(30)", "o.owner"},
    {"INDEX_NAME", "VARCHAR2(30)", "o.object_name"},
    {"TABLE_OWNER", "VARCHAR2(30)", "i.table_owner"},
    {"TABLE_NAME", "VARCHAR2(30)", "i.table_name"},
    {"COLUMN_NAME", "VARCHAR2(4000)", "c.column_name"},
    {"COLUMN_POSITION", "NUMBER", "c.column_position"},
    {"COLUMN_LENGTH", "NUMBER", "22"},
    {"DESCEND", "VARCHAR2(4)", "'ASC'"},
};
// One row per indexed column: an index on two columns gives two rows. Nothing here orders them, so
// a reader that needs the key order has to sort by COLUMN_POSITION.
const char* const kIndColumnsFrom = "zdb_objects o JOIN zdb_indexes i ON i.object_id = o.object_id JOIN "
                                    "zdb_ind_columns c ON c.index_object_id = o.object_id";

} // namespace

// Copies the shared lists above, which are filled while this file's statics are initialized; a
// call from another file's static initializer could come before that and find them empty. The
// number after each name is the view's since. Raise it whenever the columns or the FROM text
// change, or instances made earlier keep their old definition. DBA_TABLES has 17, the same as the
// views in views_admin.cpp, where its zdb_table_stats is created.
std::vector<SystemView> dictionaryViews() {
    // Some expressions derive their value. LAST_NUMBER in DBA_SEQUENCES is one step past the
    // stored number: 20 with an increment of 5 shows 25. BLOCK_ID in DBA_ROLLBACK_SEGS is computed
    // from the id, so segment 3 shows 26. PASSWORD in DBA_USERS is NULL for every user.
    // DBA_TRIGGERS takes the source by LEFT JOIN, so a trigger without stored text stays listed
    // with a NULL body. V$ROLLNAME is a dictionary view despite its name: the online segments are
    // all in zdb_rollback_segs, and no session state is needed.
    return {
        dictionary("ALL_USERS", 1,
                   {
                       {"USERNAME", "VARCHAR2(30)", "username"},
                       {"USER_ID", "NUMBER", "user_id"},
                       {"CREATED", "DATE", "created"},
                   },
                   "zdb_users"),
        dictionary("DBA_USERS", 1,
                   {
                       {"USERNAME", "VARCHAR2(30)", "username"},
                       {"USER_ID", "NUMBER", "user_id"},
                       {"PASSWORD", "VARCHAR2(30)", "NULL"},
                       {"ACCOUNT_STATUS", "VARCHAR2(32)", "account_status"},
                       {"LOCK_DATE", "DATE", "lock_date"},
                       {"EXPIRY_DATE", "DATE", "NULL"},
                       {"DEFAULT_TABLESPACE", "VARCHAR2(30)", "coalesce(default_tablespace, 'USERS')"},
                       {"TEMPORARY_TABLESPACE", "VARCHAR2(30)", "coalesce(temporary_tablespace, 'TEMP')"},
                       {"CREATED", "DATE", "created"},
                       {"PROFILE", "VARCHAR2(30)", "'DEFAULT'"},
                   },
                   "zdb_users"),
        dictionary("DBA_OBJECTS", 1, kObjects, kObjectsFrom),
        dictionary("DBA_TAB_COLUMNS", 1, kTabColumns, kTabColumnsFrom),
        dictionary("DBA_TABLES", 17, kTables, kTablesFrom),
        dictionary("DBA_TRIGGERS", 1,
                   {
                       {"OWNER", "VARCHAR2(30)", "o.owner"},
                       {"TRIGGER_NAME", "VARCHAR2(30)", "o.object_name"},
                       {"TRIGGER_TYPE", "VARCHAR2(16)", "t.trigger_type"},
                       {"TRIGGERING_EVENT", "VARCHAR2(227)", "t.triggering_event"},
                       {"TABLE_OWNER", "VARCHAR2(30)", "t.table_owner"},
                       {"BASE_OBJECT_TYPE", "VARCHAR2(16)", "'TABLE'"},
                       {"TABLE_NAME", "VARCHAR2(30)", "t.table_name"},
                       {"COLUMN_NAME", "VARCHAR2(4000)", "NULL"},
                       {"REFERENCING_NAMES", "VARCHAR2(128)", "'REFERENCING NEW AS NEW OLD AS OLD'"},
                       {"WHEN_CLAUSE", "VARCHAR2(4000)", "NULL"},
                       {"STATUS", "VARCHAR2(8)", "t.status"},
                       {"DESCRIPTION", "VARCHAR2(4000)", "o.object_name"},
                       {"ACTION_TYPE", "VARCHAR2(11)", "'PL/SQL'"},
                       {"TRIGGER_BODY", "LONG", "s.text"},
                   },
                   "zdb_objects o JOIN zdb_triggers t ON t.object_id = o.object_id LEFT JOIN zdb_source s ON "
                   "s.object_id = o.object_id"),
        dictionary("DBA_SEQUENCES", 1,
                   {
                       {"SEQUENCE_OWNER", "VARCHAR2(30)", "o.owner"},
                       {"SEQUENCE_NAME", "VARCHAR2(30)", "o.object_name"},
                       {"MIN_VALUE", "NUMBER", "q.min_value"},
                       {"MAX_VALUE", "NUMBER", "q.max_value"},
                       {"INCREMENT_BY", "NUMBER", "q.increment_by"},
                       {"CYCLE_FLAG", "VARCHAR2(1)", "q.cycle_flag"},
                       {"ORDER_FLAG", "VARCHAR2(1)", "'N'"},
                       {"CACHE_SIZE", "NUMBER", "0"},
                       {"LAST_NUMBER", "NUMBER", "q.last_number + q.increment_by"},
                   },
                   "zdb_objects o JOIN zdb_sequences q ON q.object_id = o.object_id"),
        dictionary("DBA_CONSTRAINTS", 1,
                   {
                       {"OWNER", "VARCHAR2(30)", "k.owner"},
                       {"CONSTRAINT_NAME", "VARCHAR2(30)", "k.constraint_name"},
                       {"CONSTRAINT_TYPE", "VARCHAR2(1)", "k.constraint_type"},
                       {"TABLE_NAME", "VARCHAR2(30)", "o.object_name"},
                       {"SEARCH_CONDITION", "LONG", "k.search_condition"},
                       {"R_OWNER", "VARCHAR2(30)", "k.r_owner"},
                       {"R_CONSTRAINT_NAME", "VARCHAR2(30)", "k.r_constraint_name"},
                       {"DELETE_RULE", "VARCHAR2(9)", "k.delete_rule"},
                       {"STATUS", "VARCHAR2(8)", "k.status"},
                   },
                   "zdb_constraints k JOIN zdb_objects o ON o.object_id = k.table_object_id"),
        dictionary("DBA_CONS_COLUMNS", 1,
                   {
                       {"OWNER", "VARCHAR2(30)", "c.owner"},
                       {"CONSTRAINT_NAME", "VARCHAR2(30)", "c.constraint_name"},
                       {"TABLE_NAME", "VARCHAR2(30)", "o.object_name"},
                       {"COLUMN_NAME", "VARCHAR2(4000)", "c.column_name"},
                       {"POSITION", "NUMBER", "c.position"},
                   },
                   "zdb_cons_columns c JOIN zdb_objects o ON o.object_id = c.table_object_id"),
        dictionary("DBA_INDEXES", 1, kIndexes, kIndexesFrom),
        dictionary("DBA_IND_COLUMNS", 1, kIndColumns, kIndColumnsFrom),
        dictionary("DBA_ROLES", 1,
                   {
                       {"ROLE", "VARCHAR2(30)", "role"},
                       {"PASSWORD_REQUIRED", "VARCHAR2(8)", "password_required"},
                   },
                   "zdb_roles"),
        dictionary("DBA_ROLE_PRIVS", 1,
                   {
                       {"GRANTEE", "VARCHAR2(30)", "grantee"},
                       {"GRANTED_ROLE", "VARCHAR2(30)", "granted_role"},
                       {"ADMIN_OPTION", "VARCHAR2(3)", "admin_option"},
                       {"DEFAULT_ROLE", "VARCHAR2(3)", "default_role"},
                   },
                   "zdb_role_privs"),
        dictionary("DBA_SYS_PRIVS", 1,
                   {
                       {"GRANTEE", "VARCHAR2(30)", "grantee"},
                       {"PRIVILEGE", "VARCHAR2(40)", "privilege"},
                       {"ADMIN_OPTION", "VARCHAR2(3)", "admin_option"},
                   },
                   "zdb_sys_privs"),
        dictionary("DBA_TAB_PRIVS", 1,
                   {
                       {"GRANTEE", "VARCHAR2(30)", "grantee"},
                       {"OWNER", "VARCHAR2(30)", "owner"},
                       {"TABLE_NAME", "VARCHAR2(30)", "table_name"},
                       {"GRANTOR", "VARCHAR2(30)", "grantor"},
                       {"PRIVILEGE", "VARCHAR2(40)", "privilege"},
                       {"GRANTABLE", "VARCHAR2(3)", "grantable"},
                   },
                   "zdb_tab_privs"),
        dictionary("DBA_ROLLBACK_SEGS", 2,
                   {
                       {"SEGMENT_NAME", "VARCHAR2(30)", "segment_name"},
                       {"OWNER", "VARCHAR2(6)", "owner"},
                       {"TABLESPACE_NAME", "VARCHAR2(30)", "tablespace_name"},
                       {"SEGMENT_ID", "NUMBER", "segment_id"},
                       {"FILE_ID", "NUMBER", "1"},
                       {"BLOCK_ID", "NUMBER", "segment_id * 8 + 2"},
                       {"INITIAL_EXTENT", "NUMBER", "initial_extent"},
                       {"NEXT_EXTENT", "NUMBER", "next_extent"},
                       {"MIN_EXTENTS", "NUMBER", "min_extents"},
                       {"MAX_EXTENTS", "NUMBER", "max_extents"},
                       {"PCT_INCREASE", "NUMBER", "pct_increase"},
                       {"STATUS", "VARCHAR2(16)", "status"},
                       {"INSTANCE_NUM", "VARCHAR2(40)", "NULL"},
                       {"RELATIVE_FNO", "NUMBER", "1"},
                   },
                   "zdb_rollback_segs"),
        dictionary("V$ROLLNAME", 2,
                   {
                       {"USN", "NUMBER", "segment_id"},
                       {"NAME", "VARCHAR2(30)", "segment_name"},
                   },
                   "zdb_rollback_segs WHERE status = 'ONLINE'"),
    };
}

} // namespace zu::db::embedded
