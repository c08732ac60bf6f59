/*
 * Turns a parsed INSERT, UPDATE or DELETE into one SQLite statement plus what is needed to run it:
 * the target table, the RETURNING outputs and the parameters. The table is resolved and its
 * privilege checked before any expression is translated. Values then go through expr() and on
 * through store(), which wraps them in the conversion for the column that receives them. The
 * RETURNING text is appended after the rest of the statement, and the collected parameters are
 * copied last.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- DML

QString Translator::store(const Ex& v, const ColumnInfo& col, const ObjectInfo& table) {
    // The column's full name travels into the SQL as a string literal, for example '"A"."T"."C"'
    // for column C of table T owned by A, so the storing function has it at run time.
    const QString ref =
        quoteLiteral(QStringLiteral("\"%1\".\"%2\".\"%3\"").arg(table.owner, table.name, col.name));
    switch (col.type.type) {
    case DataType::Number:
        // A date bound for a NUMBER column is refused while translating; other source types are
        // left to ora_store_num, which gets the precision and scale.
        if (v.type.type == DataType::Date) raiseOra(ora::inconsistentTypes, "NUMBER", "DATE");
        return QStringLiteral("ora_store_num(%1, %2, %3, %4)")
            .arg(v.sql)
            .arg(col.type.precision)
            .arg(col.type.scale)
            .arg(ref);
    case DataType::Date:
        return asDate(v);
    case DataType::Raw:
    case DataType::Blob:
        return QStringLiteral("ora_store_raw(%1)").arg(v.sql);
    case DataType::Char:
    case DataType::Varchar2:
        // The third argument is 1 for CHAR and 0 for VARCHAR2. A VARCHAR2(30) column gives
        // ora_store_text(value, 30, 0, name).
        return QStringLiteral("ora_store_text(%1, %2, %3, %4)")
            .arg(asText(v))
            .arg(col.type.length)
            .arg(col.type.type == DataType::Char ? 1 : 0)
            .arg(ref);
    default:
        // Types without a case of their own are stored as text with 0 for both the length and the
        // CHAR flag.
        return QStringLiteral("ora_store_text(%1, 0, 0, %2)").arg(asText(v), ref);
    }
}

std::shared_ptr<Translation> Translator::dml(const Statement& st) {
    auto t = std::make_shared<Translation>();
    t->kind = Translation::Kind::Dml;
    // A table the user may not know about raises the same error as a missing one, so its existence
    // is not given away. The view test comes before requireAccess(), so DML on a visible view
    // reports dmlOnView whatever the privilege.
    auto target = [&](const std::vector<Ident>& name, quint16 privilege) {
        const ObjectInfo* o = resolveRelation(m_cat, m_ctx.user, name);
        if (!o || access(*o, privilege) == Access::Hidden) raiseOra(ora::tableOrViewDoesNotExist);
        if (o->type != u"TABLE") raiseOra(ora::dmlOnView);
        requireAccess(*o, privilege);
        return o;
    };
    // Builds a scope with the target as its one source. The alias from newAlias() is the name used
    // in the SQLite text, while name and owner are what the statement itself may use as a
    // qualifier. With an explicit alias owner is not set, so OWNER.T.C no longer matches in
    // name().
    auto tableScope = [&](const ObjectInfo* o, const std::optional<Ident>& alias,
                          const std::vector<Ident>& name) {
        auto sc = std::make_unique<Scope>();
        Src s;
        s.alias = newAlias();
        s.object = o;
        for (const ColumnInfo& c : o->columns)
            s.cols.push_back({c.name, c.type});
        if (alias)
            s.name = alias->name;
        else {
            s.name = name.back().name;
            s.owner = name.size() == 2 ? name[0].name : o->owner;
        }
        sc->srcs.push_back(s);
        return sc;
    };
    // Evaluates the RETURNING expressions in a scope of their own and records a type, a target and
    // a column name for them in t->returning. The entry at index i of into belongs to expression
    // i, so into must be at least as long as exprs.
    auto returningClause = [&](const std::optional<Returning>& ret, const ObjectInfo* o,
                               const std::optional<Ident>& alias, const std::vector<Ident>& name) -> QString {
        if (!ret) return {};
        auto sc = tableScope(o, alias, name);
        // Columns are written without an alias here because the clause is shared by all three
        // statements, and the INSERT text declares no alias.
        sc->unqualified = true;
        QStringList cols;
        for (size_t i = 0; i < ret->exprs.size(); ++i) {
            Ex x = expr(*ret->exprs[i], *sc);
            cols << x.sql;
            t->returning.push_back(
                {ret->into[static_cast<qsizetype>(i)], x.type, x.columnRef ? x.columnName : QString()});
        }
        // The rowid comes after the requested columns and has no entry in t->returning. RETURNING
        // A, B thus yields three result columns but two entries, and code reading the row must
        // count on that.
        cols << QStringLiteral("rowid");
        return QStringLiteral(" RETURNING ") + cols.join(QStringLiteral(", "));
    };
    if (const auto* ins = std::get_if<InsertStmt>(&st)) {
        const ObjectInfo* o = target(ins->table, objpriv::Insert);
        t->dml = 'I';
        t->target = o;
        std::vector<const ColumnInfo*> cols;
        // Without a column list the values map to the table's columns in their stored order.
        if (ins->columns.empty()) {
            for (const ColumnInfo& c : o->columns)
                cols.push_back(&c);
        } else {
            QSet<QString> seen;
            for (const Ident& c : ins->columns) {
                const int i = o->columnIndex(c.name);
                if (i < 0) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(c.name));
                if (seen.contains(c.name)) raiseOra(ora::duplicateColumn);
                seen.insert(c.name);
                // The pointers refer into o->columns, so that vector must stay unchanged until the
                // statement text is built.
                cols.push_back(&o->columns[static_cast<size_t>(i)]);
            }
        }
        QStringList names, values;
        if (ins->select) {
            QStringList aliases;
            for (size_t i = 0; i < cols.size(); ++i)
                aliases << QStringLiteral("c%1").arg(i + 1);
            // The query's columns are named c1, c2 and so on, one for each target column, so the
            // outer SELECT can wrap them in store(). INSERT INTO T (A, B) SELECT X, Y becomes an
            // INSERT that selects the converted "c1" and "c2" from the translated query. The
            // counts are compared afterwards, once the query's real width is known.
            SelectOut sub = select(*ins->select, nullptr, &aliases);
            if (sub.cols.size() < cols.size()) raiseOra(ora::notEnoughValues);
            if (sub.cols.size() > cols.size()) raiseOra(ora::tooManyValues);
            for (size_t i = 0; i < cols.size(); ++i) {
                Ex x;
                x.sql = quoteName(aliases[static_cast<qsizetype>(i)]);
                x.type = sub.cols[i].type;
                names << quoteName(cols[i]->name);
                values << store(x, *cols[i], *o);
            }
            t->sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4)")
                         .arg(quoteName(o->sqliteName()), names.join(u", "), values.join(u", "), sub.sql);
        } else {
            if (ins->values.size() < cols.size()) raiseOra(ora::notEnoughValues);
            if (ins->values.size() > cols.size()) raiseOra(ora::tooManyValues);
            Scope sc;
            // This makes name() skip the column search, so a bare name in VALUES has to be a
            // routine or it raises columnNotAllowed.
            sc.columnsAllowed = false;
            for (size_t i = 0; i < cols.size(); ++i) {
                Ex x = expr(*ins->values[i], sc);
                names << quoteName(cols[i]->name);
                values << store(x, *cols[i], *o);
            }
            // Columns left out take their defaults.
            for (const ColumnInfo& c : o->columns) {
                // names holds quoted names, so the lookup must quote too. A column that was listed
                // with an explicit NULL is found here and keeps the NULL instead of its default.
                if (c.defaultText.isEmpty() || names.contains(quoteName(c.name))) continue;
                Scope dsc;
                dsc.columnsAllowed = false;
                // A default is kept as source text, so it is wrapped in a SELECT to get it through
                // the parser, and the first select item is taken back out. parsed must outlive
                // sel, which refers into it.
                const Statement parsed =
                    parseStatement(QStringLiteral("SELECT ") + c.defaultText + QStringLiteral(" FROM DUAL"));
                const auto& sel = std::get<SelectPtr>(parsed);
                Ex x = expr(*sel->terms[0].block->items[0].expr, dsc);
                names << quoteName(c.name);
                values << store(x, c, *o);
            }
            t->sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoteName(o->sqliteName()), names.join(u", "), values.join(u", "));
        }
        t->sql += returningClause(ins->returning, o, ins->alias, ins->table);
    } else if (const auto* up = std::get_if<UpdateStmt>(&st)) {
        const ObjectInfo* o = target(up->table, objpriv::Update);
        t->dml = 'U';
        t->target = o;
        // SET and WHERE share this scope, so their columns carry the alias that the UPDATE text
        // declares below.
        auto sc = tableScope(o, up->alias, up->table);
        QStringList sets;
        for (const auto& [col, value] : up->sets) {
            const int i = o->columnIndex(col.name);
            if (i < 0) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(col.name));
            Ex x = expr(*value, *sc);
            sets << quoteName(col.name) + QStringLiteral(" = ") +
                        store(x, o->columns[static_cast<size_t>(i)], *o);
        }
        t->sql = QStringLiteral("UPDATE %1 AS %2 SET %3")
                     .arg(quoteName(o->sqliteName()), quoteName(sc->srcs[0].alias), sets.join(u", "));
        if (up->where) t->sql += QStringLiteral(" WHERE ") + expr(*up->where, *sc).sql;
        t->sql += returningClause(up->returning, o, up->alias, up->table);
    } else if (const auto* del = std::get_if<DeleteStmt>(&st)) {
        const ObjectInfo* o = target(del->table, objpriv::Delete);
        t->dml = 'D';
        t->target = o;
        auto sc = tableScope(o, del->alias, del->table);
        t->sql = QStringLiteral("DELETE FROM %1 AS %2")
                     .arg(quoteName(o->sqliteName()), quoteName(sc->srcs[0].alias));
        if (del->where) t->sql += QStringLiteral(" WHERE ") + expr(*del->where, *sc).sql;
        t->sql += returningClause(del->returning, o, del->alias, del->table);
    }
    // Taken after all clauses, because expressions ask for their parameters through param() while
    // they are being translated.
    t->params = params;
    // DML counts as writing even if no sequence or routine in it has set the translator's own
    // writes flag.
    t->writes = true;
    return t;
}

} // namespace zu::db::embedded
