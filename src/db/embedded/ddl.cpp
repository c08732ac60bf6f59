#include "db/embedded/instance.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/translator.h"
#include "db/error.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <sqlite3.h>

// DDL and DCL: they change the SQLite schema and the dictionary tables together, inside the transaction
// that EmbeddedSession::executeDdl opens and commits.
namespace zu::db::embedded {

using namespace ast;

namespace {

[[noreturn]] void fail(int code, const QString& text) {
    throw EOracleError::ora(code, text);
}

// A table as the dictionary describes it, to create it in SQLite.
struct TableDef {
    std::vector<ColumnInfo> columns;
    std::vector<ConstraintInfo> constraints;
};

QString sqliteType(const SqlType& t) {
    switch (t.type) {
    case DataType::Number:
        return QStringLiteral("NUMERIC");
    case DataType::Raw:
    case DataType::Blob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// A foreign key's target: the referenced table's SQLite name and key columns.
struct ForeignTarget {
    QString table;
    QStringList columns;
};
using ForeignResolver = std::function<ForeignTarget(const ConstraintInfo&)>;

QString createTableSql(const QString& sqliteName, const TableDef& def, const ForeignResolver& resolve,
                       const std::function<QString(const QString&)>& check) {
    QStringList parts;
    for (const ColumnInfo& c : def.columns)
        parts << quoteName(c.name) + u' ' + sqliteType(c.type) +
                     (c.nullable ? QString() : QStringLiteral(" NOT NULL"));
    for (const ConstraintInfo& k : def.constraints) {
        if (k.type != 'P' && k.type != 'U') continue;
        QStringList cols;
        for (const QString& c : k.columns)
            cols << quoteName(c);
        parts << QStringLiteral("%1 (%2)").arg(
            k.type == 'P' ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"), cols.join(u", "));
    }
    for (const ConstraintInfo& k : def.constraints) {
        if (k.type == 'R') {
            const ForeignTarget target = resolve(k);
            QStringList cols, refs;
            for (const QString& c : k.columns)
                cols << quoteName(c);
            for (const QString& c : target.columns)
                refs << quoteName(c);
            parts << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)%5")
                         .arg(quoteName(k.name), cols.join(u", "), quoteName(target.table), refs.join(u", "),
                              k.deleteRule == u"CASCADE" ? QStringLiteral(" ON DELETE CASCADE") : QString());
        } else if (k.type == 'C' && !k.searchCondition.isEmpty()) {
            parts << QStringLiteral("CONSTRAINT %1 CHECK (%2)")
                         .arg(quoteName(k.name), check(k.searchCondition));
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteName(sqliteName), parts.join(u", "));
}

class Ddl {
public:
    Ddl(EmbeddedSession& s) : m_s(s), m_db(s.db()), m_cat(s.catalog()), m_user(s.user()) {
        m_now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    void run(const Statement& st);

private:
    QString ownerOf(const std::vector<Ident>& name) const { return name.size() >= 2 ? name[0].name : m_user; }
    void requireUser(const QString& owner) const {
        if (!m_cat->user(owner)) fail(1918, QStringLiteral("user '%1' does not exist").arg(owner));
    }
    void requireFree(const QString& owner, const QString& name) const {
        if (m_cat->object(owner, name))
            fail(955, QStringLiteral("name is already used by an existing object"));
    }
    qint64 addObject(const QString& owner, const QString& name, const QString& type) {
        Stmt s(m_db, "INSERT INTO zdb_objects(owner, object_name, object_type, created, last_ddl_time) "
                     "VALUES (?, ?, ?, ?, ?)");
        s.bind(1, owner).bind(2, name).bind(3, type).bind(4, m_now).bind(5, m_now).exec();
        return sqlite3_last_insert_rowid(m_db);
    }
    void removeObject(qint64 id) {
        for (const char* table :
             {"zdb_columns", "zdb_source", "zdb_triggers", "zdb_synonyms", "zdb_sequences", "zdb_indexes"})
            execSql(m_db,
                    QStringLiteral("DELETE FROM %1 WHERE object_id = %2").arg(QLatin1String(table)).arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_ind_columns WHERE index_object_id = %1").arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_objects WHERE object_id = %1").arg(id));
    }
    QString nextConstraintName() {
        execSql(m_db, QStringLiteral("UPDATE zdb_meta SET value = value + 1 WHERE key = 'constraint_seq'"));
        Stmt s(m_db, "SELECT value FROM zdb_meta WHERE key = 'constraint_seq'");
        s.step();
        return QStringLiteral("SYS_C%1").arg(s.int64(0), 7, 10, QChar(u'0'));
    }
    bool constraintExists(const QString& owner, const QString& name) {
        Stmt s(m_db, "SELECT 1 FROM zdb_constraints WHERE owner = ? AND constraint_name = ?");
        s.bind(1, owner).bind(2, name);
        return s.step();
    }

    SqlType typeOf(const TypeSpec& t) const;
    QString tableSql(const QString& sqliteName, const TableDef& def) const;
    ForeignTarget foreignTarget(const ConstraintInfo& k, const QString& sqliteName,
                                const TableDef& def) const;
    ColumnInfo columnOf(const ColumnDef& c) const;
    ConstraintInfo constraintOf(const ConstraintDef& c, const QString& owner, const TableDef& def);
    void writeTable(qint64 id, const QString& owner, const QString& name, const TableDef& def);
    void rebuild(const ObjectInfo& table, const TableDef& def);
    void dropTable(const ObjectInfo& table, bool cascade);

    void createTable(const CreateTableStmt& s);
    void createIndex(const CreateIndexStmt& s);
    void createSequence(const CreateSequenceStmt& s);
    void createView(const CreateViewStmt& s);
    void createSynonym(const CreateSynonymStmt& s);
    void createStored(const CreateStoredStmt& s);
    void drop(const DropStmt& s);
    void alterTrigger(const AlterTriggerStmt& s);
    void alterTable(const AlterTableStmt& s);
    void user(const UserStmt& s);
    void role(const RoleStmt& s);
    void grant(const GrantStmt& s);
    void truncate(const TruncateStmt& s);

    EmbeddedSession& m_s;
    sqlite3* m_db;
    std::shared_ptr<const Catalog> m_cat;
    QString m_user;
    QString m_now;
    QString m_creating; // the table CREATE TABLE makes (a foreign key may point at it)
};

ForeignTarget Ddl::foreignTarget(const ConstraintInfo& k, const QString& sqliteName,
                                 const TableDef& def) const {
    for (const ConstraintInfo& own : def.constraints)
        if (own.owner == k.refOwner && own.name == k.refConstraint) return {sqliteName, own.columns};
    for (const ObjectInfo* o : m_cat->objectsOf(k.refOwner))
        for (const ConstraintInfo& c : o->constraints)
            if (c.name == k.refConstraint) return {o->sqliteName(), c.columns};
    fail(2270, QStringLiteral("no matching unique or primary key for this column-list"));
}

QString Ddl::tableSql(const QString& sqliteName, const TableDef& def) const {
    TranslateContext ctx;
    ctx.catalog = m_cat.get();
    ctx.user = m_user;
    return createTableSql(
        sqliteName, def, [&](const ConstraintInfo& k) { return foreignTarget(k, sqliteName, def); },
        [&](const QString& condition) { return translateCheck(condition, def.columns, ctx); });
}

SqlType Ddl::typeOf(const TypeSpec& t) const {
    SqlType s;
    const QString& n = t.name;
    auto textLength = [&](int max, int fallback) {
        if (t.length < 0 && fallback < 0) fail(906, QStringLiteral("missing left parenthesis"));
        const int len = t.length < 0 ? fallback : t.length;
        if (len < 1 || len > max) fail(910, QStringLiteral("specified length too long for its datatype"));
        return len;
    };
    if (n == u"NUMBER" || n == u"NUMERIC" || n == u"DECIMAL" || n == u"DEC" || n == u"INTEGER" ||
        n == u"INT" || n == u"SMALLINT") {
        s = SqlType::number(t.precision, t.scale);
        if (n != u"NUMBER" && t.precision < 0) s.scale = 0;
        if ((n == u"NUMERIC" || n == u"DECIMAL" || n == u"DEC") && t.precision < 0) s.precision = 38;
        if (t.precision >= 0 && s.scale < 0) s.scale = 0;
        if (s.precision == 0 || s.precision > 38)
            fail(1727, QStringLiteral("numeric precision specifier is out of range (1 to 38)"));
        if (s.scale < -84 || s.scale > 127)
            fail(1728, QStringLiteral("numeric scale specifier is out of range (-84 to 127)"));
    } else if (n == u"FLOAT" || n == u"REAL") {
        s = SqlType::number(t.precision < 0 ? 126 : t.precision, -1);
        s.name = QStringLiteral("FLOAT");
    } else if (n == u"VARCHAR2" || n == u"VARCHAR") {
        s = SqlType::varchar(textLength(4000, -1));
    } else if (n == u"NVARCHAR2") {
        s = SqlType::varchar(textLength(4000, -1));
        s.name = QStringLiteral("NVARCHAR2");
    } else if (n == u"CHAR" || n == u"CHARACTER" || n == u"NCHAR") {
        s = SqlType::of(DataType::Char);
        s.length = textLength(2000, 1);
        if (n == u"NCHAR") s.name = QStringLiteral("NCHAR");
    } else if (n == u"DATE") {
        s = SqlType::of(DataType::Date);
    } else if (n == u"TIMESTAMP") {
        s = SqlType::of(DataType::Date);
        s.name = QStringLiteral("TIMESTAMP(6)");
        s.length = 11;
    } else if (n == u"CLOB" || n == u"NCLOB") {
        s = SqlType::of(DataType::Clob);
        if (n == u"NCLOB") s.name = QStringLiteral("NCLOB");
    } else if (n == u"BLOB") {
        s = SqlType::of(DataType::Blob);
    } else if (n == u"LONG") {
        s = SqlType::of(DataType::Long);
    } else if (n == u"RAW") {
        s = SqlType::of(DataType::Raw);
        s.length = textLength(2000, -1);
    } else if (n == u"LONG RAW") {
        s = SqlType::of(DataType::Raw);
        s.name = QStringLiteral("LONG RAW");
    } else if (n == u"ROWID") {
        s = SqlType::of(DataType::Rowid);
    } else {
        fail(902, QStringLiteral("invalid datatype"));
    }
    return s;
}

ColumnInfo Ddl::columnOf(const ColumnDef& c) const {
    ColumnInfo col;
    col.name = c.name.name;
    col.type = typeOf(c.type);
    col.nullable = !c.notNull;
    col.defaultText = c.defaultText.trimmed();
    return col;
}

ConstraintInfo Ddl::constraintOf(const ConstraintDef& c, const QString& owner, const TableDef& def) {
    ConstraintInfo k;
    k.owner = owner;
    k.type = c.type;
    k.name = c.name ? c.name->name : nextConstraintName();
    if (constraintExists(owner, k.name))
        fail(2264, QStringLiteral("name already used by an existing constraint"));
    for (const Ident& col : c.columns) {
        bool found = false;
        for (const ColumnInfo& ci : def.columns)
            found = found || ci.name == col.name;
        if (!found) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(col.name));
        k.columns << col.name;
    }
    if (c.type == 'C') k.searchCondition = c.checkText;
    if (c.type == 'R') {
        const ObjectInfo* ref = resolveRelation(*m_cat, m_user, c.refTable);
        // A key of the table being created may point at the table itself.
        const bool self = !ref && c.refTable.back().name == m_creating &&
                          (c.refTable.size() == 1 ? m_user : c.refTable[0].name) == owner;
        if (!self && (!ref || ref->type != u"TABLE"))
            fail(942, QStringLiteral("table or view does not exist"));
        QStringList refCols;
        for (const Ident& r : c.refColumns)
            refCols << r.name;
        const ConstraintInfo* target = nullptr;
        for (const ConstraintInfo& rk : self ? def.constraints : ref->constraints) {
            if (rk.type == 'P' && refCols.isEmpty()) target = &rk;
            if ((rk.type == 'P' || rk.type == 'U') && rk.columns == refCols) target = &rk;
        }
        if (!target || target->columns.size() != k.columns.size())
            fail(2270, QStringLiteral("no matching unique or primary key for this column-list"));
        k.refOwner = target->owner;
        k.refConstraint = target->name;
        k.deleteRule = c.onDeleteCascade ? QStringLiteral("CASCADE") : QStringLiteral("NO ACTION");
    }
    return k;
}

void Ddl::writeTable(qint64 id, const QString& owner, const QString& name, const TableDef& def) {
    execSql(m_db, QStringLiteral("DELETE FROM zdb_columns WHERE object_id = %1").arg(id));
    Stmt col(m_db, "INSERT INTO zdb_columns(object_id, column_id, column_name, data_type, data_length, "
                   "data_precision, data_scale, nullable, data_default) VALUES (?,?,?,?,?,?,?,?,?)");
    qint64 n = 0;
    for (const ColumnInfo& c : def.columns) {
        col.bind(1, id)
            .bind(2, ++n)
            .bind(3, c.name)
            .bind(4, c.type.name)
            .bind(5, static_cast<qint64>(c.type.length));
        if (c.type.precision >= 0) col.bind(6, static_cast<qint64>(c.type.precision));
        if (c.type.scale >= 0) col.bind(7, static_cast<qint64>(c.type.scale));
        col.bind(8, c.nullable ? QStringLiteral("Y") : QStringLiteral("N"));
        if (!c.defaultText.isEmpty()) col.bind(9, c.defaultText);
        col.exec();
        col.reset();
    }
    // Constraints, and the indexes Oracle makes for primary and unique keys.
    {
        Stmt old(m_db, "SELECT owner, constraint_name FROM zdb_constraints WHERE table_object_id = ?");
        old.bind(1, id);
        while (old.step()) {
            Stmt idx(m_db, "SELECT object_id FROM zdb_objects WHERE owner = ? AND object_name = ? AND "
                           "object_type = 'INDEX'");
            idx.bind(1, old.text(0)).bind(2, old.text(1));
            if (idx.step()) removeObject(idx.int64(0));
        }
    }
    execSql(m_db, QStringLiteral("DELETE FROM zdb_cons_columns WHERE table_object_id = %1").arg(id));
    execSql(m_db, QStringLiteral("DELETE FROM zdb_constraints WHERE table_object_id = %1").arg(id));
    Stmt k(m_db,
           "INSERT INTO zdb_constraints(owner, constraint_name, constraint_type, table_object_id, r_owner, "
           "r_constraint_name, delete_rule, search_condition) VALUES (?,?,?,?,?,?,?,?)");
    Stmt kc(m_db,
            "INSERT INTO zdb_cons_columns(owner, constraint_name, table_object_id, column_name, position) "
            "VALUES (?,?,?,?,?)");
    for (const ConstraintInfo& c : def.constraints) {
        k.bind(1, c.owner).bind(2, c.name).bind(3, QString(QLatin1Char(c.type))).bind(4, id);
        if (!c.refOwner.isEmpty()) k.bind(5, c.refOwner).bind(6, c.refConstraint).bind(7, c.deleteRule);
        if (!c.searchCondition.isEmpty()) k.bind(8, c.searchCondition);
        k.exec();
        k.reset();
        qint64 pos = 0;
        for (const QString& column : c.columns) {
            kc.bind(1, c.owner).bind(2, c.name).bind(3, id).bind(4, column).bind(5, ++pos).exec();
            kc.reset();
        }
        if (c.type == 'P' || c.type == 'U') {
            const qint64 idx = addObject(c.owner, c.name, QStringLiteral("INDEX"));
            Stmt i(m_db, "INSERT INTO zdb_indexes(object_id, table_owner, table_name, uniqueness) VALUES "
                         "(?,?,?,'UNIQUE')");
            i.bind(1, idx).bind(2, owner).bind(3, name).exec();
            qint64 p = 0;
            for (const QString& column : c.columns) {
                Stmt ic(m_db, "INSERT INTO zdb_ind_columns(index_object_id, column_name, column_position) "
                              "VALUES (?,?,?)");
                ic.bind(1, idx).bind(2, column).bind(3, ++p).exec();
            }
        }
    }
}

void Ddl::createTable(const CreateTableStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    requireFree(owner, name);
    m_creating = name;
    TableDef def;
    QSet<QString> seen;
    Translation select;
    if (s.asSelect) {
        TranslateContext ctx;
        ctx.catalog = m_cat.get();
        ctx.user = m_user;
        select = translateSelect(*s.asSelect, ctx, nullptr, true);
        for (const ResultColumn& c : select.columns) {
            ColumnInfo col;
            col.name = c.label;
            col.type = c.type.type == DataType::Unknown ? SqlType::varchar(4000) : c.type;
            if (col.type.type == DataType::Boolean) col.type = SqlType::number();
            if (seen.contains(col.name)) fail(957, QStringLiteral("duplicate column name"));
            seen.insert(col.name);
            def.columns.push_back(col);
        }
    }
    for (const ColumnDef& c : s.columns) {
        if (seen.contains(c.name.name)) fail(957, QStringLiteral("duplicate column name"));
        seen.insert(c.name.name);
        def.columns.push_back(columnOf(c));
    }
    std::vector<const ConstraintDef*> defs;
    for (const ColumnDef& c : s.columns)
        for (const ConstraintDef& k : c.constraints)
            defs.push_back(&k);
    for (const ConstraintDef& k : s.constraints)
        defs.push_back(&k);
    bool primary = false;
    for (const ConstraintDef* k : defs) {
        if (k->type == 'P') {
            if (primary) fail(2260, QStringLiteral("table can have only one primary key"));
            primary = true;
        }
        def.constraints.push_back(constraintOf(*k, owner, def));
        if (k->type == 'P')
            for (ColumnInfo& c : def.columns)
                if (def.constraints.back().columns.contains(c.name)) c.nullable = false;
    }
    const QString sqliteName = owner + u'.' + name;
    execSql(m_db, tableSql(sqliteName, def));
    if (s.asSelect) {
        if (!select.params.isEmpty())
            fail(1027, QStringLiteral("bind variables not allowed for data definition operations"));
        execSql(m_db,
                QStringLiteral("INSERT INTO %1 SELECT * FROM (%2)").arg(quoteName(sqliteName), select.sql));
    }
    const qint64 id = addObject(owner, name, QStringLiteral("TABLE"));
    writeTable(id, owner, name, def);
}

void Ddl::createIndex(const CreateIndexStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.table);
    if (!t || t->type != u"TABLE") fail(942, QStringLiteral("table or view does not exist"));
    const QString owner = s.name.size() >= 2 ? s.name[0].name : m_user;
    const QString name = s.name.back().name;
    requireUser(owner);
    if (m_cat->index(owner, name)) fail(955, QStringLiteral("name is already used by an existing object"));
    QStringList cols;
    for (const Ident& c : s.columns) {
        if (t->columnIndex(c.name) < 0) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(c.name));
        cols << quoteName(c.name);
    }
    const QString sql =
        QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(s.unique ? QStringLiteral("UNIQUE ") : QString(), quoteName(owner + u'.' + name),
                 quoteName(t->sqliteName()), cols.join(u", "));
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT)
            fail(1452, QStringLiteral("cannot CREATE UNIQUE INDEX; duplicate keys found"));
        m_s.raise();
    }
    const qint64 id = addObject(owner, name, QStringLiteral("INDEX"));
    Stmt i(m_db, "INSERT INTO zdb_indexes(object_id, table_owner, table_name, uniqueness) VALUES (?,?,?,?)");
    i.bind(1, id)
        .bind(2, t->owner)
        .bind(3, t->name)
        .bind(4, s.unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE"))
        .exec();
    qint64 pos = 0;
    for (const Ident& c : s.columns) {
        Stmt ic(m_db,
                "INSERT INTO zdb_ind_columns(index_object_id, column_name, column_position) VALUES (?,?,?)");
        ic.bind(1, id).bind(2, c.name).bind(3, ++pos).exec();
    }
}

void Ddl::createSequence(const CreateSequenceStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    requireFree(owner, name);
    const qint64 id = addObject(owner, name, QStringLiteral("SEQUENCE"));
    Stmt q(
        m_db,
        "INSERT INTO zdb_sequences(object_id, min_value, max_value, increment_by, cycle_flag, last_number) "
        "VALUES (?,?,?,?,?,?)");
    q.bind(1, id);
    q.bind(2, s.minValue.value_or(s.increment > 0 ? 1 : std::numeric_limits<qint64>::min()));
    q.bind(3, s.maxValue.value_or(s.increment > 0 ? std::numeric_limits<qint64>::max() : -1));
    q.bind(4, s.increment).bind(5, s.cycle ? QStringLiteral("Y") : QStringLiteral("N"));
    q.bind(6, s.start - s.increment);
    q.exec();
}

void Ddl::createView(const CreateViewStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    if (const ObjectInfo* old = m_cat->object(owner, name)) {
        if (!s.orReplace || old->type != u"VIEW")
            fail(955, QStringLiteral("name is already used by an existing object"));
        execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(old->sqliteName())));
        removeObject(old->id);
    }
    TranslateContext ctx;
    ctx.catalog = m_cat.get();
    ctx.user = owner;
    QStringList names;
    for (const Ident& c : s.columns)
        names << c.name;
    Translation t = translateSelect(*s.select, ctx, names.isEmpty() ? nullptr : &names, true);
    if (!names.isEmpty() && names.size() != static_cast<qsizetype>(t.columns.size()))
        fail(names.size() < static_cast<qsizetype>(t.columns.size()) ? 1730 : 1730,
             QStringLiteral("invalid number of column names specified"));
    TableDef def;
    QSet<QString> seen;
    QStringList labels;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        ColumnInfo c;
        c.name = names.isEmpty() ? t.columns[i].label : names[static_cast<qsizetype>(i)];
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]*$"));
        if (names.isEmpty() && !identifier.match(c.name).hasMatch())
            fail(998, QStringLiteral("must name this expression with a column alias"));
        if (seen.contains(c.name)) fail(957, QStringLiteral("duplicate column name"));
        seen.insert(c.name);
        c.type = t.columns[i].type.type == DataType::Unknown ? SqlType::varchar(4000) : t.columns[i].type;
        def.columns.push_back(c);
        labels << c.name;
    }
    if (names.isEmpty()) t = translateSelect(*s.select, ctx, &labels, true);
    execSql(m_db, QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteName(owner + u'.' + name), t.sql));
    const qint64 id = addObject(owner, name, QStringLiteral("VIEW"));
    writeTable(id, owner, name, def);
    Stmt src(m_db, "INSERT INTO zdb_source(object_id, text) VALUES (?, ?)");
    src.bind(1, id).bind(2, s.selectText).exec();
}

void Ddl::createSynonym(const CreateSynonymStmt& s) {
    const QString owner = s.isPublic ? QStringLiteral("PUBLIC") : ownerOf(s.name);
    const QString name = s.name.back().name;
    if (!s.isPublic) requireUser(owner);
    if (const ObjectInfo* old = m_cat->object(owner, name)) {
        if (!s.orReplace || old->type != u"SYNONYM")
            fail(955, QStringLiteral("name is already used by an existing object"));
        removeObject(old->id);
    }
    const QString targetOwner = s.target.size() >= 2 ? s.target[0].name : m_user;
    const qint64 id = addObject(owner, name, QStringLiteral("SYNONYM"));
    Stmt y(m_db, "INSERT INTO zdb_synonyms(object_id, table_owner, table_name) VALUES (?,?,?)");
    y.bind(1, id).bind(2, targetOwner).bind(3, s.target.back().name).exec();
}

void Ddl::createStored(const CreateStoredStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    const ObjectInfo* old = m_cat->object(owner, name, s.type);
    if (!old && s.type != u"TRIGGER" && s.type != u"PACKAGE BODY") requireFree(owner, name);
    if (old && !s.orReplace) fail(955, QStringLiteral("name is already used by an existing object"));
    const ObjectInfo* table = nullptr;
    if (s.type == u"TRIGGER") {
        table = resolveRelation(*m_cat, m_user, s.table);
        if (!table) fail(942, QStringLiteral("table or view does not exist"));
    }
    qint64 id = 0;
    if (old) {
        id = old->id;
        execSql(m_db, QStringLiteral("UPDATE zdb_objects SET last_ddl_time = %1 WHERE object_id = %2")
                          .arg(quoteLiteral(m_now))
                          .arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_source WHERE object_id = %1").arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_triggers WHERE object_id = %1").arg(id));
    } else {
        id = addObject(owner, name, s.type);
    }
    Stmt src(m_db, "INSERT INTO zdb_source(object_id, text) VALUES (?, ?)");
    src.bind(1, id).bind(2, s.text).exec();
    if (table) {
        Stmt t(m_db,
               "INSERT INTO zdb_triggers(object_id, table_owner, table_name, trigger_type, triggering_event, "
               "status) VALUES (?,?,?,?,?,?)");
        t.bind(1, id)
            .bind(2, table->owner)
            .bind(3, table->name)
            .bind(4, s.triggerType)
            .bind(5, s.triggerEvent);
        t.bind(6, s.enabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED")).exec();
    }
}

void Ddl::dropTable(const ObjectInfo& table, bool cascade) {
    // Foreign keys of other tables that point at this one.
    Stmt refs(m_db,
              "SELECT k.owner, k.constraint_name, k.table_object_id FROM zdb_constraints k "
              "JOIN zdb_constraints p ON p.owner = k.r_owner AND p.constraint_name = k.r_constraint_name "
              "WHERE p.table_object_id = ? AND k.table_object_id <> ?");
    refs.bind(1, table.id).bind(2, table.id);
    QHash<qint64, QStringList> children; // table -> its foreign keys to drop
    while (refs.step()) {
        if (!cascade) fail(2449, QStringLiteral("unique/primary keys in table referenced by foreign keys"));
        children[refs.int64(2)] << refs.text(1);
    }
    // CASCADE CONSTRAINTS: the child tables lose those keys (and SQLite's copy of them).
    for (auto it = children.begin(); it != children.end(); ++it) {
        const ObjectInfo* child = m_cat->byId(it.key());
        if (!child) continue;
        TableDef def{child->columns, {}};
        for (const ConstraintInfo& k : child->constraints)
            if (!(k.type == 'R' && it.value().contains(k.name))) def.constraints.push_back(k);
        rebuild(*child, def);
    }
    execSql(m_db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteName(table.sqliteName())));
    Stmt dependants(
        m_db,
        "SELECT o.object_id FROM zdb_objects o LEFT JOIN zdb_indexes i ON i.object_id = o.object_id "
        "LEFT JOIN zdb_triggers t ON t.object_id = o.object_id "
        "WHERE (i.table_owner = ?1 AND i.table_name = ?2) OR (t.table_owner = ?1 AND t.table_name = ?2)");
    dependants.bind(1, table.owner).bind(2, table.name);
    std::vector<qint64> ids;
    while (dependants.step())
        ids.push_back(dependants.int64(0));
    for (qint64 id : ids)
        removeObject(id);
    execSql(m_db, QStringLiteral("DELETE FROM zdb_cons_columns WHERE table_object_id = %1").arg(table.id));
    execSql(m_db, QStringLiteral("DELETE FROM zdb_constraints WHERE table_object_id = %1").arg(table.id));
    Stmt privs(m_db, "DELETE FROM zdb_tab_privs WHERE owner = ? AND table_name = ?");
    privs.bind(1, table.owner).bind(2, table.name).exec();
    removeObject(table.id);
}

void Ddl::drop(const DropStmt& s) {
    const QString name = s.name.back().name;
    if (s.type == u"USER") {
        const QString user = s.name.front().name;
        if (!m_cat->user(user)) fail(1918, QStringLiteral("user '%1' does not exist").arg(user));
        if (user == u"SYS" || user == u"SYSTEM" || user == m_s.user())
            fail(user == m_s.user() ? 1940 : 1031,
                 user == m_s.user() ? QStringLiteral("cannot drop a user that is currently connected")
                                    : QStringLiteral("insufficient privileges"));
        const auto owned = m_cat->objectsOf(user);
        if (!owned.empty() && !s.cascade)
            fail(1922, QStringLiteral("CASCADE must be specified to drop '%1'").arg(user));
        for (const ObjectInfo* o : owned) {
            if (!m_s.catalog()->byId(o->id)) continue;
            if (o->type == u"TABLE")
                dropTable(*o, true);
            else if (o->type == u"VIEW") {
                execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(o->sqliteName())));
                removeObject(o->id);
            } else if (o->type == u"INDEX") {
                execSql(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteName(o->sqliteName())));
                removeObject(o->id);
            } else {
                removeObject(o->id);
            }
        }
        for (const char* sql :
             {"DELETE FROM zdb_users WHERE username = ?1", "DELETE FROM zdb_role_privs WHERE grantee = ?1",
              "DELETE FROM zdb_sys_privs WHERE grantee = ?1",
              "DELETE FROM zdb_tab_privs WHERE grantee = ?1"}) {
            Stmt d(m_db, sql);
            d.bind(1, user).exec();
        }
        return;
    }
    if (s.type == u"ROLE") {
        if (!m_cat->isRole(name)) fail(1919, QStringLiteral("role '%1' does not exist").arg(name));
        for (const char* sql : {"DELETE FROM zdb_roles WHERE role = ?1",
                                "DELETE FROM zdb_role_privs WHERE granted_role = ?1 OR grantee = ?1",
                                "DELETE FROM zdb_sys_privs WHERE grantee = ?1",
                                "DELETE FROM zdb_tab_privs WHERE grantee = ?1"}) {
            Stmt d(m_db, sql);
            d.bind(1, name).exec();
        }
        return;
    }
    const QString owner = s.isPublic ? QStringLiteral("PUBLIC") : ownerOf(s.name);
    if (s.type == u"TABLE" || s.type == u"VIEW") {
        const ObjectInfo* o = m_cat->object(owner, name, s.type);
        if (!o) fail(942, QStringLiteral("table or view does not exist"));
        if (o->type == u"TABLE")
            dropTable(*o, s.cascade);
        else {
            execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(o->sqliteName())));
            removeObject(o->id);
        }
        return;
    }
    if (s.type == u"INDEX") {
        const ObjectInfo* o = m_cat->index(owner, name);
        if (!o) fail(1418, QStringLiteral("specified index does not exist"));
        for (const ObjectInfo* t : {m_cat->object(o->tableOwner, o->tableName)})
            if (t)
                for (const ConstraintInfo& k : t->constraints)
                    if (k.name == name && k.owner == owner)
                        fail(2429,
                             QStringLiteral("cannot drop index used for enforcement of unique/primary key"));
        execSql(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteName(o->sqliteName())));
        removeObject(o->id);
        return;
    }
    if (s.type == u"TRIGGER") {
        const ObjectInfo* o = m_cat->trigger(owner, name);
        if (!o) fail(4080, QStringLiteral("trigger '%1' does not exist").arg(name));
        removeObject(o->id);
        return;
    }
    const ObjectInfo* o = m_cat->object(owner, name, s.type);
    if (!o) {
        if (s.type == u"SEQUENCE") fail(2289, QStringLiteral("sequence does not exist"));
        if (s.type == u"SYNONYM")
            fail(s.isPublic ? 1432 : 1434,
                 s.isPublic ? QStringLiteral("public synonym to be dropped does not exist")
                            : QStringLiteral("private synonym to be dropped does not exist"));
        fail(4043, QStringLiteral("object %1 does not exist").arg(name));
    }
    if (s.type == u"PACKAGE")
        if (const ObjectInfo* body = m_cat->object(owner, name, QStringLiteral("PACKAGE BODY")))
            removeObject(body->id);
    removeObject(o->id);
}

void Ddl::alterTrigger(const AlterTriggerStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    const ObjectInfo* t = m_cat->trigger(owner, name);
    if (!t) fail(4080, QStringLiteral("trigger '%1' does not exist").arg(name));
    if (s.action == u"COMPILE") return;
    Stmt u(m_db, "UPDATE zdb_triggers SET status = ? WHERE object_id = ?");
    u.bind(1, s.action == u"ENABLE" ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"))
        .bind(2, t->id)
        .exec();
}

void Ddl::rebuild(const ObjectInfo& table, const TableDef& def) {
    const QString name = table.sqliteName();
    const QString temp = name + QStringLiteral("$REBUILD");
    execSql(m_db, tableSql(temp, def));
    QStringList common;
    for (const ColumnInfo& c : def.columns)
        if (table.columnIndex(c.name) >= 0) common << quoteName(c.name);
    const QString cols = common.join(u", ");
    const QString copy =
        QStringLiteral("INSERT INTO %1 (rowid%2%3) SELECT rowid%2%3 FROM %4")
            .arg(quoteName(temp), common.isEmpty() ? QString() : QStringLiteral(", "), cols, quoteName(name));
    if (sqlite3_exec(m_db, copy.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(m_db);
        if (ext == SQLITE_CONSTRAINT_NOTNULL)
            fail(2296, QStringLiteral("cannot enable constraint - null values found"));
        if ((ext & 0xff) == SQLITE_CONSTRAINT)
            fail(2437, QStringLiteral("cannot validate constraint - primary key violated"));
        m_s.raise();
    }
    // Indexes made with CREATE INDEX are made again on the new table.
    QStringList indexes;
    {
        Stmt s(m_db,
               "SELECT sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        s.bind(1, name);
        while (s.step())
            indexes << s.text(0);
    }
    execSql(m_db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    execSql(m_db, QStringLiteral("DROP TABLE %1").arg(quoteName(name)));
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    execSql(m_db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(temp), quoteName(name)));
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    for (const QString& sql : indexes) {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) m_s.raise();
    }
    writeTable(table.id, table.owner, table.name, def);
}

void Ddl::alterTable(const AlterTableStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.name);
    if (!t || t->type != u"TABLE") fail(942, QStringLiteral("table or view does not exist"));
    TableDef def{t->columns, t->constraints};
    for (const ColumnDef& c : s.addColumns) {
        if (t->columnIndex(c.name.name) >= 0)
            fail(1430, QStringLiteral("column being added already exists in table"));
        def.columns.push_back(columnOf(c));
        for (const ConstraintDef& k : c.constraints)
            def.constraints.push_back(constraintOf(k, t->owner, def));
    }
    for (const ColumnDef& c : s.modifyColumns) {
        const int i = t->columnIndex(c.name.name);
        if (i < 0) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(c.name.name));
        ColumnInfo& col = def.columns[static_cast<size_t>(i)];
        col.type = typeOf(c.type);
        if (c.notNull) col.nullable = false;
        if (!c.defaultText.isEmpty()) col.defaultText = c.defaultText.trimmed();
    }
    for (const Ident& d : s.dropColumns) {
        const int i = t->columnIndex(d.name);
        if (i < 0) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(d.name));
        def.columns.erase(def.columns.begin() + i);
        for (const ConstraintInfo& k : def.constraints)
            if (k.columns.contains(d.name))
                fail(12991, QStringLiteral("column is referenced in a multi-column constraint"));
    }
    for (const ConstraintDef& k : s.addConstraints) {
        if (k.type == 'P')
            for (const ConstraintInfo& old : def.constraints)
                if (old.type == 'P') fail(2260, QStringLiteral("table can have only one primary key"));
        def.constraints.push_back(constraintOf(k, t->owner, def));
        if (k.type == 'P')
            for (ColumnInfo& c : def.columns)
                if (def.constraints.back().columns.contains(c.name)) c.nullable = false;
    }
    const bool simpleAdd = s.modifyColumns.empty() && s.dropColumns.empty() && s.addConstraints.empty() &&
                           std::all_of(s.addColumns.begin(), s.addColumns.end(), [](const ColumnDef& c) {
                               return !c.notNull && c.constraints.empty();
                           });
    if (simpleAdd) {
        for (const ColumnDef& c : s.addColumns)
            execSql(m_db,
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(quoteName(t->sqliteName()), quoteName(c.name.name), sqliteType(typeOf(c.type))));
        writeTable(t->id, t->owner, t->name, def);
    } else {
        rebuild(*t, def);
    }
}

void Ddl::user(const UserStmt& s) {
    const QString name = s.name.name;
    if (s.k == UserStmt::K::Create) {
        if (m_cat->user(name) || m_cat->isRole(name))
            fail(1920, QStringLiteral("user name '%1' conflicts with another user or role name").arg(name));
        const QString salt = newSalt();
        Stmt u(
            m_db,
            "INSERT INTO zdb_users(username, salt, hash, created, default_tablespace, temporary_tablespace, "
            "account_status) VALUES (?,?,?,?,?,?,?)");
        u.bind(1, name).bind(2, salt).bind(3, passwordHash(salt, *s.password)).bind(4, m_now);
        u.bind(5, s.defaultTablespace ? s.defaultTablespace->name : QStringLiteral("USERS"));
        u.bind(6, s.temporaryTablespace ? s.temporaryTablespace->name : QStringLiteral("TEMP"));
        u.bind(7, s.lock.value_or(false) ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
        u.exec();
        return;
    }
    if (!m_cat->user(name)) fail(1918, QStringLiteral("user '%1' does not exist").arg(name));
    if (s.password) {
        const QString salt = newSalt();
        Stmt u(m_db, "UPDATE zdb_users SET salt = ?, hash = ? WHERE username = ?");
        u.bind(1, salt).bind(2, passwordHash(salt, *s.password)).bind(3, name).exec();
    }
    if (s.defaultTablespace) {
        Stmt u(m_db, "UPDATE zdb_users SET default_tablespace = ? WHERE username = ?");
        u.bind(1, s.defaultTablespace->name).bind(2, name).exec();
    }
    if (s.temporaryTablespace) {
        Stmt u(m_db, "UPDATE zdb_users SET temporary_tablespace = ? WHERE username = ?");
        u.bind(1, s.temporaryTablespace->name).bind(2, name).exec();
    }
    if (s.lock) {
        Stmt u(m_db, "UPDATE zdb_users SET account_status = ?, lock_date = ? WHERE username = ?");
        u.bind(1, *s.lock ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
        if (*s.lock) u.bind(2, m_now);
        u.bind(3, name).exec();
    }
}

void Ddl::role(const RoleStmt& s) {
    if (m_cat->user(s.name.name) || m_cat->isRole(s.name.name))
        fail(1921,
             QStringLiteral("role name '%1' conflicts with another user or role name").arg(s.name.name));
    Stmt r(m_db, "INSERT INTO zdb_roles(role) VALUES (?)");
    r.bind(1, s.name.name).exec();
}

void Ddl::grant(const GrantStmt& s) {
    for (const Ident& g : s.grantees)
        if (g.name != u"PUBLIC" && !m_cat->user(g.name) && !m_cat->isRole(g.name))
            fail(1917, QStringLiteral("user or role '%1' does not exist").arg(g.name));
    const QString option = s.withOption ? QStringLiteral("YES") : QStringLiteral("NO");
    if (!s.object.empty()) {
        const QString owner = ownerOf(s.object);
        const ObjectInfo* o = m_cat->resolveSynonym(m_cat->object(owner, s.object.back().name));
        if (!o && s.object.size() == 1)
            o = m_cat->resolveSynonym(m_cat->object(QStringLiteral("PUBLIC"), s.object.back().name));
        if (!o) fail(942, QStringLiteral("table or view does not exist"));
        QStringList privs;
        for (const QString& p : s.privileges) {
            if (p == u"ALL")
                privs << QStringLiteral("ALTER") << QStringLiteral("DELETE") << QStringLiteral("INDEX")
                      << QStringLiteral("INSERT") << QStringLiteral("REFERENCES") << QStringLiteral("SELECT")
                      << QStringLiteral("UPDATE");
            else
                privs << p;
        }
        for (const Ident& g : s.grantees) {
            if (g.name == m_user)
                fail(1749, QStringLiteral("you may not GRANT/REVOKE privileges to/from yourself"));
            for (const QString& p : privs) {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_tab_privs WHERE grantee = ? AND owner = ? AND table_name = "
                                 "? AND privilege = ?");
                    d.bind(1, g.name).bind(2, o->owner).bind(3, o->name).bind(4, p).exec();
                    if (sqlite3_changes(m_db) == 0 && s.privileges.front() != u"ALL")
                        fail(1927, QStringLiteral("cannot REVOKE privileges you did not grant"));
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_tab_privs(grantee, owner, table_name, grantor, "
                                 "privilege, "
                                 "grantable) VALUES (?,?,?,?,?,?)");
                    i.bind(1, g.name)
                        .bind(2, o->owner)
                        .bind(3, o->name)
                        .bind(4, m_user)
                        .bind(5, p)
                        .bind(6, option)
                        .exec();
                }
            }
        }
        return;
    }
    for (const QString& p : s.privileges) {
        const bool role = m_cat->isRole(p);
        for (const Ident& g : s.grantees) {
            if (role) {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_role_privs WHERE grantee = ? AND granted_role = ?");
                    d.bind(1, g.name).bind(2, p).exec();
                    if (sqlite3_changes(m_db) == 0)
                        fail(1951, QStringLiteral("ROLE '%1' not granted to '%2'").arg(p, g.name));
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_role_privs(grantee, granted_role, admin_option) "
                                 "VALUES (?,?,?)");
                    i.bind(1, g.name).bind(2, p).bind(3, option).exec();
                }
            } else if (p == u"SYSDBA" || p == u"SYSOPER") {
                Stmt u(m_db, "UPDATE zdb_users SET sysdba = ? WHERE username = ?");
                u.bind(1, static_cast<qint64>(s.revoke ? 0 : 1)).bind(2, g.name).exec();
            } else {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_sys_privs WHERE grantee = ? AND privilege = ?");
                    d.bind(1, g.name).bind(2, p).exec();
                    if (sqlite3_changes(m_db) == 0)
                        fail(1952, QStringLiteral("system privileges not granted to '%1'").arg(g.name));
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_sys_privs(grantee, privilege, admin_option) "
                                 "VALUES (?,?,?)");
                    i.bind(1, g.name).bind(2, p).bind(3, option).exec();
                }
            }
        }
    }
}

void Ddl::truncate(const TruncateStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.table);
    if (!t || t->type != u"TABLE") fail(942, QStringLiteral("table or view does not exist"));
    execSql(m_db, QStringLiteral("DELETE FROM %1").arg(quoteName(t->sqliteName())));
}

void Ddl::run(const Statement& st) {
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, CreateTableStmt>)
                createTable(s);
            else if constexpr (std::is_same_v<T, CreateIndexStmt>)
                createIndex(s);
            else if constexpr (std::is_same_v<T, CreateSequenceStmt>)
                createSequence(s);
            else if constexpr (std::is_same_v<T, CreateViewStmt>)
                createView(s);
            else if constexpr (std::is_same_v<T, CreateSynonymStmt>)
                createSynonym(s);
            else if constexpr (std::is_same_v<T, CreateStoredStmt>)
                createStored(s);
            else if constexpr (std::is_same_v<T, DropStmt>)
                drop(s);
            else if constexpr (std::is_same_v<T, AlterTriggerStmt>)
                alterTrigger(s);
            else if constexpr (std::is_same_v<T, AlterTableStmt>)
                alterTable(s);
            else if constexpr (std::is_same_v<T, UserStmt>)
                user(s);
            else if constexpr (std::is_same_v<T, RoleStmt>)
                role(s);
            else if constexpr (std::is_same_v<T, GrantStmt>)
                grant(s);
            else if constexpr (std::is_same_v<T, TruncateStmt>)
                truncate(s);
            else if constexpr (std::is_same_v<T, KillSessionStmt>)
                fail(3001, QStringLiteral("unimplemented feature"));
            else
                fail(900, QStringLiteral("invalid SQL statement"));
        },
        st);
}

} // namespace

void EmbeddedSession::runDdl(const Statement& statement) {
    Ddl(*this).run(statement);
}

} // namespace zu::db::embedded
