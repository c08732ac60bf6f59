/*
 * Turns CREATE and ALTER TABLE statements into a SQLite table plus rows in the zdb_ catalog
 * tables, and takes both away on a drop. The parsed clauses become a TableDef of columns and
 * constraints; tableSql writes it as SQLite SQL and writeTable stores it in the catalog. Changes
 * beyond adding plain nullable columns go through rebuild, which copies the rows into a new table
 * and swaps it in. Columns must be in the TableDef before the constraints that name them, and the
 * catalog rows follow once the SQLite table is in place.
 */
#include "db/embedded/ddl_p.h"
#include "db/embedded/storage.h"

namespace zu::db::embedded {

namespace {

using ForeignResolver = std::function<ForeignTarget(const ConstraintInfo&)>;

// Builds the text in a fixed order: columns, primary and unique keys, then foreign keys and
// checks. Column defaults and the names of primary and unique keys do not appear in it; writeTable
// keeps them in the catalog. The callbacks leave catalog lookups to the caller: resolve finds a
// foreign key's parent, check translates a condition.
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

} // namespace

// Finds the SQLite table and columns behind a foreign key. The definition being built is searched
// first, so a key that points at its own table gets sqliteName, even when the catalog has no such
// table yet; during rebuild that is the temporary name. Other keys are looked up among the objects
// of refOwner.
ForeignTarget Ddl::foreignTarget(const ConstraintInfo& k, const QString& sqliteName,
                                 const TableDef& def) const {
    for (const ConstraintInfo& own : def.constraints)
        if (own.owner == k.refOwner && own.name == k.refConstraint) return {sqliteName, own.columns};
    for (const ObjectInfo* o : m_cat->objectsOf(k.refOwner))
        for (const ConstraintInfo& c : o->constraints)
            if (c.name == k.refConstraint) return {o->sqliteName(), c.columns};
    raiseOra(ora::noMatchingKey);
}

QString Ddl::tableSql(const QString& sqliteName, const TableDef& def) const {
    TranslateContext ctx;
    ctx.catalog = m_cat.get();
    ctx.user = m_user;
    return createTableSql(
        sqliteName, def, [&](const ConstraintInfo& k) { return foreignTarget(k, sqliteName, def); },
        [&](const QString& condition) { return translateCheck(condition, def.columns, ctx); });
}

// Converts a type as written into the stored SqlType and checks its limits. A negative length or
// precision in t means none was written. Where spellings share one DataType, s.name tells them
// apart, as with CHAR and NCHAR.
SqlType Ddl::typeOf(const TypeSpec& t) const {
    SqlType s;
    const QString& n = t.name;
    // A fallback below zero makes the length compulsory: VARCHAR2 alone raises
    // missingLeftParenthesis, while CHAR alone gets length 1. A written length must lie between 1
    // and max, so VARCHAR2(0) and VARCHAR2(4001) both raise lengthTooLong.
    auto textLength = [&](int max, int fallback) {
        if (t.length < 0 && fallback < 0) raiseOra(ora::missingLeftParenthesis);
        const int len = t.length < 0 ? fallback : t.length;
        if (len < 1 || len > max) raiseOra(ora::lengthTooLong);
        return len;
    };
    if (n == u"NUMBER" || n == u"NUMERIC" || n == u"DECIMAL" || n == u"DEC" || n == u"INTEGER" ||
        n == u"INT" || n == u"SMALLINT") {
        s = SqlType::number(t.precision, t.scale);
        // Without a precision, the spellings other than NUMBER mean whole numbers, hence scale 0.
        // NUMERIC, DECIMAL and DEC then also get 38 digits, which INTEGER, INT and SMALLINT do
        // not.
        if (n != u"NUMBER" && t.precision < 0) s.scale = 0;
        if ((n == u"NUMERIC" || n == u"DECIMAL" || n == u"DEC") && t.precision < 0) s.precision = 38;
        if (t.precision >= 0 && s.scale < 0) s.scale = 0;
        if (s.precision == 0 || s.precision > 38) raiseOra(ora::precisionOutOfRange);
        if (s.scale < -84 || s.scale > 127) raiseOra(ora::scaleOutOfRange);
    } else if (n == u"FLOAT" || n == u"REAL") {
        // FLOAT without a precision gets 126. The limit of 38 belongs to the branch above and does
        // not apply here.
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
        raiseOra(ora::invalidDatatype);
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

// Checks one constraint against def and returns it; the caller appends it. def must already hold
// the columns the constraint names and, for a key that points at its own new table, the primary or
// unique key it refers to.
ConstraintInfo Ddl::constraintOf(const ConstraintDef& c, const QString& owner, const TableDef& def) {
    ConstraintInfo k;
    k.owner = owner;
    k.type = c.type;
    k.name = c.name ? c.name->name : nextConstraintName();
    if (constraintExists(owner, k.name)) raiseOra(ora::constraintNameInUse);
    for (const Ident& col : c.columns) {
        bool found = false;
        for (const ColumnInfo& ci : def.columns)
            found = found || ci.name == col.name;
        if (!found) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(col.name));
        k.columns << col.name;
    }
    if (c.type == 'C') k.searchCondition = c.checkText;
    if (c.type == 'R') {
        // A null ref is not yet an error: the table may be the one now being created, which gets
        // its catalog entry at the end of createTable.
        const ObjectInfo* ref = resolveRelation(*m_cat, m_user, c.refTable);
        // A key of the table being created may point at the table itself.
        const bool self = !ref && c.refTable.back().name == m_creating &&
                          (c.refTable.size() == 1 ? m_user : c.refTable[0].name) == owner;
        if (!self && (!ref || ref->type != u"TABLE")) raiseOra(ora::tableOrViewDoesNotExist);
        // The key's table owner needs REFERENCES on another's table, granted to it, not to its roles.
        if (!self) requireAccess(*ref, objpriv::References, owner, true);
        QStringList refCols;
        for (const Ident& r : c.refColumns)
            refCols << r.name;
        const ConstraintInfo* target = nullptr;
        // An empty column list means the parent's primary key. A written list must equal a primary
        // or unique key in the same order, so REFERENCES T (B, A) does not match a key on (A, B).
        for (const ConstraintInfo& rk : self ? def.constraints : ref->constraints) {
            if (rk.type == 'P' && refCols.isEmpty()) target = &rk;
            if ((rk.type == 'P' || rk.type == 'U') && rk.columns == refCols) target = &rk;
        }
        if (!target || target->columns.size() != k.columns.size()) raiseOra(ora::noMatchingKey);
        k.refOwner = target->owner;
        k.refConstraint = target->name;
        k.deleteRule = c.onDeleteCascade ? QStringLiteral("CASCADE") : QStringLiteral("NO ACTION");
    }
    return k;
}

// Replaces the column and constraint rows of table id with those of def. Deleting first and
// inserting afterwards lets it serve new and changed tables alike. owner and name go into the
// index rows, which refer to their table by name.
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
        // A key's index carries the owner and name of its constraint, so the old constraint rows
        // are needed to find it. This must run before the deletes below remove them.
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
        // Each primary or unique key also gets an INDEX object of the same name. This is catalog
        // data alone, since SQLite enforces the key from the CREATE TABLE text. Positions count
        // from 1: a key on (A, B) stores A as 1 and B as 2.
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

// Works in three steps: complete the TableDef, create the SQLite table and fill it for AS SELECT,
// then record the object in the catalog. A duplicate column, bad type or bad constraint therefore
// raises before the table exists.
void Ddl::createTable(const CreateTableStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    requireFree(owner, name);
    // constraintOf compares this name with the referenced table to recognize a key that points at
    // the new table, so it must be set before the constraints are read.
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
            if (seen.contains(col.name)) raiseOra(ora::duplicateColumn);
            seen.insert(col.name);
            def.columns.push_back(col);
        }
    }
    for (const ColumnDef& c : s.columns) {
        if (seen.contains(c.name.name)) raiseOra(ora::duplicateColumn);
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
            if (primary) raiseOra(ora::onePrimaryKey);
            primary = true;
        }
        // Appending each constraint before the next is read lets a later key refer to an earlier
        // one. In table T with ID NUMBER PRIMARY KEY, PARENT NUMBER REFERENCES T, the key on ID is
        // already in def when PARENT's turn comes.
        def.constraints.push_back(constraintOf(*k, owner, def));
        // In an ordinary table SQLite accepts NULL in a primary key that is not an INTEGER PRIMARY
        // KEY, so the key's columns are marked NOT NULL before tableSql writes them.
        if (k->type == 'P')
            for (ColumnInfo& c : def.columns)
                if (def.constraints.back().columns.contains(c.name)) c.nullable = false;
    }
    const QString sqliteName = owner + u'.' + name;
    const auto [file, tablespace] = placeTable(owner, s.tablespace);
    execSql(m_db, inDataFile(tableSql(sqliteName, def), file));
    if (s.asSelect) {
        // The copy runs through sqlite3_exec, which cannot bind parameters, so a query that needs
        // them is refused.
        if (!select.params.isEmpty()) raiseOra(ora::bindsInDdl);
        const QString copy =
            QStringLiteral("INSERT INTO %1 SELECT * FROM (%2)").arg(quoteName(sqliteName), select.sql);
        if (sqlite3_exec(m_db, copy.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            m_s.raise();
        m_s.dataFiles().checkRoom(m_db, file, owner, name);
    }
    const qint64 id = addObject(owner, name, QStringLiteral("TABLE"));
    Stmt ts(m_db, "UPDATE zdb_objects SET tablespace_name = ? WHERE object_id = ?");
    ts.bind(1, tablespace).bind(2, id).exec();
    if (file) {
        Stmt f(m_db, "INSERT INTO zdb_segment_files(object_id, file_id) VALUES (?, ?)");
        f.bind(1, id).bind(2, static_cast<qint64>(file)).exec();
    }
    writeTable(id, owner, name, def);
}

// Frees the table from foreign keys that point at it, drops it in SQLite, then clears its catalog
// entries, the object itself last. Without cascade, a key from another table stops the drop before
// anything changes; a key from the table to itself does not count.
void Ddl::dropTable(const ObjectInfo& table, bool cascade) {
    // Foreign keys of other tables that point at this one.
    Stmt refs(m_db,
              "SELECT k.owner, k.constraint_name, k.table_object_id FROM zdb_constraints k "
              "JOIN zdb_constraints p ON p.owner = k.r_owner AND p.constraint_name = k.r_constraint_name "
              "WHERE p.table_object_id = ? AND k.table_object_id <> ?");
    refs.bind(1, table.id).bind(2, table.id);
    QHash<qint64, QStringList> children; // table -> its foreign keys to drop
    while (refs.step()) {
        if (!cascade) raiseOra(ora::referencedByForeignKeys);
        children[refs.int64(2)] << refs.text(1);
    }
    // CASCADE CONSTRAINTS: the child tables lose those keys (and SQLite's copy of them).
    for (auto it = children.begin(); it != children.end(); ++it) {
        const ObjectInfo* child = m_cat->byId(it.key());
        if (!child) continue;
        // The child is rebuilt without the listed keys, once however many there are. It comes
        // before the DROP because, with foreign keys enforced, DROP TABLE first deletes the rows
        // and a remaining key could stop it.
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
    // Ids are collected first so that removeObject does not change tables the query is still
    // reading. SQLite drops its own indexes and triggers with the table, which leaves the catalog
    // entries to remove.
    std::vector<qint64> ids;
    while (dependants.step())
        ids.push_back(dependants.int64(0));
    for (qint64 id : ids)
        removeObject(id);
    execSql(m_db, QStringLiteral("DELETE FROM zdb_cons_columns WHERE table_object_id = %1").arg(table.id));
    execSql(m_db, QStringLiteral("DELETE FROM zdb_constraints WHERE table_object_id = %1").arg(table.id));
    // Grants are stored by owner and name, not by id, so rows left behind would apply to a later
    // table of that name.
    Stmt privs(m_db, "DELETE FROM zdb_tab_privs WHERE owner = ? AND table_name = ?");
    privs.bind(1, table.owner).bind(2, table.name).exec();
    removeObject(table.id);
}

// Gives a table a new definition: create a second table, copy the rows, drop the old one, rename
// the new one. table describes the state before the change and def the state after it. The object
// keeps its catalog id.
void Ddl::rebuild(const ObjectInfo& table, const TableDef& def) {
    const QString name = table.sqliteName();
    const QString temp = name + QStringLiteral("$REBUILD");
    execSql(m_db, inDataFile(tableSql(temp, def), table.fileId));
    QStringList common;
    for (const ColumnInfo& c : def.columns)
        if (table.columnIndex(c.name) >= 0) common << quoteName(c.name);
    const QString cols = common.join(u", ");
    // Columns present in both definitions are copied, and the rowid with them so that rows keep
    // it. For A and B the lists read rowid, A, B; an added column is not listed and starts as
    // NULL.
    const QString copy =
        QStringLiteral("INSERT INTO %1 (rowid%2%3) SELECT rowid%2%3 FROM %4")
            .arg(quoteName(temp), common.isEmpty() ? QString() : QStringLiteral(", "), cols, quoteName(name));
    if (sqlite3_exec(m_db, copy.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The low byte of an extended code is the general one: SQLITE_CONSTRAINT_NOTNULL is 1299,
        // and 1299 & 0xff gives 19, SQLITE_CONSTRAINT. The NOT NULL case therefore has to be
        // tested first.
        const int ext = sqlite3_extended_errcode(m_db);
        if (ext == SQLITE_CONSTRAINT_NOTNULL) raiseOra(ora::nullValuesFound);
        if ((ext & 0xff) == SQLITE_CONSTRAINT) raiseOra(ora::primaryKeyViolated);
        m_s.raise();
    }
    // Indexes made with CREATE INDEX are made again on the new table.
    QStringList indexes;
    {
        // The texts must be read before the DROP, which removes the indexes with the table.
        // Indexes SQLite made for keys have a null sql and are skipped, as the new table brings
        // its own.
        Stmt s(m_db,
               QStringLiteral("SELECT sql FROM \"%1\".sqlite_schema WHERE type = 'index' AND tbl_name = ? "
                              "AND sql IS NOT NULL")
                   .arg(fileSchema(table.fileId)));
        s.bind(1, name);
        while (s.step())
            indexes << inDataFile(s.text(0), table.fileId);
    }
    // With foreign keys enforced, DROP TABLE deletes the rows first. Deferring moves the check to
    // the commit, so child rows that still point here do not fail the statement. SQLite ends this
    // setting with the transaction.
    execSql(m_db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    execSql(m_db, QStringLiteral("DROP TABLE %1").arg(quoteName(name)));
    // At this moment no table bears the old name. A modern rename re-reads the schema and would
    // fail on a view that mentions the missing table; the legacy mode skips that.
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    execSql(m_db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteName(temp), quoteName(name)));
    execSql(m_db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // The indexes wait for the drop, which frees their names, and for the rename, since their
    // texts name the final table.
    for (const QString& sql : indexes) {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) m_s.raise();
    }
    writeTable(table.id, table.owner, table.name, def);
}

// Applies the clauses to a local copy of the definition in the order add, modify, drop, add
// constraints, then carries it out by ADD COLUMN or by rebuild. An error in a clause leaves the
// table as it was.
void Ddl::alterTable(const AlterTableStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.name);
    if (!t || t->type != u"TABLE") raiseOra(ora::tableOrViewDoesNotExist);
    requireAccess(*t, objpriv::Alter);
    TableDef def{t->columns, t->constraints};
    for (const ColumnDef& c : s.addColumns) {
        if (t->columnIndex(c.name.name) >= 0) raiseOra(ora::columnExists);
        def.columns.push_back(columnOf(c));
        for (const ConstraintDef& k : c.constraints)
            def.constraints.push_back(constraintOf(k, t->owner, def));
    }
    for (const ColumnDef& c : s.modifyColumns) {
        const int i = t->columnIndex(c.name.name);
        if (i < 0) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(c.name.name));
        // An index taken from t still fits def at this point, because added columns sit at the end
        // and drops come later.
        ColumnInfo& col = def.columns[static_cast<size_t>(i)];
        col.type = typeOf(c.type);
        if (c.notNull) col.nullable = false;
        if (!c.defaultText.isEmpty()) col.defaultText = c.defaultText.trimmed();
    }
    for (const Ident& d : s.dropColumns) {
        const int i = t->columnIndex(d.name);
        if (i < 0) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(d.name));
        def.columns.erase(def.columns.begin() + i);
        for (const ConstraintInfo& k : def.constraints)
            if (k.columns.contains(d.name)) raiseOra(ora::columnInMultiColumnConstraint);
    }
    for (const ConstraintDef& k : s.addConstraints) {
        if (k.type == 'P')
            for (const ConstraintInfo& old : def.constraints)
                if (old.type == 'P') raiseOra(ora::onePrimaryKey);
        def.constraints.push_back(constraintOf(k, t->owner, def));
        if (k.type == 'P')
            for (ColumnInfo& c : def.columns)
                if (def.constraints.back().columns.contains(c.name)) c.nullable = false;
    }
    // ADD COLUMN is enough when the statement does nothing but add nullable columns without
    // constraints. A default does not stand in the way, because it is kept in the catalog and not
    // in the SQLite table. Anything else needs the table written anew.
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

} // namespace zu::db::embedded
