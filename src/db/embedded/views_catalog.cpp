/*
 * Builds the rows of DICTIONARY and DICT when a statement reads them. dictionaryRows walks
 * systemViews(), drops what the reading user may not select, sorts the names and pairs each with
 * the text commentOf finds for it. Both views share that one row function, so they show the same
 * rows to the same user.
 */
#include "db/embedded/session.h"
#include "db/embedded/views.h"

// DICT and DICTIONARY: the instance's own views, as many as the reading user may read, each with its
// comment. The list is the engine's, so a view that arrives later is listed without a row of its own here.
namespace zu::db::embedded {

namespace {

// One entry of kComments, keyed by the view's exact upper-case name.
struct Comment {
    const char* view;
    const char* text;
};

// Oracle's comments; a dynamic view is a "Synonym for V_$..." as there.
const Comment kComments[] = {
    {"DICT", "Synonym for DICTIONARY"},
    {"DICTIONARY", "Description of data dictionary tables and views"},
    {"ALL_INDEXES", "Descriptions of indexes on tables accessible to the user"},
    {"ALL_IND_COLUMNS", "COLUMNs comprising INDEXes on accessible TABLES"},
    {"ALL_OBJECTS", "Objects accessible to the user"},
    {"ALL_SYNONYMS", "All synonyms for base objects accessible to the user and session"},
    {"ALL_TABLES", "Description of relational tables accessible to the user"},
    {"ALL_TAB_COLUMNS", "Columns of user's tables, views and clusters"},
    {"ALL_TAB_PRIVS", "Grants on objects for which the user is the grantor, grantee, owner,\n or an enabled "
                      "role or PUBLIC is the grantee"},
    {"ALL_USERS", "Information about all users of the database"},
    {"DBA_CONSTRAINTS", "Constraint definitions on all tables"},
    {"DBA_CONS_COLUMNS", "Information about accessible columns in constraint definitions"},
    {"DBA_INDEXES", "Description for all indexes in the database"},
    {"DBA_IND_COLUMNS", "COLUMNs comprising INDEXes on all TABLEs and CLUSTERs"},
    {"DBA_OBJECTS", "All objects in the database"},
    {"DBA_OBJECT_SIZE", "Sizes, in bytes, of various pl/sql objects"},
    {"DBA_ROLES", "All Roles which exist in the database"},
    {"DBA_ROLE_PRIVS", "Roles granted to users and roles"},
    {"DBA_ROLLBACK_SEGS", "Description of rollback segments"},
    {"DBA_SEQUENCES", "Description of all SEQUENCEs in the database"},
    {"DBA_SYS_PRIVS", "System privileges granted to users and roles"},
    {"DBA_TABLES", "Description of all relational tables in the database"},
    {"DBA_TAB_COLUMNS", "Columns of user's tables, views and clusters"},
    {"DBA_TAB_PRIVS", "All grants on objects in the database"},
    {"DBA_TRIGGERS", "All triggers in the database"},
    {"DBA_USERS", "Information about all users of the database"},
    {"ROLE_SYS_PRIVS", "System privileges granted to roles"},
    {"SESSION_PRIVS", "Privileges which the user currently has set"},
    {"SESSION_ROLES", "Roles which the user currently has enabled."},
    {"USER_TAB_PRIVS", "Grants on objects for which the user is the owner, grantor or grantee"},
    {"SYSTEM_PRIVILEGE_MAP",
     "Description table for privilege type codes.  Maps privilege  type numbers to type names"},
};

// The table goes first, so an entry there would win over the text made up for a V$ or GV$ name.
QString commentOf(const QString& view) {
    for (const Comment& c : kComments)
        if (view == QLatin1String(c.view)) return QString::fromLatin1(c.text);
    // V$SESSION gives "Synonym for V_$SESSION". replace() changes the string in place, hence the
    // copy of view.
    if (view.startsWith(QLatin1String("V$")) || view.startsWith(QLatin1String("GV$")))
        return QStringLiteral("Synonym for ") + QString(view).replace(u'$', QStringLiteral("_$"));
    // A view with neither an entry nor a dynamic name is still listed, with an empty comment.
    return {};
}

void dictionaryRows(const LiveState& state, LiveRows& out) {
    const std::shared_ptr<const Catalog> catalog = state.session.catalog();
    const QString& user = state.session.user();
    QStringList names;
    for (const SystemView& v : systemViews()) {
        const QString name = QString::fromLatin1(v.name);
        // The catalog is asked only about views that isCatalogView restricts; the others are
        // listed for everyone.
        if (!isCatalogView(name) || catalog->maySelectSystemView(user, name)) names << name;
    }
    // Sorted by character code, so ALL_TABLES comes before ALL_TAB_COLUMNS ('L' is below '_').
    names.sort();
    // The cell names must match the columns in dictionaryList, or add() raises ORA-00600.
    for (const QString& name : names)
        out.add({{"TABLE_NAME", name}, {"COMMENTS", commentOf(name)}});
}

// The row function makes this a live view, which is why the columns have no SQL and there is no
// FROM text. Whoever changes the columns must raise the 11 too, so that existing instances get the
// new form.
SystemView dictionaryList(const char* name) {
    return {name,
            11,
            {{"TABLE_NAME", "VARCHAR2(30)", nullptr}, {"COMMENTS", "VARCHAR2(4000)", nullptr}},
            nullptr,
            dictionaryRows};
}

} // namespace

std::vector<SystemView> catalogViews() {
    return {dictionaryList("DICTIONARY"), dictionaryList("DICT")};
}

} // namespace zu::db::embedded
