#include "db/embedded/views.h"

#include <QByteArray>
#include <deque>

// The ALL_ views as Oracle gives them: the rows of their DBA_ views that name an object the reading user
// sees (ora_visible), and the grants on objects that concern it.
namespace zu::db::embedded {

namespace {

// Texts the views' columns point at for as long as the program runs.
const char* kept(const QByteArray& text) {
    static std::deque<QByteArray> texts;
    texts.push_back(text);
    return texts.back().constData();
}

// An ALL_ view over its DBA_ view: the same columns, the rows of the objects the user sees. It follows the
// DBA_ view's columns, so a column added there arrives here too.
SystemView visibleRows(const std::vector<SystemView>& dictionary, const char* name, const char* dbaName,
                       const char* visible) {
    const SystemView* dba = nullptr;
    for (const SystemView& v : dictionary)
        if (qstrcmp(v.name, dbaName) == 0) dba = &v;
    Q_ASSERT(dba);
    std::vector<ViewColumn> columns;
    int since = 18;
    if (dba) {
        since = std::max(since, dba->since);
        for (const ViewColumn& c : dba->columns)
            columns.push_back({c.name, c.type, kept(QByteArray("\"") + c.name + '"')});
    }
    const char* from = kept(QByteArray("\"SYS.") + dbaName + "\" WHERE " + visible);
    return {name, since, std::move(columns), from, nullptr};
}

const char* const kTabPrivsWhere = "ora_holder(grantee) OR grantor = ora_user() OR owner = ora_user()";

} // namespace

std::vector<SystemView> privilegeViews() {
    const std::vector<SystemView> dictionary = dictionaryViews();
    return {
        visibleRows(dictionary, "ALL_OBJECTS", "DBA_OBJECTS", "ora_visible(OWNER, OBJECT_NAME, OBJECT_TYPE)"),
        visibleRows(dictionary, "ALL_TABLES", "DBA_TABLES", "ora_visible(OWNER, TABLE_NAME, 'TABLE')"),
        visibleRows(dictionary, "ALL_TAB_COLUMNS", "DBA_TAB_COLUMNS", "ora_visible(OWNER, TABLE_NAME, NULL)"),
        visibleRows(dictionary, "ALL_INDEXES", "DBA_INDEXES", "ora_visible(OWNER, INDEX_NAME, 'INDEX')"),
        visibleRows(dictionary, "ALL_IND_COLUMNS", "DBA_IND_COLUMNS",
                    "ora_visible(INDEX_OWNER, INDEX_NAME, 'INDEX')"),
        {"ALL_SYNONYMS",
         18,
         {{"OWNER", "VARCHAR2(30)", "o.owner"},
          {"SYNONYM_NAME", "VARCHAR2(30)", "o.object_name"},
          {"TABLE_OWNER", "VARCHAR2(30)", "y.table_owner"},
          {"TABLE_NAME", "VARCHAR2(30)", "y.table_name"},
          {"DB_LINK", "VARCHAR2(128)", "NULL"}},
         "zdb_objects o JOIN zdb_synonyms y ON y.object_id = o.object_id "
         "WHERE ora_visible(o.owner, o.object_name, 'SYNONYM')",
         nullptr},
        {"ALL_TAB_PRIVS",
         18,
         {{"GRANTOR", "VARCHAR2(30)", "grantor"},
          {"GRANTEE", "VARCHAR2(30)", "grantee"},
          {"TABLE_SCHEMA", "VARCHAR2(30)", "owner"},
          {"TABLE_NAME", "VARCHAR2(30)", "table_name"},
          {"PRIVILEGE", "VARCHAR2(40)", "privilege"},
          {"GRANTABLE", "VARCHAR2(3)", "grantable"},
          {"HIERARCHY", "VARCHAR2(3)", "'NO'"}},
         kept(QByteArray("zdb_tab_privs WHERE ") + kTabPrivsWhere),
         nullptr},
        {"USER_TAB_PRIVS",
         18,
         {{"GRANTEE", "VARCHAR2(30)", "grantee"},
          {"OWNER", "VARCHAR2(30)", "owner"},
          {"TABLE_NAME", "VARCHAR2(30)", "table_name"},
          {"GRANTOR", "VARCHAR2(30)", "grantor"},
          {"PRIVILEGE", "VARCHAR2(40)", "privilege"},
          {"GRANTABLE", "VARCHAR2(3)", "grantable"},
          {"HIERARCHY", "VARCHAR2(3)", "'NO'"}},
         "zdb_tab_privs WHERE grantee = ora_user() OR grantor = ora_user() OR owner = ora_user()",
         nullptr},
    };
}

} // namespace zu::db::embedded
