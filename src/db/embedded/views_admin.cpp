#include "db/embedded/dictionary.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

// The analysis windows' views and the tables behind what ANALYZE and rollback-segment DDL keep.
namespace zu::db::embedded {

namespace {

constexpr int kSince = 17;

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    Stmt s(db, QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2'")
                   .arg(QLatin1String(table), QLatin1String(column)));
    return s.step();
}

} // namespace

void createAdminTables(sqlite3* db) {
    execSql(db, QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS zdb_table_stats(
    object_id INTEGER PRIMARY KEY, num_rows INTEGER, blocks INTEGER, empty_blocks INTEGER, avg_space INTEGER,
    chain_cnt INTEGER, avg_row_len INTEGER, sample_size INTEGER, last_analyzed TEXT);
)"));
    if (!hasColumn(db, "zdb_rollback_segs", "optimal"))
        execSql(db, QStringLiteral("ALTER TABLE zdb_rollback_segs ADD COLUMN optimal INTEGER"));
}

std::vector<SystemView> adminViews() {
    // Stored units' sizes: the source text's bytes as stored; nothing is compiled, so the parsed and code
    // sizes are 0, and a unit never has errors.
    return {
        {"DBA_OBJECT_SIZE",
         kSince,
         {
             {"OWNER", "VARCHAR2(30)", "o.owner"},
             {"NAME", "VARCHAR2(30)", "o.object_name"},
             {"TYPE", "VARCHAR2(12)", "o.object_type"},
             {"SOURCE_SIZE", "NUMBER", "coalesce(length(CAST(s.text AS BLOB)), 0)"},
             {"PARSED_SIZE", "NUMBER", "0"},
             {"CODE_SIZE", "NUMBER", "0"},
             {"ERROR_SIZE", "NUMBER", "0"},
         },
         "zdb_objects o LEFT JOIN zdb_source s ON s.object_id = o.object_id "
         "WHERE o.object_type NOT IN ('INDEX', 'DATABASE LINK')",
         nullptr},
    };
}

} // namespace zu::db::embedded
