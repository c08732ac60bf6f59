/*
 * Turns queries and INSERT, UPDATE and DELETE statements into trees by recursive descent over the
 * parser's token stream, which the methods advance as they read. select() goes through
 * selectTerm() to queryBlock(), whose FROM list is read by fromItem() and fromPrimary(); a
 * bracketed query leads back into select(). The three DML methods start after their first keyword
 * and finish with expectEnd(). select() does not check for the end, because a closing bracket or a
 * RETURNING clause may follow it.
 */
#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- queries

// query ::= term [{UNION [ALL] | INTERSECT | MINUS} term]...
//           [ORDER BY expr [ASC | DESC] [NULLS {FIRST | LAST}], ...]
//           [FOR UPDATE [OF name, ...] [NOWAIT | WAIT [n]] [SKIP LOCKED]]
SelectPtr Parser::select() {
    Level level(*this);
    auto s = std::make_unique<Select>();
    s->terms.push_back(selectTerm());
    for (;;) {
        QString op;
        if (acceptKw(u"UNION"))
            op = acceptKw(u"ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
        else if (acceptKw(u"INTERSECT"))
            op = QStringLiteral("INTERSECT");
        else if (acceptKw(u"MINUS"))
            op = QStringLiteral("MINUS");
        else
            break;
        // Terms and operators stay flat in source order, with no precedence applied: ops[i] stands
        // between terms[i] and terms[i + 1]. For a UNION ALL b MINUS c there are three terms and
        // the operators UNION ALL, MINUS.
        s->ops << op;
        s->terms.push_back(selectTerm());
    }
    // Read after the last term, so the ordering belongs to the whole set operation; a bracketed
    // term can carry its own.
    if (isKw(u"ORDER")) {
        next();
        expectKw(u"BY");
        do {
            OrderItem item;
            item.expr = expr();
            if (acceptKw(u"DESC"))
                item.desc = true;
            else
                acceptKw(u"ASC");
            if (acceptKw(u"NULLS")) {
                if (acceptKw(u"FIRST"))
                    item.nulls = 1;
                else if (acceptKw(u"LAST"))
                    item.nulls = 2;
                else
                    raiseOra(ora::missingKeyword);
            }
            s->orderBy.push_back(std::move(item));
        } while (acceptOp(u","));
    }
    // Both words are checked before either is consumed, so a FOR that begins something else is
    // left for the caller.
    if (isKw(u"FOR") && isKw(u"UPDATE", 1)) {
        next();
        next();
        s->forUpdate = true;
        if (acceptKw(u"OF")) {
            do {
                // The names are checked for form and dropped; the tree records just that FOR
                // UPDATE was present.
                dottedName(ora::invalidIdentifier);
            } while (acceptOp(u","));
        }
        // NOWAIT short-circuits the test, so WAIT cannot follow it. The number after WAIT is
        // optional, and none of these choices is kept.
        if (!acceptKw(u"NOWAIT") && acceptKw(u"WAIT")) {
            if (peek().type == Tok::Number) next();
        }
        if (acceptKw(u"SKIP")) expectKw(u"LOCKED");
    }
    return s;
}

// term ::= (query) | query-block
Select::Term Parser::selectTerm() {
    Select::Term term;
    if (isOp(u"(")) {
        next();
        // Going back to select() rather than queryBlock() lets the brackets hold set operators and
        // an ORDER BY of their own.
        term.nested = select();
        expectOp(u")");
        return term;
    }
    term.block = queryBlock();
    return term;
}

// alias ::= [AS] name        (a table's alias without AS)
std::optional<Ident> Parser::alias(bool tableAlias) {
    if (acceptKw(u"AS")) {
        if (tableAlias) raiseOra(ora::notProperlyEnded);
        return ident(ora::fromNotFound);
    }
    const Token& t = peek();
    // Quotes take away a word's keyword meaning, so this comes before the reserved-word test.
    if (t.type == Tok::QuotedIdent) return ident();
    // A refused word is not consumed: it stays as the next token for the caller's following
    // clause. Words in fromContinuations() are refused for tables but can still name a select
    // item.
    if (t.type == Tok::Ident && !reservedWords().contains(t.text) &&
        !(tableAlias && fromContinuations().contains(t.text)))
        return ident();
    return std::nullopt;
}

// query-block ::= SELECT [DISTINCT | UNIQUE | ALL] {* | name.* | name.name.* | expr [alias]}, ...
//                 FROM from-item, ... [WHERE expr] [GROUP BY expr, ...] [HAVING expr]
std::unique_ptr<QueryBlock> Parser::queryBlock() {
    if (!acceptKw(u"SELECT")) {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        raiseOra(ora::missingSelect);
    }
    auto q = std::make_unique<QueryBlock>();
    if (acceptKw(u"DISTINCT") || acceptKw(u"UNIQUE"))
        q->distinct = true;
    else
        acceptKw(u"ALL");
    do {
        SelectItem item;
        if (isOp(u"*")) {
            next();
            item.star = true;
        } else if (isIdentTok(peek()) && peek(1).op(u".") && peek(2).op(u"*")) {
            item.star = true;
            item.starOwner.push_back(ident());
            next();
            next();
        } else if (isIdentTok(peek()) && peek(1).op(u".") && isIdentTok(peek(2)) && peek(3).op(u".") &&
                   peek(4).op(u"*")) {
            item.star = true;
            item.starOwner.push_back(ident());
            next();
            item.starOwner.push_back(ident());
            next();
            next();
        } else {
            item.expr = expr();
            // The label comes from the source text of the expression, with end exclusive, and is
            // taken whether or not an alias follows. In SELECT a + 1 b the expression runs from 7
            // to 12, so the slice is the five characters a + 1.
            item.label = labelOf(QStringView(m_text).mid(item.expr->pos, item.expr->end - item.expr->pos));
            item.alias = alias(false);
        }
        q->items.push_back(std::move(item));
    } while (acceptOp(u","));
    if (!acceptKw(u"FROM")) {
        if (peek().kw(u"INTO")) raiseOra(ora::unimplemented);
        raiseOra(ora::fromNotFound);
    }
    do {
        q->from.push_back(fromItem());
    } while (acceptOp(u","));
    if (acceptKw(u"WHERE")) q->where = expr();
    // Hierarchical queries are refused here, with or without a WHERE before them.
    if (isKw(u"CONNECT") || isKw(u"START")) raiseOra(ora::unimplemented);
    if (isKw(u"GROUP")) {
        next();
        expectKw(u"BY");
        do {
            q->groupBy.push_back(expr());
        } while (acceptOp(u","));
    }
    // Does not depend on GROUP BY: a query may have HAVING alone.
    if (acceptKw(u"HAVING")) q->having = expr();
    return q;
}

// from-primary ::= (from-item) | (query) [alias] | name [alias]
FromItem Parser::fromPrimary() {
    FromItem item;
    item.pos = peek().pos;
    if (isOp(u"(")) {
        next();
        if (!startsSelect(0)) {
            // A parenthesised join.
            item = fromItem();
            expectOp(u")");
            return item;
        }
        item.k = FromItem::K::Subquery;
        item.sub = select();
        expectOp(u")");
    } else {
        item.k = FromItem::K::Table;
        item.name = dottedName();
        if (isOp(u"@")) raiseOra(ora::unimplemented);
    }
    item.alias = alias(true);
    return item;
}

// from-item ::= from-primary [{[INNER] JOIN | {LEFT | RIGHT | FULL} [OUTER] JOIN} from-primary ON expr
//                             | CROSS JOIN from-primary]...
FromItem Parser::fromItem() {
    Level level(*this);
    // Joins group to the left: a JOIN b JOIN c becomes a join of (a JOIN b) with c. Since the
    // right side is read by fromPrimary(), a join there needs brackets.
    FromItem left = fromPrimary();
    for (;;) {
        FromItem::JoinType type;
        if (isKw(u"JOIN") || (isKw(u"INNER") && isKw(u"JOIN", 1))) {
            if (isKw(u"INNER")) next();
            next();
            type = FromItem::JoinType::Inner;
        } else if (isKw(u"LEFT") || isKw(u"RIGHT") || isKw(u"FULL")) {
            // The word is copied because reading OUTER and JOIN moves past its token before the
            // type is chosen.
            const QString w = next().text;
            acceptKw(u"OUTER");
            expectKw(u"JOIN");
            type = w == u"LEFT"    ? FromItem::JoinType::Left
                   : w == u"RIGHT" ? FromItem::JoinType::Right
                                   : FromItem::JoinType::Full;
        } else if (isKw(u"CROSS")) {
            next();
            expectKw(u"JOIN");
            type = FromItem::JoinType::Cross;
        } else if (isKw(u"NATURAL")) {
            raiseOra(ora::unimplemented);
        } else {
            return left;
        }
        FromItem join;
        join.k = FromItem::K::Join;
        join.pos = left.pos;
        join.joinType = type;
        // left is moved from here, so its position had to be copied first; the new join takes its
        // place at the end of the round.
        join.left = std::make_unique<FromItem>(std::move(left));
        join.right = std::make_unique<FromItem>(fromPrimary());
        if (type != FromItem::JoinType::Cross) {
            if (isKw(u"USING")) raiseOra(ora::unimplemented);
            expectKw(u"ON");
            join.on = expr();
        }
        left = std::move(join);
    }
}

// --------------------------------------------------------------------------- DML

// returning ::= {RETURNING | RETURN} expr, ... INTO :bind, ...
std::optional<Returning> Parser::returning() {
    if (!acceptKw(u"RETURNING") && !acceptKw(u"RETURN")) return std::nullopt;
    Returning r;
    do {
        r.exprs.push_back(expr());
    } while (acceptOp(u","));
    expectKw(u"INTO", ora::missingInto);
    do {
        if (peek().type != Tok::Bind) raiseOra(ora::bindDoesNotExist);
        r.into << next().text;
    } while (acceptOp(u","));
    // Binds and expressions pair up by position, so the counts must agree. RETURNING a, b INTO :x
    // has one bind for two expressions and raises notEnoughValues; a third bind would raise
    // tooManyValues.
    if (r.into.size() != static_cast<qsizetype>(r.exprs.size()))
        raiseOra(r.into.size() < static_cast<qsizetype>(r.exprs.size()) ? ora::notEnoughValues
                                                                        : ora::tooManyValues);
    return r;
}

// insert ::= INSERT INTO name [alias] [(columns)] {VALUES (expr, ...) | query} [returning]
Statement Parser::insert() {
    expectKw(u"INTO", ora::missingInto);
    InsertStmt s;
    s.table = dottedName();
    // VALUES and SELECT are excluded first so that neither is tried as an alias.
    if (isIdentTok(peek()) && !isKw(u"VALUES") && !isKw(u"SELECT")) s.alias = alias(true);
    // A bracket here may open a column list or a bracketed query; startsSelect() tells them apart.
    // Without a list, columns stays empty.
    if (isOp(u"(") && !startsSelect(0)) {
        next();
        do {
            std::vector<Ident> col = dottedName(ora::invalidIdentifier);
            // Any qualifier is dropped: t.a is stored as a.
            s.columns.push_back(col.back());
        } while (acceptOp(u","));
        expectOp(u")");
    }
    if (acceptKw(u"VALUES")) {
        expectOp(u"(");
        do {
            s.values.push_back(expr());
        } while (acceptOp(u","));
        expectOp(u")");
    } else if (startsSelect(0)) {
        s.select = select();
    } else {
        raiseOra(ora::missingValues);
    }
    s.returning = returning();
    expectEnd();
    return s;
}

// update ::= UPDATE name [alias] SET column = expr, ... [WHERE expr] [returning]
Statement Parser::update() {
    UpdateStmt s;
    s.table = dottedName();
    // alias() has to refuse SET, or the keyword would be taken for the table's alias and the next
    // check would fail.
    s.alias = alias(true);
    expectKw(u"SET");
    do {
        if (isOp(u"(")) raiseOra(ora::unimplemented);
        std::vector<Ident> col = dottedName(ora::invalidIdentifier);
        expectOp(u"=");
        // Assignments keep their source order, and a column named twice yields two entries.
        s.sets.emplace_back(col.back(), expr());
    } while (acceptOp(u","));
    if (acceptKw(u"WHERE")) s.where = expr();
    s.returning = returning();
    expectEnd();
    return s;
}

// delete ::= DELETE [FROM] name [alias] [WHERE expr] [returning]
Statement Parser::remove() {
    acceptKw(u"FROM");
    DeleteStmt s;
    s.table = dottedName();
    s.alias = alias(true);
    if (acceptKw(u"WHERE")) s.where = expr();
    s.returning = returning();
    expectEnd();
    return s;
}

} // namespace zu::db::embedded
