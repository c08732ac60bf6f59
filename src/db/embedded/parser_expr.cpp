/*
 * Turns the tokens at the cursor into one expression tree by recursive descent, one method per
 * precedence level, from OR as the loosest down to literals, names and calls. A level takes its
 * left operand from the next tighter one, then looks at the current token to decide whether to
 * wrap that operand in a larger node. Parentheses, call arguments and CASE parts lead back to
 * expr(), and subqueries go to select(). A node starts with make(), receives its children and then
 * goes through close(), which reads both the children and the cursor. Syntax errors leave through
 * raiseOra(), so no partial tree is returned.
 */
#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- expressions

// expr ::= or-expr
ExprPtr Parser::expr() {
    // One pair of parentheses costs three levels, because expr(), notExpr() and unary() each hold
    // a guard: starting from level 0, `(1)` reaches level 6.
    Level level(*this);
    return orExpr();
}

// or-expr ::= and-expr [OR and-expr]...
ExprPtr Parser::orExpr() {
    return chain(u"OR", Expr::K::Or, &Parser::andExpr);
}

// and-expr ::= not-expr [AND not-expr]...
ExprPtr Parser::andExpr() {
    return chain(u"AND", Expr::K::And, &Parser::notExpr);
}

// chain ::= operand [keyword operand]...
// a KW b KW c ... as one node with every operand, or the single operand alone.
ExprPtr Parser::chain(QStringView keyword, Expr::K kind, ExprPtr (Parser::*operand)()) {
    ExprPtr left = (this->*operand)();
    if (!isKw(keyword)) return left;
    // `a OR b OR c` gives one Or node with three args and depth 2, so a long condition list does
    // not use up the nesting limit. The position has to be read here, before left is moved away.
    auto e = make(kind, left->pos);
    e->args.push_back(std::move(left));
    while (acceptKw(keyword))
        e->args.push_back((this->*operand)());
    close(*e);
    return e;
}

// not-expr ::= NOT not-expr | predicate
ExprPtr Parser::notExpr() {
    // `NOT NOT a` recurses here without passing through expr(), so this method needs its own
    // guard. The innermost operand is a whole predicate, which makes `NOT a = b` negate the
    // comparison and not just `a`.
    Level level(*this);
    if (isKw(u"NOT")) {
        const qsizetype pos = next().pos;
        auto e = make(Expr::K::Not, pos);
        e->args.push_back(notExpr());
        close(*e);
        return e;
    }
    return predicate();
}

// predicate ::= EXISTS (query) | additive [{= | <> | != | ^= | < | > | <= | >=} additive
//             | [NOT] LIKE additive [ESCAPE additive] | [NOT] IN ({query | expr, ...})
//             | [NOT] BETWEEN additive AND additive | IS [NOT] NULL]
ExprPtr Parser::predicate() {
    if (isKw(u"EXISTS")) {
        const qsizetype pos = next().pos;
        expectOp(u"(");
        auto e = make(Expr::K::Exists, pos);
        e->sub = select();
        expectOp(u")");
        close(*e);
        return e;
    }
    ExprPtr left = additive();
    const Token& t = peek();
    // Comparisons do not chain: one operator is taken and the node returned, so in `a = b = c` the
    // second `=` is left for the caller to deal with.
    if (t.type == Tok::Op && (t.text == u"=" || t.text == u"<>" || t.text == u"!=" || t.text == u"^=" ||
                              t.text == u"<" || t.text == u">" || t.text == u"<=" || t.text == u">=")) {
        QString op = next().text;
        // Three spellings of inequality become one, so code that reads the tree has a single text
        // to test for.
        if (op == u"!=" || op == u"^=") op = QStringLiteral("<>");
        if (isKw(u"ANY") || isKw(u"SOME") || isKw(u"ALL")) raiseOra(ora::unimplemented);
        auto e = make(Expr::K::Cmp, left->pos);
        e->text = op;
        e->args.push_back(std::move(left));
        e->args.push_back(additive());
        close(*e);
        return e;
    }
    bool negated = false;
    // NOT is consumed only when the token after it is LIKE, IN or BETWEEN. Otherwise the cursor
    // stays on it and the left operand is returned alone.
    if (isKw(u"NOT") && (isKw(u"LIKE", 1) || isKw(u"IN", 1) || isKw(u"BETWEEN", 1))) {
        next();
        negated = true;
    }
    if (acceptKw(u"LIKE")) {
        auto e = make(Expr::K::Like, left->pos);
        e->negated = negated;
        e->args.push_back(std::move(left));
        e->args.push_back(additive());
        // args holds the value and the pattern; a third entry exists only when ESCAPE was written.
        if (acceptKw(u"ESCAPE")) e->args.push_back(additive());
        close(*e);
        return e;
    }
    if (acceptKw(u"IN")) {
        expectOp(u"(");
        // A query goes into sub and args keeps just the tested value. A list goes into args behind
        // that value, so `x IN (1, 2)` gives x, 1, 2.
        if (startsSelect(0)) {
            auto e = make(Expr::K::InSelect, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->sub = select();
            expectOp(u")");
            close(*e);
            return e;
        }
        auto e = make(Expr::K::In, left->pos);
        e->negated = negated;
        e->args.push_back(std::move(left));
        do {
            e->args.push_back(expr());
        } while (acceptOp(u","));
        expectOp(u")");
        close(*e);
        return e;
    }
    if (acceptKw(u"BETWEEN")) {
        auto e = make(Expr::K::Between, left->pos);
        e->negated = negated;
        e->args.push_back(std::move(left));
        // The bounds are parsed by additive(), which stops at AND. In `x BETWEEN 1 AND 2 AND y`
        // the first AND therefore separates the bounds, and the second is left for andExpr().
        e->args.push_back(additive());
        expectKw(u"AND");
        e->args.push_back(additive());
        close(*e);
        return e;
    }
    if (negated) unexpected();
    if (acceptKw(u"IS")) {
        auto e = make(Expr::K::IsNull, left->pos);
        e->negated = acceptKw(u"NOT");
        if (!acceptKw(u"NULL")) raiseOra(ora::missingNullKeyword);
        e->args.push_back(std::move(left));
        close(*e);
        return e;
    }
    return left;
}

// additive ::= multiplicative [{+ | - | ||} multiplicative]...
ExprPtr Parser::additive() {
    ExprPtr left = multiplicative();
    for (;;) {
        const Token& t = peek();
        if (t.op(u"+") || t.op(u"-")) {
            // "(+)" after a column is the outer-join mark, handled in primary().
            const QString op = next().text;
            // The node built so far becomes the first child of the new one, so `a - b - c` reads
            // as `(a - b) - c`. Each operator deepens the tree without deepening the call stack,
            // which means close() and not Level limits the chain: 200 plain names reach depth 200,
            // and one more is refused.
            auto e = make(Expr::K::Arith, left->pos);
            e->text = op;
            e->args.push_back(std::move(left));
            e->args.push_back(multiplicative());
            close(*e);
            left = std::move(e);
        } else if (t.op(u"||")) {
            // `||` shares a level with + and -, so `a || b + c` reads as `(a || b) + c`.
            next();
            auto e = make(Expr::K::Concat, left->pos);
            e->args.push_back(std::move(left));
            e->args.push_back(multiplicative());
            close(*e);
            left = std::move(e);
        } else {
            return left;
        }
    }
}

// multiplicative ::= unary [{* | /} unary]...
ExprPtr Parser::multiplicative() {
    // Both operands come from unary(), so a sign binds tighter than the operator: `a * -b` needs
    // no parentheses.
    ExprPtr left = unary();
    while (isOp(u"*") || isOp(u"/")) {
        const QString op = next().text;
        auto e = make(Expr::K::Arith, left->pos);
        e->text = op;
        e->args.push_back(std::move(left));
        e->args.push_back(unary());
        close(*e);
        left = std::move(e);
    }
    return left;
}

// unary ::= {- | +} unary | primary
ExprPtr Parser::unary() {
    Level level(*this);
    if (isOp(u"-") || isOp(u"+")) {
        // The reference stays valid across the recursive call because it points into m_toks, which
        // parsing only reads.
        const Token& t = next();
        ExprPtr operand = unary();
        if (t.text == u"+") return operand;
        // A minus before a number is folded into the literal, so `-5` is a Number with text "-5"
        // that starts at the sign. In `- -5` the inner result already begins with a minus, so the
        // outer one becomes a Neg node and the text never gets two signs.
        if (operand->k == Expr::K::Number && !operand->text.startsWith(u'-')) {
            operand->text.prepend(u'-');
            operand->pos = t.pos;
            return operand;
        }
        auto e = make(Expr::K::Neg, t.pos);
        e->args.push_back(std::move(operand));
        close(*e);
        return e;
    }
    return primary();
}

// call-args ::= ( [* | [DISTINCT | ALL] expr, ...] )
std::vector<ExprPtr> Parser::callArgs(bool* star, bool* distinct) {
    std::vector<ExprPtr> args;
    expectOp(u"(");
    if (acceptOp(u")")) return args;
    // The star counts as the whole argument list only when `)` follows directly. Both flags are
    // only ever set to true, so the caller must pass them in already false.
    if (isOp(u"*") && peek(1).op(u")")) {
        next();
        next();
        *star = true;
        return args;
    }
    if (acceptKw(u"DISTINCT"))
        *distinct = true;
    else
        acceptKw(u"ALL");
    do {
        // A named argument, `name => value`, shows up as separate `=` and `>` tokens. It has to be
        // caught before expr(), which would read `name =` as the start of a comparison.
        if (peek().type == Tok::Ident && peek(1).op(u"=") && peek(2).op(u">")) raiseOra(ora::unimplemented);
        args.push_back(expr());
    } while (acceptOp(u","));
    expectOp(u")");
    return args;
}

// case ::= CASE [expr] WHEN expr THEN expr [WHEN expr THEN expr]... [ELSE expr] END
ExprPtr Parser::caseExpr(qsizetype pos) {
    auto e = make(Expr::K::Case, pos);
    // args is laid out as the optional operand, then WHEN/THEN pairs, then the optional ELSE
    // value. `CASE x WHEN 1 THEN 2 END` and `CASE WHEN a THEN 1 ELSE 2 END` both have three
    // entries, so readers need hasOperand and hasElse to tell them apart.
    if (!isKw(u"WHEN")) {
        e->hasOperand = true;
        e->args.push_back(expr());
    }
    // At least one WHEN is required; without this test the loop would accept `CASE x END`.
    if (!isKw(u"WHEN")) raiseOra(ora::missingKeyword);
    while (acceptKw(u"WHEN")) {
        e->args.push_back(expr());
        expectKw(u"THEN");
        e->args.push_back(expr());
    }
    if (acceptKw(u"ELSE")) {
        e->hasElse = true;
        e->args.push_back(expr());
    }
    expectKw(u"END");
    close(*e);
    return e;
}

// primary ::= number | string | :bind | NULL | TRUE | FALSE | case | (query) | (expr)
//           | name[.name]... [(+)] | name[.name]... call-args
ExprPtr Parser::primary() {
    const Token& t = peek();
    const qsizetype pos = t.pos;
    switch (t.type) {
    case Tok::Number: {
        auto e = make(Expr::K::Number, pos);
        e->text = next().text;
        close(*e);
        return e;
    }
    case Tok::String: {
        auto e = make(Expr::K::String, pos);
        e->text = next().text;
        close(*e);
        return e;
    }
    case Tok::Bind: {
        auto e = make(Expr::K::Bind, pos);
        e->text = next().text;
        close(*e);
        return e;
    }
    case Tok::Op:
        if (t.text == u"(") {
            // The look-ahead starts at 1 because the cursor is still on the opening parenthesis.
            if (startsSelect(1)) {
                next();
                auto e = make(Expr::K::Subquery, pos);
                e->sub = select();
                expectOp(u")");
                close(*e);
                return e;
            }
            next();
            ExprPtr inner = expr();
            if (isOp(u",")) raiseOra(ora::unimplemented);
            expectOp(u")");
            // Parentheses get no node of their own. The inner node's span is widened to cover them
            // instead, and the second close() moves its end past the `)`.
            inner->pos = pos;
            close(*inner);
            return inner;
        }
        if (atEnd()) raiseOra(ora::missingExpression);
        raiseOra(ora::missingExpression);
    case Tok::End:
        raiseOra(ora::missingExpression);
    case Tok::Ident:
        // These word tests apply to unquoted identifiers only. A quoted "NULL" enters at the
        // QuotedIdent case and is an ordinary name.
        if (t.text == u"NULL") {
            next();
            auto e = make(Expr::K::Null, pos);
            close(*e);
            return e;
        }
        if (t.text == u"TRUE" || t.text == u"FALSE") {
            auto e = make(Expr::K::Bool, pos);
            e->text = next().text;
            close(*e);
            return e;
        }
        if (t.text == u"CASE") {
            next();
            return caseExpr(pos);
        }
        if (t.text == u"PRIOR") raiseOra(ora::unimplemented);
        if (reservedWords().contains(t.text)) raiseOra(ora::missingExpression);
        [[fallthrough]];
    case Tok::QuotedIdent: {
        std::vector<Ident> parts;
        parts.push_back(ident());
        // Reserved words are checked for the first part only, so one is accepted after a dot.
        while (isOp(u".") && isIdentTok(peek(1))) {
            next();
            parts.push_back(ident());
        }
        // `(+)` needs three tokens of look-ahead to be told from a call: `a(+)` is a name with
        // outer set, while `f(+1)` is a call with one argument.
        if (isOp(u"(") && !(peek(1).op(u"+") && peek(2).op(u")"))) {
            auto e = make(Expr::K::Call, pos);
            e->parts = std::move(parts);
            e->args = callArgs(&e->star, &e->distinct);
            close(*e);
            return e;
        }
        auto e = make(Expr::K::Name, pos);
        e->parts = std::move(parts);
        close(*e);
        if (isOp(u"(") && peek(1).op(u"+") && peek(2).op(u")")) {
            next();
            next();
            next();
            e->outer = true;
        }
        return e;
    }
    }
    raiseOra(ora::missingExpression);
}

} // namespace zu::db::embedded
