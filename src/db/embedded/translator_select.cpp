/*
 * Turns a parsed query into SQLite text, together with the columns it yields. select() compiles
 * the terms of a UNION or MINUS chain in order, through queryBlock() for a plain block or through
 * itself for a nested query, then joins their SQL and adds ORDER BY. queryBlock() fills a Scope
 * from the FROM entries and compiles the later clauses against it, switching its aggregatesAllowed
 * flag from clause to clause. checkGrouped() enforces the grouping rules by comparing compiled SQL
 * text.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- queries

void Translator::checkGrouped(const Expr& e, Scope& sc, const QStringList& groupSqls, bool hasGroupBy) {
    if (e.k == Expr::K::Call && e.parts.size() == 1 && isAggregateName(e.parts[0].name)) return;
    const bool saved = sc.aggregatesAllowed;
    // The expression is compiled again for its text and sources, so the flag must admit an
    // aggregate nested in it, as in SUM(x) + 1.
    sc.aggregatesAllowed = true;
    Ex x = expr(e, sc);
    sc.aggregatesAllowed = saved;
    // An expression passes as a whole if its text is in GROUP BY or it reads no source of this
    // level. With GROUP BY a, the item a + 1 does neither, so its arguments are visited: a is in
    // the list and 1 reads nothing, hence it is accepted.
    if (groupSqls.contains(x.sql) || x.srcs.isEmpty()) return;
    if (e.k == Expr::K::Name) {
        if (hasGroupBy) raiseOra(ora::notGroupByExpression);
        raiseOra(ora::notSingleGroup);
    }
    if (e.k == Expr::K::Subquery || e.k == Expr::K::Exists || e.k == Expr::K::InSelect) return;
    for (const ExprPtr& a : e.args)
        checkGrouped(*a, sc, groupSqls, hasGroupBy);
}

Translator::BlockOut Translator::queryBlock(const QueryBlock& q, Scope* parent, const QStringList* aliases) {
    BlockOut out;
    // On the heap, so that its address survives moving the BlockOut: scopes of nested queries
    // point to it as their parent, and select() returns to it for ORDER BY.
    out.scope = std::make_unique<Scope>();
    Scope& sc = *out.scope;
    sc.parent = parent;
    // FROM: every entry first, so that ON conditions and the WHERE clause see all of them.
    QStringList entries;
    std::vector<std::vector<int>> entrySources;
    for (const FromItem& f : q.from) {
        const size_t before = sc.srcs.size();
        entries << fromItem(f, sc, f.k == FromItem::K::Join);
        std::vector<int> idx;
        for (size_t i = before; i < sc.srcs.size(); ++i)
            idx.push_back(static_cast<int>(i));
        entrySources.push_back(idx);
    }
    // WHERE, with Oracle's (+) conditions moved into LEFT JOINs.
    QStringList where;
    if (q.where) {
        std::vector<const Expr*> conjuncts;
        if (q.where->k == Expr::K::And)
            for (const ExprPtr& a : q.where->args)
                conjuncts.push_back(a.get());
        else
            conjuncts.push_back(q.where.get());
        // Conditions are handled one by one, since a (+) condition has to leave WHERE for the ON
        // of its table; in WHERE it would drop the rows the outer join adds.
        for (const Expr* c : conjuncts) {
            Ex x = expr(*c, sc);
            if (x.outerSrcs.isEmpty()) {
                where << x.sql;
                continue;
            }
            if (x.isOr) raiseOra(ora::outerJoinInOrOrIn);
            if (x.outerSrcs.size() > 1) raiseOra(ora::oneOuterJoinedTable);
            // For FROM a, b WHERE a.id = b.id(+) the marked source is b, index 1: the condition
            // goes to its ON list and b now depends on source 0.
            const int o = *x.outerSrcs.begin();
            Src& s = sc.srcs[static_cast<size_t>(o)];
            if (s.ansi) raiseOra(ora::outerJoinWithAnsiJoin);
            s.outer = true;
            s.onConds << x.sql;
            for (int d : x.srcs)
                if (d != o) s.dependsOn.insert(d);
        }
    }
    QStringList inner;
    std::vector<int> outer;
    QSet<int> placed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::vector<int>& idx = entrySources[static_cast<size_t>(i)];
        if (idx.size() == 1 && sc.srcs[static_cast<size_t>(idx[0])].outer) {
            outer.push_back(idx[0]);
            continue;
        }
        inner << entries[i];
        for (int k : idx)
            placed.insert(k);
    }
    QString from = inner.join(QStringLiteral(", "));
    // An ON condition needs its tables to the left, so a table is added once all it depends on is
    // placed. If c depends on b and b on a, b is joined first, then c, whatever their order in
    // FROM. A round that finds no table ready means a cycle and raises the error.
    while (!outer.empty()) {
        auto it = std::find_if(outer.begin(), outer.end(), [&](int k) {
            for (int d : sc.srcs[static_cast<size_t>(k)].dependsOn)
                if (!placed.contains(d)) return false;
            return true;
        });
        if (it == outer.end()) raiseOra(ora::outerJoinedBothWays);
        const Src& s = sc.srcs[static_cast<size_t>(*it)];
        if (from.isEmpty())
            from = s.fromSql; // every table is optional: Oracle joins them all the same
        else
            from += QStringLiteral(" LEFT JOIN %1 ON (%2)")
                        .arg(s.fromSql, s.onConds.join(QStringLiteral(" AND ")));
        placed.insert(*it);
        outer.erase(it);
    }
    // Select list.
    sc.aggregatesAllowed = true;
    QStringList items;
    QStringList itemSqls;
    std::vector<const Expr*> itemExprs;
    bool anyAggregate = false;
    // The number of columns so far is this one's position, star columns included, and picks its
    // name from aliases; past the end of that list the label serves. out.cols keeps the label
    // either way, and ORDER BY names are matched against it.
    auto addItem = [&](const Ex& x, const QString& label) {
        const QString name = aliases && static_cast<qsizetype>(out.cols.size()) < aliases->size()
                                 ? aliases->at(static_cast<qsizetype>(out.cols.size()))
                                 : label;
        items << x.sql + QStringLiteral(" AS ") + quoteName(name);
        itemSqls << x.sql;
        out.cols.push_back({label, x.type});
    };
    for (const SelectItem& item : q.items) {
        if (item.star) {
            bool any = false;
            for (size_t i = 0; i < sc.srcs.size(); ++i) {
                const Src& s = sc.srcs[i];
                if (!item.starOwner.empty()) {
                    const bool match = item.starOwner.size() == 1
                                           ? s.name == item.starOwner[0].name
                                           : (!s.owner.isEmpty() && s.owner == item.starOwner[0].name &&
                                              s.name == item.starOwner[1].name);
                    if (!match) continue;
                }
                any = true;
                for (const ResultColumn& c : s.cols) {
                    Ex x;
                    x.sql = quoteName(s.alias) + u'.' + quoteName(c.label);
                    x.type = c.type;
                    x.srcs.insert(static_cast<int>(i));
                    addItem(x, c.label);
                    // A null keeps this list parallel to itemSqls and marks a star column, which
                    // has no expression to walk.
                    itemExprs.push_back(nullptr);
                }
            }
            if (!any) invalidIdentifier(item.starOwner);
            continue;
        }
        Ex x = expr(*item.expr, sc);
        anyAggregate = anyAggregate || x.aggregate;
        QString label = item.alias ? item.alias->name : (x.columnRef ? x.columnName : item.label);
        addItem(x, label);
        itemExprs.push_back(item.expr.get());
    }
    sc.aggregatesAllowed = false;
    QStringList groupBy;
    for (const ExprPtr& g : q.groupBy)
        groupBy << expr(*g, sc).sql;
    QString having;
    if (q.having) {
        sc.aggregatesAllowed = true;
        Ex h = expr(*q.having, sc);
        // HAVING makes the block an aggregate one even without GROUP BY or an aggregate function,
        // so its select list must then obey the grouping rules.
        anyAggregate = true;
        having = h.sql;
    }
    out.aggregated = anyAggregate || !groupBy.isEmpty();
    out.groupSqls = groupBy;
    if (out.aggregated) {
        for (size_t i = 0; i < itemExprs.size(); ++i) {
            if (itemExprs[i]) {
                checkGrouped(*itemExprs[i], sc, groupBy, !groupBy.isEmpty());
            } else if (!groupBy.contains(itemSqls[static_cast<qsizetype>(i)])) {
                raiseOra(groupBy.isEmpty() ? ora::notSingleGroup : ora::notGroupByExpression);
            }
        }
        if (q.having) checkGrouped(*q.having, sc, groupBy, !groupBy.isEmpty());
    }
    // Left for select(): an ORDER BY expression compiled later in this scope may hold an aggregate
    // if the block is aggregated.
    sc.aggregatesAllowed = out.aggregated;
    QString sql = QStringLiteral("SELECT ") + (q.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                  items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!groupBy.isEmpty()) sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    if (!having.isEmpty()) sql += QStringLiteral(" HAVING ") + having;
    out.sql = sql;
    return out;
}

Translator::SelectOut Translator::select(const Select& s, Scope* parent, const QStringList* aliases) {
    SelectOut out;
    std::vector<BlockOut> blocks;
    QStringList sqls;
    for (size_t i = 0; i < s.terms.size(); ++i) {
        const Select::Term& t = s.terms[i];
        const QStringList* a = i == 0 ? aliases : nullptr;
        if (t.nested) {
            // SQLite takes no parenthesised query as a term of a compound, hence the SELECT *
            // wrapper. The block made here has no scope.
            SelectOut n = select(*t.nested, parent, a);
            BlockOut b;
            b.sql = QStringLiteral("SELECT * FROM (%1)").arg(n.sql);
            b.cols = n.cols;
            blocks.push_back(std::move(b));
        } else {
            blocks.push_back(queryBlock(*t.block, parent, a));
        }
        if (i > 0 && blocks[i].cols.size() != blocks[0].cols.size()) raiseOra(ora::resultColumnCount);
        sqls << blocks[i].sql;
    }
    out.cols = blocks[0].cols;
    // A column of unknown type in the first term takes the first known type from the later ones:
    // Unknown, Unknown, Number gives Number.
    for (size_t i = 1; i < blocks.size(); ++i)
        for (size_t c = 0; c < out.cols.size(); ++c)
            if (out.cols[c].type.type == DataType::Unknown) out.cols[c].type = blocks[i].cols[c].type;
    QString sql = sqls[0];
    for (qsizetype i = 1; i < sqls.size(); ++i) {
        QString op = s.ops[i - 1];
        if (op == u"MINUS") op = QStringLiteral("EXCEPT");
        sql += u' ' + op + u' ' + sqls[i];
    }
    if (!s.orderBy.empty()) {
        // A lone nested term counts as compound too, since it has no scope to compile an
        // expression in.
        const bool compound = s.terms.size() > 1 || !blocks[0].scope;
        QStringList order;
        for (const OrderItem& item : s.orderBy) {
            int pos = -1;
            const Expr& e = *item.expr;
            if (e.k == Expr::K::Number) {
                bool ok = false;
                pos = e.text.toInt(&ok);
                if (!ok || pos < 1 || pos > static_cast<int>(out.cols.size())) raiseOra(ora::orderByNumber);
            } else if (e.k == Expr::K::Name && e.parts.size() == 1) {
                int hits = 0;
                for (size_t c = 0; c < out.cols.size(); ++c)
                    if (out.cols[c].label == e.parts[0].name) {
                        if (pos < 0) pos = static_cast<int>(c) + 1;
                        ++hits;
                    }
                if (hits > 1) raiseOra(ora::ambiguousSelectColumn);
            }
            QString term;
            // A position is emitted rather than the name, since the SQL may carry the caller's
            // alias instead of the label.
            if (pos > 0) {
                term = QString::number(pos);
            } else {
                if (compound) raiseOra(ora::orderByNumber);
                Scope& sc = *blocks[0].scope;
                Ex x = expr(e, sc);
                if (blocks[0].aggregated)
                    checkGrouped(e, sc, blocks[0].groupSqls, !blocks[0].groupSqls.isEmpty());
                term = x.sql;
            }
            // Oracle sorts nulls as the largest values and SQLite as the smallest, so their place
            // is always written out: unspecified (0) gives NULLS LAST for ASC and NULLS FIRST for
            // DESC.
            const bool nullsFirst = item.nulls == 1 || (item.nulls == 0 && item.desc);
            order << term + (item.desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                         (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    out.sql = sql;
    out.forUpdate = s.forUpdate;
    return out;
}

} // namespace zu::db::embedded
