/*
 * Reads the dictionary tables of a SQLite database into one linked picture in memory and answers
 * questions about users, objects, roles and system privileges from it. load() needs its order: the
 * object rows come before the segment files, columns, index columns and constraints, which are
 * attached to them by object id. The lookups use hash tables whose pointers lead into m_objects,
 * the owner of the objects, so a result lives no longer than the catalog. Questions about
 * privileges held through roles go through holders(), which flattens the role graph. The quoting
 * helpers at the end prepare names and texts for SQLite statements.
 */
#include "db/embedded/catalog.h"

#include "db/embedded/sqlite.h"

namespace zu::db::embedded {

// Kinds without a case here, such as Char or Raw, keep length 0. Precision and scale stay at -1,
// so of(DataType::Number) is a NUMBER of length 22 with no declared limits.
SqlType SqlType::of(DataType t) {
    SqlType s;
    s.type = t;
    s.name = dataTypeName(t);
    switch (t) {
    case DataType::Number:
        s.length = 22;
        break;
    case DataType::Date:
        s.length = 7;
        break;
    case DataType::Varchar2:
        s.length = 4000;
        break;
    case DataType::Clob:
    case DataType::Blob:
        s.length = 4000;
        break;
    case DataType::Rowid:
        s.length = 18;
        break;
    default:
        break;
    }
    return s;
}

// Takes kind and name from of() and then replaces the 4000 set there: varchar(30) has length 30.
SqlType SqlType::varchar(int length) {
    SqlType s = of(DataType::Varchar2);
    s.length = length;
    return s;
}

// number(10, 2) keeps the length 22 from of() and adds precision 10 and scale 2; without arguments
// both stay -1, which stands for NULL.
SqlType SqlType::number(int precision, int scale) {
    SqlType s = of(DataType::Number);
    s.precision = precision;
    s.scale = scale;
    return s;
}

// Folds many dictionary names into fewer kinds, while the name field keeps the exact word: a FLOAT
// is handled as Number but still reports itself as FLOAT.
SqlType sqlTypeFromDictionary(const QString& name, int length, int precision, int scale) {
    SqlType s;
    s.name = name;
    s.length = length;
    s.precision = precision;
    s.scale = scale;
    // TIMESTAMP is matched as a prefix, so that TIMESTAMP(6) counts as Date too; the other names
    // must match exactly. An unlisted name ends up as Varchar2, so the result is never Unknown.
    if (name == u"NUMBER" || name == u"FLOAT")
        s.type = DataType::Number;
    else if (name == u"VARCHAR2" || name == u"NVARCHAR2")
        s.type = DataType::Varchar2;
    else if (name == u"CHAR" || name == u"NCHAR")
        s.type = DataType::Char;
    else if (name == u"DATE" || name.startsWith(u"TIMESTAMP"))
        s.type = DataType::Date;
    else if (name == u"CLOB" || name == u"NCLOB")
        s.type = DataType::Clob;
    else if (name == u"BLOB")
        s.type = DataType::Blob;
    else if (name == u"LONG")
        s.type = DataType::Long;
    else if (name == u"RAW" || name == u"LONG RAW")
        s.type = DataType::Raw;
    else if (name == u"ROWID")
        s.type = DataType::Rowid;
    else
        s.type = DataType::Varchar2;
    return s;
}

// The comparison is exact, including case. The index is the position in the columns vector, which
// load() fills in column_id order; -1 means there is no such column.
int ObjectInfo::columnIndex(const QString& column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column) return static_cast<int>(i);
    return -1;
}

namespace {

// The unit separator keeps the two parts apart even when a name contains a dot: with a dot, A.B +
// C and A + B.C would give the same key. The object grants stored under this key are looked up
// with objectKey() in catalog_rights.cpp, so both must build it alike.
QString key(const QString& owner, const QString& name) {
    return owner + u'\x1f' + name;
}

} // namespace

std::shared_ptr<const Catalog> Catalog::load(sqlite3* db) {
    auto c = std::make_shared<Catalog>();
    {
        // Without a catalog_version row the version stays 0.
        Stmt s(db, "SELECT value FROM zdb_meta WHERE key='catalog_version'");
        if (s.step()) c->m_version = s.int64(0);
    }
    {
        Stmt s(db, "SELECT user_id, username, salt, hash, sysdba, account_status FROM zdb_users");
        while (s.step()) {
            UserInfo u;
            u.id = s.int64(0);
            u.name = s.text(1);
            u.salt = s.text(2);
            u.hash = s.text(3);
            u.sysdba = s.int64(4) != 0;
            // The status is searched for both words separately, so a text like "EXPIRED & LOCKED"
            // sets both flags.
            u.locked = s.text(5).contains(QLatin1String("LOCKED"));
            u.expired = s.text(5).contains(QLatin1String("EXPIRED"));
            c->m_users.insert(u.name, u);
        }
    }
    {
        // The role is stored as key and value alike; isRole() only asks whether the key exists.
        Stmt s(db, "SELECT role FROM zdb_roles");
        while (s.step())
            c->m_roles.insert(s.text(0), s.text(0));
    }
    {
        Stmt s(db, "SELECT grantee, granted_role, admin_option FROM zdb_role_privs");
        while (s.step()) {
            // A grantee can hold several roles, hence a multi-hash. Roles granted with the admin
            // option are also noted in m_adminGrants, which they share with the system privileges
            // read next.
            c->m_roleGrants.insert(s.text(0), s.text(1));
            if (s.text(2) == u"YES") c->m_adminGrants.insert(s.text(0) + u'\n' + s.text(1));
        }
    }
    {
        Stmt s(db, "SELECT grantee, privilege, admin_option FROM zdb_sys_privs");
        while (s.step()) {
            // SELECT ANY DICTIONARY is kept in a set of its own as well, so that
            // maySelectSystemView() can test a holder with one lookup.
            if (s.text(1) == u"SELECT ANY DICTIONARY") c->m_dictionaryReaders.insert(s.text(0));
            c->m_sysPrivs.insert(s.text(0), s.text(1));
            if (s.text(2) == u"YES") c->m_adminGrants.insert(s.text(0) + u'\n' + s.text(1));
        }
    }
    {
        Stmt s(db, "SELECT grantee, owner, table_name, privilege, grantable FROM zdb_tab_privs");
        while (s.step()) {
            const QString grantee = s.text(0), owner = s.text(1), name = s.text(2), privilege = s.text(3);
            // SELECT on an object of SYS is recorded twice: here by grantee and view name for
            // maySelectSystemView(), and below with the ordinary object grants.
            if (owner == u"SYS" && privilege == u"SELECT")
                c->m_systemViewGrants.insert(grantee + u'.' + name);
            // The table has one row per privilege, so the bits are gathered with OR. Rows for
            // SELECT (1) and UPDATE (4), the latter grantable, end as privileges 5 and grantable
            // 4. A privilege name that is not known has bit 0 and adds nothing.
            Grants& g = c->m_objectGrants[grantee][key(owner, name)];
            const quint16 bit = objectPrivilegeBit(privilege);
            g.privileges |= bit;
            if (s.text(4) == u"YES") g.grantable |= bit;
        }
    }
    {
        // The outer joins keep objects that are no synonym, trigger or index; with inner joins,
        // tables and views would drop out of the catalog.
        Stmt s(db, "SELECT o.object_id, o.owner, o.object_name, o.object_type, y.table_owner, y.table_name, "
                   "t.table_owner, t.table_name, t.status, i.table_owner, i.table_name, i.uniqueness "
                   "FROM zdb_objects o LEFT JOIN zdb_synonyms y ON y.object_id = o.object_id "
                   "LEFT JOIN zdb_triggers t ON t.object_id = o.object_id "
                   "LEFT JOIN zdb_indexes i ON i.object_id = o.object_id");
        while (s.step()) {
            auto o = std::make_unique<ObjectInfo>();
            o->id = s.int64(0);
            o->owner = s.text(1);
            o->name = s.text(2);
            o->type = s.text(3);
            o->targetOwner = s.text(4);
            o->targetName = s.text(5);
            // Triggers and indexes share the table fields but come from different joins, so the
            // type decides which result columns are read.
            if (o->type == u"TRIGGER") {
                o->tableOwner = s.text(6);
                o->tableName = s.text(7);
                o->status = s.text(8);
            } else if (o->type == u"INDEX") {
                o->tableOwner = s.text(9);
                o->tableName = s.text(10);
                o->unique = s.text(11) == u"UNIQUE";
            }
            // The raw pointer stays good after the move below: moving a unique_ptr, or growing the
            // vector, does not move the object it points to.
            c->m_byId.insert(o->id, o.get());
            const QString k = key(o->owner, o->name);
            // Package bodies, triggers and indexes have hash tables of their own because their
            // names may repeat one in the shared namespace. A body has the same owner and name as
            // its package, and in one hash the later insert would replace the earlier.
            if (o->type == u"TRIGGER")
                c->m_triggers.insert(k, o.get());
            else if (o->type == u"INDEX")
                c->m_indexes.insert(k, o.get());
            else if (o->type == u"PACKAGE BODY")
                c->m_bodies.insert(k, o.get());
            else
                c->m_main.insert(k, o.get());
            c->m_objects.push_back(std::move(o));
        }
    }
    {
        // m_byId holds pointers to const, so a second hash with writable pointers serves this
        // step. Objects without a row keep file id 0.
        QHash<qint64, ObjectInfo*> byId;
        for (const auto& o : c->m_objects)
            byId.insert(o->id, o.get());
        Stmt s(db, "SELECT object_id, file_id FROM zdb_segment_files");
        while (s.step())
            if (ObjectInfo* o = byId.value(s.int64(0))) o->fileId = static_cast<int>(s.int64(1));
    }
    {
        // The order by column_id matters: columns are appended as they arrive, and columnIndex()
        // returns that position.
        Stmt s(db, "SELECT object_id, column_name, data_type, data_length, data_precision, data_scale, "
                   "nullable, data_default FROM zdb_columns ORDER BY object_id, column_id");
        while (s.step()) {
            auto it = c->m_byId.find(s.int64(0));
            // A row whose object id was not loaded is skipped.
            if (it == c->m_byId.end()) continue;
            ColumnInfo col;
            col.name = s.text(1);
            // NULL must become -1 and not 0, because a scale of 0 is a real value: NUMBER(10,0)
            // has scale 0, a plain NUMBER has none.
            col.type = sqlTypeFromDictionary(s.text(2), static_cast<int>(s.int64(3)),
                                             s.isNull(4) ? -1 : static_cast<int>(s.int64(4)),
                                             s.isNull(5) ? -1 : static_cast<int>(s.int64(5)));
            col.nullable = s.text(6) != u"N";
            col.defaultText = s.text(7);
            // Casting const away is allowed because load() created the objects as non-const, and
            // the catalog has not been handed out yet.
            const_cast<ObjectInfo*>(*it)->columns.push_back(col);
        }
    }
    {
        // Ordered by position, since constraintFor() compares the column list including its order.
        Stmt s(db, "SELECT index_object_id, column_name FROM zdb_ind_columns ORDER BY index_object_id, "
                   "column_position");
        while (s.step()) {
            auto it = c->m_byId.find(s.int64(0));
            if (it != c->m_byId.end()) const_cast<ObjectInfo*>(*it)->indexColumns << s.text(1);
        }
    }
    {
        // The inner SELECT sorts the columns by position before group_concat joins them, so a key
        // on A and B arrives as "A,B" and is split into a list again below.
        Stmt s(db, "SELECT k.table_object_id, k.owner, k.constraint_name, k.constraint_type, k.r_owner, "
                   "k.r_constraint_name, k.delete_rule, k.search_condition, "
                   "(SELECT group_concat(column_name, ',') FROM (SELECT column_name FROM zdb_cons_columns c "
                   "WHERE c.owner = k.owner AND c.constraint_name = k.constraint_name ORDER BY position)) "
                   "FROM zdb_constraints k");
        while (s.step()) {
            auto it = c->m_byId.find(s.int64(0));
            if (it == c->m_byId.end()) continue;
            ConstraintInfo k;
            k.owner = s.text(1);
            k.name = s.text(2);
            const QString type = s.text(3);
            // A constraint without a type counts as a check constraint. Otherwise the first
            // character is enough.
            k.type = type.isEmpty() ? 'C' : type.front().toLatin1();
            k.refOwner = s.text(4);
            k.refConstraint = s.text(5);
            k.deleteRule = s.text(6);
            k.searchCondition = s.text(7);
            k.columns = s.text(8).split(u',', Qt::SkipEmptyParts);
            const_cast<ObjectInfo*>(*it)->constraints.push_back(k);
        }
    }
    return c;
}

// The pointer leads into m_users and stays valid while the catalog lives; an unknown name gives
// nullptr.
const UserInfo* Catalog::user(const QString& name) const {
    auto it = m_users.find(name);
    return it == m_users.end() ? nullptr : &*it;
}

// For a name that is missing, value() returns a default-constructed pointer, which is nullptr.
// Triggers, indexes and package bodies are not found this way.
const ObjectInfo* Catalog::object(const QString& owner, const QString& name) const {
    return m_main.value(key(owner, name));
}

// Types with their own hash are looked up there. The others share one namespace, so the type found
// must match as well: asking for a TABLE by the name of a view gives nullptr.
const ObjectInfo* Catalog::object(const QString& owner, const QString& name, const QString& type) const {
    if (type == u"PACKAGE BODY") return m_bodies.value(key(owner, name));
    if (type == u"TRIGGER") return trigger(owner, name);
    if (type == u"INDEX") return index(owner, name);
    const ObjectInfo* o = object(owner, name);
    return o && o->type == type ? o : nullptr;
}

const ObjectInfo* Catalog::trigger(const QString& owner, const QString& name) const {
    return m_triggers.value(key(owner, name));
}

const ObjectInfo* Catalog::index(const QString& owner, const QString& name) const {
    return m_indexes.value(key(owner, name));
}

const ObjectInfo* Catalog::byId(qint64 id) const {
    return m_byId.value(id);
}

// Takes at most eight steps, so synonyms that point at each other cannot loop forever. If the
// object is still a synonym after that, the result is nullptr, as for a missing target; an object
// that is no synonym comes back unchanged.
const ObjectInfo* Catalog::resolveSynonym(const ObjectInfo* o) const {
    for (int i = 0; o && o->type == u"SYNONYM" && i < 8; ++i)
        o = object(o->targetOwner, o->targetName);
    return o && o->type == u"SYNONYM" ? nullptr : o;
}

// Primary and unique constraints are tried first, then unique indexes, and the columns must match
// in order: (A, B) does not match (B, A). If nothing fits, a name is made up from the table's id,
// such as ZULA.SYS_C00123 for id 123, so the caller always has a text to show.
QString Catalog::constraintFor(const ObjectInfo& table, const QStringList& columns) const {
    for (const ConstraintInfo& k : table.constraints)
        if ((k.type == 'P' || k.type == 'U') && k.columns == columns) return k.owner + u'.' + k.name;
    for (const ObjectInfo* o : m_indexes) {
        if (o->unique && o->tableOwner == table.owner && o->tableName == table.name &&
            o->indexColumns == columns)
            return o->owner + u'.' + o->name;
    }
    return table.owner + u'.' + QStringLiteral("SYS_C00") + QString::number(table.id);
}

// Walks all triggers, enabled or not; the order follows the hash and means nothing.
std::vector<const ObjectInfo*> Catalog::triggersOf(const ObjectInfo& table) const {
    std::vector<const ObjectInfo*> out;
    for (const ObjectInfo* t : m_triggers)
        if (t->tableOwner == table.owner && t->tableName == table.name) out.push_back(t);
    return out;
}

// Goes through m_objects rather than the hashes, so indexes, triggers and package bodies are
// included, in the order they were loaded.
std::vector<const ObjectInfo*> Catalog::objectsOf(const QString& owner) const {
    std::vector<const ObjectInfo*> out;
    for (const auto& o : m_objects)
        if (o->owner == owner) out.push_back(o.get());
    return out;
}

// Works through a list of names whose roles are still to be read. If a user has role A and A has
// role B, A is queued first and B when A is taken out.
QSet<QString> Catalog::holders(const QString& user) const {
    QSet<QString> holders{user, QStringLiteral("PUBLIC")};
    QStringList todo{user, QStringLiteral("PUBLIC")};
    while (!todo.isEmpty()) {
        const QString g = todo.takeLast();
        for (auto it = m_roleGrants.constFind(g); it != m_roleGrants.cend() && it.key() == g; ++it)
            if (!holders.contains(*it)) {
                // A role is queued only on its first appearance, so roles reached twice or granted
                // in a circle do not keep the loop going.
                holders.insert(*it);
                todo << *it;
            }
    }
    return holders;
}

// Equal keys lie next to each other in a multi-hash, so the inner loop starts at the first entry
// for a holder and stops when the key changes.
bool Catalog::hasSystemPrivilege(const QString& user, const QString& privilege) const {
    if (user == u"SYS") return true;
    for (const QString& h : holders(user))
        for (auto it = m_sysPrivs.constFind(h); it != m_sysPrivs.cend() && it.key() == h; ++it)
            if (*it == privilege) return true;
    return false;
}

// A direct grant is tested before the role check, because it counts for roles and privileges
// alike.
bool Catalog::hasAdminOption(const QString& user, const QString& privilegeOrRole) const {
    if (user == u"SYS") return true;
    if (m_adminGrants.contains(user + u'\n' + privilegeOrRole)) return true;
    // A role's admin option is the user's own; a privilege's also comes through a role.
    if (isRole(privilegeOrRole)) return false;
    for (const QString& h : holders(user))
        if (m_adminGrants.contains(h + u'\n' + privilegeOrRole)) return true;
    return false;
}

// The DBA role and SELECT_CATALOG_ROLE are looked for among all holders, so they also count when
// reached through other roles or granted to PUBLIC.
bool Catalog::maySelectSystemView(const QString& user, const QString& view) const {
    if (user == u"SYS" || user == u"SYSTEM") return true;
    const QSet<QString> holders = this->holders(user);
    if (holders.contains(QStringLiteral("DBA")) || holders.contains(QStringLiteral("SELECT_CATALOG_ROLE")))
        return true;
    for (const QString& h : holders)
        if (m_dictionaryReaders.contains(h) || m_systemViewGrants.contains(h + u'.' + view)) return true;
    return false;
}

// Doubling the inner quotes keeps the name one identifier: A"B becomes "A""B".
QString quoteName(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    q.replace(QChar(0), QChar(0xFFFD)); // SQLite names cannot hold NUL (only result labels can get one)
    return u'"' + q + u'"';
}

// Quotes are doubled before NUL characters are replaced, since the replacement brings in quotes of
// its own that must stay single. For a, NUL, b the result is ('a' || char(0) || 'b'); the
// parentheses keep it one operand inside a larger expression.
QString quoteLiteral(const QString& text) {
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    // SQLite's tokenizer stops at a NUL character: such characters are joined in with char(0).
    if (q.contains(QChar(0)))
        return QStringLiteral("('") + q.replace(QChar(0), QStringLiteral("' || char(0) || '")) +
               QStringLiteral("')");
    return u'\'' + q + u'\'';
}

} // namespace zu::db::embedded
