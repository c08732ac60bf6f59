/*
 * Resolves names and FROM items against the open scopes and the catalog. fromItem() adds the
 * sources it meets to a scope and returns their SQLite text; name() later searches those scopes
 * from the innermost outwards. A name that is no column may still be a sequence or a routine
 * without arguments, which is handed on to call(). Sources must therefore be in the scope before
 * an expression that uses them is translated.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- names

std::optional<Translator::RoutineRef> Translator::resolveRoutine(const std::vector<Ident>& parts) const {
    // Turns a found unit into a reference. A unit without a native routine still gives a result,
    // with unitWithoutNative set, so call() can report it by its display name instead of as an
    // unknown identifier.
    auto unitRef = [&](const ObjectInfo* unit, const QString& routine) -> std::optional<RoutineRef> {
        // A unit the user may not run is not declared for it (PLS-00201, ORA-00904 in SQL), as in Oracle.
        if (access(*unit, objpriv::Execute) != Access::Granted) return std::nullopt;
        RoutineRef r;
        r.owner = unit->owner;
        const bool package = unit->type == u"PACKAGE";
        // A standalone function or procedure is looked up with an empty package name.
        r.index = findNative(package ? unit->name : QString(), routine);
        r.display =
            package ? unit->owner + u'.' + unit->name + u'.' + routine : unit->owner + u'.' + unit->name;
        r.unitWithoutNative = r.index < 0;
        return r;
    };
    auto isRoutineUnit = [](const ObjectInfo* o) {
        return o && (o->type == u"FUNCTION" || o->type == u"PROCEDURE");
    };
    if (parts.size() == 3) {
        const ObjectInfo* o = resolveObject(parts[0].name, parts[1].name);
        if (o && o->type == u"PACKAGE") return unitRef(o, parts[2].name);
        return std::nullopt;
    }
    if (parts.size() == 2) {
        // Two parts can mean package.routine or schema.routine, and the package reading is tried
        // first, in the user's schema and then in PUBLIC. The first package found decides: if the
        // user may not run it, the result is empty and the schema reading is not tried.
        for (const QString& owner : {m_ctx.user, QStringLiteral("PUBLIC")}) {
            const ObjectInfo* o = resolveObject(owner, parts[0].name);
            if (o && o->type == u"PACKAGE") return unitRef(o, parts[1].name);
        }
        const ObjectInfo* o = resolveObject(parts[0].name, parts[1].name);
        if (isRoutineUnit(o)) return unitRef(o, o->name);
        return std::nullopt;
    }
    if (parts.size() == 1) {
        // The user's own routine hides a PUBLIC one of the same name. A package does not match
        // here, since a bare package name cannot be called.
        for (const QString& owner : {m_ctx.user, QStringLiteral("PUBLIC")}) {
            const ObjectInfo* o = resolveObject(owner, parts[0].name);
            if (isRoutineUnit(o)) return unitRef(o, o->name);
        }
    }
    return std::nullopt;
}

// The order of the steps is the order of precedence: unquoted pseudo-columns such as SYSDATE, then
// columns and ROWID, then sequences, then routines without arguments. e.outer carries the (+)
// mark.
Ex Translator::name(const Expr& e, Scope& sc) {
    const std::vector<Ident>& p = e.parts;
    // current tells whether the column belongs to the innermost scope. A column of an enclosing
    // query is constant for this one, so it is left out of srcs, and a (+) on it is an error.
    auto columnEx = [&](Scope& owner, int srcIndex, int col, bool current) {
        const Src& s = owner.srcs[srcIndex];
        Ex x;
        x.sql = owner.unqualified ? quoteName(s.cols[col].label)
                                  : quoteName(s.alias) + u'.' + quoteName(s.cols[col].label);
        x.type = s.cols[col].type;
        x.columnRef = true;
        x.columnName = s.cols[col].label;
        if (current) {
            x.srcs.insert(srcIndex);
            if (e.outer) x.outerSrcs.insert(srcIndex);
        } else if (e.outer) {
            raiseOra(ora::outerJoinOnCorrelation);
        }
        return x;
    };
    auto rowidEx = [&](Scope& owner, int srcIndex, bool current) {
        const Src& s = owner.srcs[srcIndex];
        // A subquery has no object and a view is not a table; neither has a rowid of its own to
        // show.
        if (!s.object || s.object->type != u"TABLE") raiseOra(ora::rowidOfJoinView);
        Ex x;
        // The bare rowid is kept next to the encoded text so that compare() can search by SQLite's
        // key. x.sql combines it with the object id into the value the user sees.
        x.rowidRef =
            owner.unqualified ? QStringLiteral("rowid") : quoteName(s.alias) + QStringLiteral(".rowid");
        x.rowidObject = s.object->id;
        x.sql = QStringLiteral("ora_rowid(%1, %2)").arg(s.object->id).arg(x.rowidRef);
        x.type = SqlType::of(DataType::Rowid);
        // With -1, compare() treats a ROWID from an enclosing query as an ordinary value to search
        // for.
        x.rowidSrc = current ? srcIndex : -1;
        x.columnRef = true;
        x.columnName = QStringLiteral("ROWID");
        if (current) x.srcs.insert(srcIndex);
        return x;
    };
    // A one-part qualifier ignores the owner. A two-part one needs an owner to be recorded, which
    // is not the case for a source with an alias or for a subquery.
    auto matchesQualifier = [](const Src& s, const std::vector<Ident>& q) {
        if (q.size() == 1) return s.name == q[0].name;
        return q.size() == 2 && !s.owner.isEmpty() && s.owner == q[0].name && s.name == q[1].name;
    };
    auto findColumn = [](const Src& s, const QString& column) {
        for (size_t i = 0; i < s.cols.size(); ++i)
            if (s.cols[i].label == column) return static_cast<int>(i);
        return -1;
    };

    const QString last = p.back().name;
    if (p.size() == 1 && !p[0].quoted) {
        if (last == u"SYSDATE" || last == u"SYSTIMESTAMP" || last == u"CURRENT_DATE") {
            Ex x;
            // SYSDATE and USER come in as parameters, except with inlineOnly, where the text must
            // stand by itself and calls a function instead.
            x.sql = inlineOnly ? QStringLiteral("ora_sysdate()") : param(kSysdateParam);
            x.type = SqlType::of(DataType::Date);
            return x;
        }
        if (last == u"USER") {
            Ex x;
            x.sql = inlineOnly ? QStringLiteral("ora_user()") : param(kUserParam);
            x.type = SqlType::varchar(30);
            return x;
        }
        if (last == u"ROWNUM" || last == u"LEVEL") raiseOra(ora::unimplemented);
    }
    // In VALUES and PL/SQL no table is in scope: a name is a routine, a sequence or an error.
    if (!sc.columnsAllowed) {
    } else if (p.size() == 1) {
        // The nearest scope with a match wins, so an inner column hides an outer one of the same
        // name. Ambiguity is judged within a single scope: two sources that both have the column
        // raise.
        for (Scope* s = &sc; s; s = s->parent) {
            int found = -1, col = -1;
            for (size_t i = 0; i < s->srcs.size(); ++i) {
                const int c = findColumn(s->srcs[i], last);
                if (c >= 0) {
                    if (found >= 0) raiseOra(ora::columnAmbiguous);
                    found = static_cast<int>(i);
                    col = c;
                }
            }
            if (found >= 0) return columnEx(*s, found, col, s == &sc);
            // Tried after the columns, so a source with a real column of that label takes
            // precedence. A scope with exactly one table supplies the rowid, and one with no table
            // lets the search go on outwards.
            if (last == u"ROWID" && !p[0].quoted) {
                int tables = 0, which = -1;
                for (size_t i = 0; i < s->srcs.size(); ++i)
                    if (s->srcs[i].object && s->srcs[i].object->type == u"TABLE") {
                        ++tables;
                        which = static_cast<int>(i);
                    }
                if (tables == 1) return rowidEx(*s, which, s == &sc);
                if (tables > 1) raiseOra(ora::columnAmbiguous);
            }
        }
    } else if (p.size() <= 3) {
        const std::vector<Ident> q(p.begin(), p.end() - 1);
        for (Scope* s = &sc; s; s = s->parent) {
            for (size_t i = 0; i < s->srcs.size(); ++i) {
                if (!matchesQualifier(s->srcs[i], q)) continue;
                const int c = findColumn(s->srcs[i], last);
                if (c >= 0) return columnEx(*s, static_cast<int>(i), c, s == &sc);
                if (last == u"ROWID" && !p.back().quoted) return rowidEx(*s, static_cast<int>(i), s == &sc);
                // Once a source matches the qualifier the search ends here, even if the column is
                // missing. An inner T without column C therefore does not fall back to a T in an
                // enclosing query.
                invalidIdentifier(p);
            }
        }
    }
    if (!sc.columnsAllowed && p.size() == 1) {
        // A bare name in VALUES: Oracle's message for a column where none is allowed.
        const bool isRoutine = resolveRoutine(p).has_value();
        if (!isRoutine) raiseOra(ora::columnNotAllowed);
    }
    // seq.NEXTVAL, schema.seq.NEXTVAL
    if (p.size() >= 2 && (last == u"NEXTVAL" || last == u"CURRVAL")) {
        const ObjectInfo* seq = nullptr;
        if (p.size() == 2) {
            // The user's own sequence comes before a PUBLIC one. With three parts the schema is
            // given, and no other is searched.
            seq = resolveObject(m_ctx.user, p[0].name);
            if (!seq) seq = resolveObject(QStringLiteral("PUBLIC"), p[0].name);
        } else if (p.size() == 3) {
            seq = resolveObject(p[0].name, p[1].name);
        }
        if (seq && seq->type == u"SEQUENCE") {
            // A hidden sequence is reported like a missing one, while one that is visible but not
            // granted gets its own error.
            switch (access(*seq, objpriv::Select)) {
            case Access::Hidden:
                raiseOra(ora::sequenceDoesNotExist);
            case Access::Denied:
                raiseOra(ora::insufficientPrivileges);
            case Access::Granted:
                break;
            }
            Ex x;
            x.sql = QStringLiteral("ora_%1(%2, %3)")
                        .arg(last == u"NEXTVAL" ? QStringLiteral("nextval") : QStringLiteral("currval"),
                             quoteLiteral(seq->owner), quoteLiteral(seq->name));
            x.type = SqlType::number();
            // NEXTVAL advances the sequence, so even a plain SELECT using it counts as writing;
            // CURRVAL leaves the flag alone.
            if (last == u"NEXTVAL") writes = true;
            return x;
        }
        if (p.size() == 2 || p.size() == 3) raiseOra(ora::sequenceDoesNotExist);
    }
    // A function without arguments and without parentheses (zula.pckLogParam.getUser).
    if (auto r = resolveRoutine(p)) {
        // Passing an empty call node through call() gives this form the same checks on required
        // arguments, OUT parameters and writes as the form with parentheses. Positions are copied
        // from the name, so they still point into the source.
        Expr asCall;
        asCall.k = Expr::K::Call;
        asCall.parts = p;
        asCall.pos = e.pos;
        asCall.end = e.end;
        return call(asCall, sc);
    }
    invalidIdentifier(p);
}

// --------------------------------------------------------------------------- relations

Src& Translator::addSource(Scope& sc, Src src) {
    // Oracle accepts a name twice in FROM and complains only when a column reference is ambiguous.
    sc.srcs.push_back(std::move(src));
    // The reference points into sc.srcs, so it should be used before another source is added,
    // which may move the elements.
    return sc.srcs.back();
}

// Returns the text for one FROM item and adds its sources to sc on the way. A join calls this for
// both sides with ansi set, so sources below a JOIN are marked as such.
QString Translator::fromItem(const FromItem& f, Scope& sc, bool ansi) {
    if (f.k == FromItem::K::Join) {
        // Both sides are added before the ON condition is translated, so the condition can name
        // columns from either.
        const QString left = fromItem(*f.left, sc, true);
        const QString right = fromItem(*f.right, sc, true);
        const char* kw = "JOIN";
        switch (f.joinType) {
        case FromItem::JoinType::Inner:
            kw = "JOIN";
            break;
        case FromItem::JoinType::Left:
            kw = "LEFT JOIN";
            break;
        case FromItem::JoinType::Right:
        case FromItem::JoinType::Full:
            raiseOra(ora::unimplemented);
        case FromItem::JoinType::Cross:
            kw = "CROSS JOIN";
            break;
        }
        QString sql = QStringLiteral("%1 %2 %3").arg(left, QLatin1String(kw), right);
        if (f.on) {
            Ex on = expr(*f.on, sc);
            // The (+) notation cannot be combined with JOIN syntax.
            if (!on.outerSrcs.isEmpty()) raiseOra(ora::outerJoinWithAnsiJoin);
            sql += QStringLiteral(" ON ") + on.sql;
        }
        return sql;
    }
    Src src;
    src.alias = newAlias();
    src.ansi = ansi;
    if (f.k == FromItem::K::Subquery) {
        // No parent scope is passed, so a subquery in FROM cannot refer to its neighbours or to an
        // enclosing query.
        SelectOut sub = select(*f.sub, nullptr);
        src.cols = sub.cols;
        src.name = f.alias ? f.alias->name : QString();
        src.fromSql = QStringLiteral("(%1) AS %2").arg(sub.sql, quoteName(src.alias));
    } else {
        const ObjectInfo* o = resolveRelation(m_cat, m_ctx.user, f.name);
        if (!o) raiseOra(ora::tableOrViewDoesNotExist);
        requireAccess(*o, objpriv::Select);
        // A view's SQL cannot read a live view (its rows exist only while a statement reads them).
        if (inlineOnly && o->owner == u"SYS" && isLiveView(o->name)) raiseOra(ora::insufficientPrivileges);
        src.object = o;
        for (const ColumnInfo& c : o->columns)
            src.cols.push_back({c.name, c.type});
        if (f.alias)
            src.name = f.alias->name;
        else {
            src.name = f.name.back().name;
            // Written as schema.table, the table can be named so; unqualified, by its own schema too.
            src.owner = f.name.size() == 2 ? f.name[0].name : o->owner;
        }
        // The generated alias, not the user's name, identifies the source in SQLite, so the same
        // table or name can occur twice in FROM without a clash.
        src.fromSql = QStringLiteral("%1 AS %2").arg(quoteName(o->sqliteName()), quoteName(src.alias));
    }
    // src is moved from here, so the text is read from the stored copy.
    Src& added = addSource(sc, std::move(src));
    return added.fromSql;
}

} // namespace zu::db::embedded
