#include "db/embedded/parser.h"

#include "db/embedded/lexer.h"
#include "db/error.h"

#include <QSet>

namespace zu::db::embedded {

using namespace ast;

namespace {

// Words that end an expression or cannot stand as an alias without AS.
const QSet<QString>& reservedWords() {
    static const QSet<QString> words = {
        QStringLiteral("ALL"),     QStringLiteral("ALTER"),     QStringLiteral("AND"),
        QStringLiteral("ANY"),     QStringLiteral("AS"),        QStringLiteral("ASC"),
        QStringLiteral("BETWEEN"), QStringLiteral("BY"),        QStringLiteral("CHECK"),
        QStringLiteral("CONNECT"), QStringLiteral("CREATE"),    QStringLiteral("DELETE"),
        QStringLiteral("DESC"),    QStringLiteral("DISTINCT"),  QStringLiteral("DROP"),
        QStringLiteral("ELSE"),    QStringLiteral("END"),       QStringLiteral("EXISTS"),
        QStringLiteral("FOR"),     QStringLiteral("FROM"),      QStringLiteral("GRANT"),
        QStringLiteral("GROUP"),   QStringLiteral("HAVING"),    QStringLiteral("IN"),
        QStringLiteral("INSERT"),  QStringLiteral("INTERSECT"), QStringLiteral("INTO"),
        QStringLiteral("IS"),      QStringLiteral("LIKE"),      QStringLiteral("MINUS"),
        QStringLiteral("NOT"),     QStringLiteral("NULL"),      QStringLiteral("OF"),
        QStringLiteral("ON"),      QStringLiteral("OR"),        QStringLiteral("ORDER"),
        QStringLiteral("PRIOR"),   QStringLiteral("SELECT"),    QStringLiteral("SET"),
        QStringLiteral("START"),   QStringLiteral("TABLE"),     QStringLiteral("THEN"),
        QStringLiteral("TO"),      QStringLiteral("UNION"),     QStringLiteral("UNIQUE"),
        QStringLiteral("UPDATE"),  QStringLiteral("VALUES"),    QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),   QStringLiteral("WITH"),      QStringLiteral("RETURNING"),
    };
    return words;
}

// Words that cannot be a table alias because they continue the FROM clause.
const QSet<QString>& fromContinuations() {
    static const QSet<QString> words = {
        QStringLiteral("JOIN"),    QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("INNER"),   QStringLiteral("FULL"),   QStringLiteral("CROSS"),
        QStringLiteral("NATURAL"), QStringLiteral("USING"),  QStringLiteral("OUTER"),
        QStringLiteral("RETURN"),  QStringLiteral("NOWAIT"), QStringLiteral("SAMPLE"),
    };
    return words;
}

class Parser {
public:
    explicit Parser(const QString& text) : m_text(text), m_toks(tokenize(text)) {}

    Statement statement();

private:
    // --- token helpers
    const Token& peek(int ahead = 0) const {
        const size_t i = std::min(m_i + ahead, m_toks.size() - 1);
        return m_toks[i];
    }
    const Token& next() {
        const Token& t = m_toks[m_i];
        if (m_i + 1 < m_toks.size()) ++m_i;
        return t;
    }
    bool atEnd() const { return peek().type == Tok::End; }
    bool isKw(QStringView kw, int ahead = 0) const { return peek(ahead).kw(kw); }
    bool isOp(QStringView op, int ahead = 0) const { return peek(ahead).op(op); }
    bool acceptKw(QStringView kw) {
        if (!isKw(kw)) return false;
        next();
        return true;
    }
    bool acceptOp(QStringView op) {
        if (!isOp(op)) return false;
        next();
        return true;
    }
    [[noreturn]] void fail(int code, const QString& text) const { throw EOracleError::ora(code, text); }
    [[noreturn]] void unexpected() const {
        if (atEnd()) fail(921, QStringLiteral("unexpected end of SQL command"));
        fail(933, QStringLiteral("SQL command not properly ended"));
    }
    void expectKw(QStringView kw, int code = 905, const char* text = "missing keyword") {
        if (!acceptKw(kw)) {
            if (atEnd() && code == 905) fail(921, QStringLiteral("unexpected end of SQL command"));
            fail(code, QString::fromLatin1(text));
        }
    }
    void expectOp(QStringView op) {
        if (acceptOp(op)) return;
        if (op == u"(") fail(906, QStringLiteral("missing left parenthesis"));
        if (op == u")") fail(907, QStringLiteral("missing right parenthesis"));
        if (op == u",") fail(917, QStringLiteral("missing comma"));
        if (op == u"=") fail(927, QStringLiteral("missing equal sign"));
        unexpected();
    }
    void expectEnd() {
        if (!atEnd()) {
            if (isOp(u";")) fail(911, QStringLiteral("invalid character"));
            unexpected();
        }
    }

    bool isIdentTok(const Token& t) const { return t.type == Tok::Ident || t.type == Tok::QuotedIdent; }
    bool isNameStart(int ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tok::QuotedIdent || (t.type == Tok::Ident && !reservedWords().contains(t.text));
    }
    Ident ident(int code = 904, const char* text = "invalid identifier") {
        const Token& t = peek();
        if (t.type == Tok::QuotedIdent || t.type == Tok::Ident) {
            next();
            return Ident{t.text, t.type == Tok::QuotedIdent, t.pos};
        }
        if (atEnd()) fail(921, QStringLiteral("unexpected end of SQL command"));
        fail(code, QString::fromLatin1(text));
    }
    // A savepoint's name: one identifier, not a reserved word, at most 30 characters.
    QString savepointName() {
        if (atEnd()) fail(921, QStringLiteral("unexpected end of SQL command"));
        if (!isNameStart()) fail(931, QStringLiteral("missing identifier"));
        const Ident name = ident();
        if (name.name.size() > 30) fail(972, QStringLiteral("identifier is too long"));
        return name.name;
    }
    std::vector<Ident> dottedName(int code = 903, const char* text = "invalid table name") {
        std::vector<Ident> parts;
        if (!isIdentTok(peek())) {
            if (atEnd()) fail(921, QStringLiteral("unexpected end of SQL command"));
            fail(code, QString::fromLatin1(text));
        }
        parts.push_back(ident(code, text));
        while (isOp(u".") && isIdentTok(peek(1))) {
            next();
            parts.push_back(ident(code, text));
        }
        return parts;
    }

    // --- expressions
    ExprPtr expr();
    ExprPtr orExpr();
    ExprPtr andExpr();
    ExprPtr chain(QStringView keyword, Expr::K kind, ExprPtr (Parser::*operand)());
    ExprPtr notExpr();
    ExprPtr predicate();
    ExprPtr additive();
    ExprPtr multiplicative();
    ExprPtr unary();
    ExprPtr primary();
    ExprPtr caseExpr(qsizetype pos);
    std::vector<ExprPtr> callArgs(bool* star, bool* distinct);
    ExprPtr make(Expr::K k, qsizetype pos) {
        auto e = std::make_unique<Expr>();
        e->k = k;
        e->pos = pos;
        return e;
    }
    void close(Expr& e) {
        e.end = m_toks[m_i > 0 ? m_i - 1 : 0].end;
        int below = 0;
        for (const ExprPtr& a : e.args)
            below = std::max(below, a->depth);
        e.depth = below + 1;
        if (e.depth > kMaxNesting) tooDeep();
    }
    // Statements nest expressions and queries at most this deep; deeper ones are refused, not overflowed.
    static constexpr int kMaxNesting = 200;
    [[noreturn]] void tooDeep() const {
        fail(3001, QStringLiteral("unimplemented feature: nesting too deep"));
    }
    struct Level {
        Parser& p;
        explicit Level(Parser& parser) : p(parser) {
            if (++p.m_level > kMaxNesting) p.tooDeep();
        }
        ~Level() { --p.m_level; }
    };
    bool startsSelect(int ahead) const {
        int k = ahead;
        while (peek(k).op(u"("))
            ++k;
        return peek(k).kw(u"SELECT");
    }

    // --- queries
    SelectPtr select();
    Select::Term selectTerm();
    std::unique_ptr<QueryBlock> queryBlock();
    FromItem fromItem();
    FromItem fromPrimary();
    std::optional<Ident> alias(bool tableAlias);

    // --- statements
    Statement insert();
    Statement update();
    Statement remove();
    std::optional<Returning> returning();
    Statement create();
    Statement createTable();
    Statement createIndex(bool unique);
    Statement createSequence();
    Statement createView(bool orReplace, qsizetype start);
    Statement createSynonym(bool orReplace, bool isPublic);
    Statement createStored(bool orReplace, qsizetype start);
    Statement createUser();
    Statement drop();
    Statement alter();
    Statement grant(bool revoke);
    Statement block();
    TypeSpec typeSpec();
    ColumnDef columnDef();
    ConstraintDef constraintDef(std::optional<Ident> name);
    int integer();
    qint64 signedInteger();
    void skipBalanced();
    void skipToEnd() {
        while (!atEnd())
            next();
    }

    const QString& m_text;
    std::vector<Token> m_toks;
    size_t m_i = 0;
    int m_level = 0;
};

// --------------------------------------------------------------------------- expressions

ExprPtr Parser::expr() {
    Level level(*this);
    return orExpr();
}

ExprPtr Parser::orExpr() {
    return chain(u"OR", Expr::K::Or, &Parser::andExpr);
}

ExprPtr Parser::andExpr() {
    return chain(u"AND", Expr::K::And, &Parser::notExpr);
}

// a KW b KW c ... as one node with every operand, or the single operand alone.
ExprPtr Parser::chain(QStringView keyword, Expr::K kind, ExprPtr (Parser::*operand)()) {
    ExprPtr left = (this->*operand)();
    if (!isKw(keyword)) return left;
    auto e = make(kind, left->pos);
    e->args.push_back(std::move(left));
    while (acceptKw(keyword))
        e->args.push_back((this->*operand)());
    close(*e);
    return e;
}

ExprPtr Parser::notExpr() {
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
    if (t.type == Tok::Op && (t.text == u"=" || t.text == u"<>" || t.text == u"!=" || t.text == u"^=" ||
                              t.text == u"<" || t.text == u">" || t.text == u"<=" || t.text == u">=")) {
        QString op = next().text;
        if (op == u"!=" || op == u"^=") op = QStringLiteral("<>");
        if (isKw(u"ANY") || isKw(u"SOME") || isKw(u"ALL"))
            fail(3001, QStringLiteral("unimplemented feature"));
        auto e = make(Expr::K::Cmp, left->pos);
        e->text = op;
        e->args.push_back(std::move(left));
        e->args.push_back(additive());
        close(*e);
        return e;
    }
    bool negated = false;
    if (isKw(u"NOT") && (isKw(u"LIKE", 1) || isKw(u"IN", 1) || isKw(u"BETWEEN", 1))) {
        next();
        negated = true;
    }
    if (acceptKw(u"LIKE")) {
        auto e = make(Expr::K::Like, left->pos);
        e->negated = negated;
        e->args.push_back(std::move(left));
        e->args.push_back(additive());
        if (acceptKw(u"ESCAPE")) e->args.push_back(additive());
        close(*e);
        return e;
    }
    if (acceptKw(u"IN")) {
        expectOp(u"(");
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
        if (!acceptKw(u"NULL")) fail(908, QStringLiteral("missing NULL keyword"));
        e->args.push_back(std::move(left));
        close(*e);
        return e;
    }
    return left;
}

ExprPtr Parser::additive() {
    ExprPtr left = multiplicative();
    for (;;) {
        const Token& t = peek();
        if (t.op(u"+") || t.op(u"-")) {
            // "(+)" after a column is the outer-join mark, handled in primary().
            const QString op = next().text;
            auto e = make(Expr::K::Arith, left->pos);
            e->text = op;
            e->args.push_back(std::move(left));
            e->args.push_back(multiplicative());
            close(*e);
            left = std::move(e);
        } else if (t.op(u"||")) {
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

ExprPtr Parser::multiplicative() {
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

ExprPtr Parser::unary() {
    Level level(*this);
    if (isOp(u"-") || isOp(u"+")) {
        const Token& t = next();
        ExprPtr operand = unary();
        if (t.text == u"+") return operand;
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

std::vector<ExprPtr> Parser::callArgs(bool* star, bool* distinct) {
    std::vector<ExprPtr> args;
    expectOp(u"(");
    if (acceptOp(u")")) return args;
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
        if (peek().type == Tok::Ident && peek(1).op(u"=") && peek(2).op(u">"))
            fail(3001, QStringLiteral("unimplemented feature"));
        args.push_back(expr());
    } while (acceptOp(u","));
    expectOp(u")");
    return args;
}

ExprPtr Parser::caseExpr(qsizetype pos) {
    auto e = make(Expr::K::Case, pos);
    if (!isKw(u"WHEN")) {
        e->hasOperand = true;
        e->args.push_back(expr());
    }
    if (!isKw(u"WHEN")) fail(905, QStringLiteral("missing keyword"));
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
            if (isOp(u",")) fail(3001, QStringLiteral("unimplemented feature"));
            expectOp(u")");
            inner->pos = pos;
            close(*inner);
            return inner;
        }
        if (atEnd()) fail(936, QStringLiteral("missing expression"));
        fail(936, QStringLiteral("missing expression"));
    case Tok::End:
        fail(936, QStringLiteral("missing expression"));
    case Tok::Ident:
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
        if (t.text == u"PRIOR") fail(3001, QStringLiteral("unimplemented feature"));
        if (reservedWords().contains(t.text)) fail(936, QStringLiteral("missing expression"));
        [[fallthrough]];
    case Tok::QuotedIdent: {
        std::vector<Ident> parts;
        parts.push_back(ident());
        while (isOp(u".") && isIdentTok(peek(1))) {
            next();
            parts.push_back(ident());
        }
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
    fail(936, QStringLiteral("missing expression"));
}

// --------------------------------------------------------------------------- queries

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
        s->ops << op;
        s->terms.push_back(selectTerm());
    }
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
                    fail(905, QStringLiteral("missing keyword"));
            }
            s->orderBy.push_back(std::move(item));
        } while (acceptOp(u","));
    }
    if (isKw(u"FOR") && isKw(u"UPDATE", 1)) {
        next();
        next();
        s->forUpdate = true;
        if (acceptKw(u"OF")) {
            do {
                dottedName(904, "invalid identifier");
            } while (acceptOp(u","));
        }
        if (!acceptKw(u"NOWAIT") && acceptKw(u"WAIT")) {
            if (peek().type == Tok::Number) next();
        }
        if (acceptKw(u"SKIP")) expectKw(u"LOCKED");
    }
    return s;
}

Select::Term Parser::selectTerm() {
    Select::Term term;
    if (isOp(u"(")) {
        next();
        term.nested = select();
        expectOp(u")");
        return term;
    }
    term.block = queryBlock();
    return term;
}

std::optional<Ident> Parser::alias(bool tableAlias) {
    if (acceptKw(u"AS")) {
        if (tableAlias) fail(933, QStringLiteral("SQL command not properly ended"));
        return ident(923, "FROM keyword not found where expected");
    }
    const Token& t = peek();
    if (t.type == Tok::QuotedIdent) return ident();
    if (t.type == Tok::Ident && !reservedWords().contains(t.text) &&
        !(tableAlias && fromContinuations().contains(t.text)))
        return ident();
    return std::nullopt;
}

std::unique_ptr<QueryBlock> Parser::queryBlock() {
    if (!acceptKw(u"SELECT")) {
        if (atEnd()) fail(921, QStringLiteral("unexpected end of SQL command"));
        fail(928, QStringLiteral("missing SELECT keyword"));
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
            item.label = labelOf(QStringView(m_text).mid(item.expr->pos, item.expr->end - item.expr->pos));
            item.alias = alias(false);
        }
        q->items.push_back(std::move(item));
    } while (acceptOp(u","));
    if (!acceptKw(u"FROM")) {
        if (peek().kw(u"INTO")) fail(3001, QStringLiteral("unimplemented feature"));
        fail(923, QStringLiteral("FROM keyword not found where expected"));
    }
    do {
        q->from.push_back(fromItem());
    } while (acceptOp(u","));
    if (acceptKw(u"WHERE")) q->where = expr();
    if (isKw(u"CONNECT") || isKw(u"START")) fail(3001, QStringLiteral("unimplemented feature"));
    if (isKw(u"GROUP")) {
        next();
        expectKw(u"BY");
        do {
            q->groupBy.push_back(expr());
        } while (acceptOp(u","));
    }
    if (acceptKw(u"HAVING")) q->having = expr();
    return q;
}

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
        if (isOp(u"@")) fail(3001, QStringLiteral("unimplemented feature"));
    }
    item.alias = alias(true);
    return item;
}

FromItem Parser::fromItem() {
    Level level(*this);
    FromItem left = fromPrimary();
    for (;;) {
        FromItem::JoinType type;
        if (isKw(u"JOIN") || (isKw(u"INNER") && isKw(u"JOIN", 1))) {
            if (isKw(u"INNER")) next();
            next();
            type = FromItem::JoinType::Inner;
        } else if (isKw(u"LEFT") || isKw(u"RIGHT") || isKw(u"FULL")) {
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
            fail(3001, QStringLiteral("unimplemented feature"));
        } else {
            return left;
        }
        FromItem join;
        join.k = FromItem::K::Join;
        join.pos = left.pos;
        join.joinType = type;
        join.left = std::make_unique<FromItem>(std::move(left));
        join.right = std::make_unique<FromItem>(fromPrimary());
        if (type != FromItem::JoinType::Cross) {
            if (isKw(u"USING")) fail(3001, QStringLiteral("unimplemented feature"));
            expectKw(u"ON");
            join.on = expr();
        }
        left = std::move(join);
    }
}

// --------------------------------------------------------------------------- DML

std::optional<Returning> Parser::returning() {
    if (!acceptKw(u"RETURNING") && !acceptKw(u"RETURN")) return std::nullopt;
    Returning r;
    do {
        r.exprs.push_back(expr());
    } while (acceptOp(u","));
    expectKw(u"INTO", 925, "missing INTO keyword");
    do {
        if (peek().type != Tok::Bind) fail(1006, QStringLiteral("bind variable does not exist"));
        r.into << next().text;
    } while (acceptOp(u","));
    if (r.into.size() != static_cast<qsizetype>(r.exprs.size()))
        fail(r.into.size() < static_cast<qsizetype>(r.exprs.size()) ? 947 : 913,
             r.into.size() < static_cast<qsizetype>(r.exprs.size()) ? QStringLiteral("not enough values")
                                                                    : QStringLiteral("too many values"));
    return r;
}

Statement Parser::insert() {
    expectKw(u"INTO", 925, "missing INTO keyword");
    InsertStmt s;
    s.table = dottedName();
    if (isIdentTok(peek()) && !isKw(u"VALUES") && !isKw(u"SELECT")) s.alias = alias(true);
    if (isOp(u"(") && !startsSelect(0)) {
        next();
        do {
            std::vector<Ident> col = dottedName(904, "invalid identifier");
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
        fail(926, QStringLiteral("missing VALUES keyword"));
    }
    s.returning = returning();
    expectEnd();
    return s;
}

Statement Parser::update() {
    UpdateStmt s;
    s.table = dottedName();
    s.alias = alias(true);
    expectKw(u"SET");
    do {
        if (isOp(u"(")) fail(3001, QStringLiteral("unimplemented feature"));
        std::vector<Ident> col = dottedName(904, "invalid identifier");
        expectOp(u"=");
        s.sets.emplace_back(col.back(), expr());
    } while (acceptOp(u","));
    if (acceptKw(u"WHERE")) s.where = expr();
    s.returning = returning();
    expectEnd();
    return s;
}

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

// --------------------------------------------------------------------------- DDL

int Parser::integer() {
    if (peek().type != Tok::Number) fail(2017, QStringLiteral("integer value required"));
    bool ok = false;
    const int v = next().text.toInt(&ok);
    if (!ok) fail(2017, QStringLiteral("integer value required"));
    return v;
}

qint64 Parser::signedInteger() {
    bool negative = false;
    if (acceptOp(u"-"))
        negative = true;
    else
        acceptOp(u"+");
    if (peek().type != Tok::Number) fail(2017, QStringLiteral("integer value required"));
    bool ok = false;
    const qint64 v = next().text.toLongLong(&ok);
    if (!ok) {
        // MAXVALUE 999999999999999999999999999 and the like: as large as we can hold.
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return negative ? -v : v;
}

void Parser::skipBalanced() {
    // Skips one token or a parenthesised group.
    if (!isOp(u"(")) {
        next();
        return;
    }
    int depth = 0;
    do {
        if (isOp(u"("))
            ++depth;
        else if (isOp(u")"))
            --depth;
        if (atEnd()) fail(907, QStringLiteral("missing right parenthesis"));
        next();
    } while (depth > 0);
}

TypeSpec Parser::typeSpec() {
    TypeSpec t;
    if (peek().type != Tok::Ident) fail(902, QStringLiteral("invalid datatype"));
    QString name = next().text;
    if (name == u"LONG" && acceptKw(u"RAW")) name = QStringLiteral("LONG RAW");
    if (name == u"DOUBLE") {
        expectKw(u"PRECISION");
        name = QStringLiteral("FLOAT");
    }
    if (name == u"CHARACTER" && acceptKw(u"VARYING")) name = QStringLiteral("VARCHAR2");
    static const QSet<QString> known = {
        QStringLiteral("NUMBER"),
        QStringLiteral("NUMERIC"),
        QStringLiteral("DECIMAL"),
        QStringLiteral("DEC"),
        QStringLiteral("INTEGER"),
        QStringLiteral("INT"),
        QStringLiteral("SMALLINT"),
        QStringLiteral("FLOAT"),
        QStringLiteral("REAL"),
        QStringLiteral("VARCHAR2"),
        QStringLiteral("VARCHAR"),
        QStringLiteral("NVARCHAR2"),
        QStringLiteral("CHAR"),
        QStringLiteral("NCHAR"),
        QStringLiteral("CHARACTER"),
        QStringLiteral("DATE"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("CLOB"),
        QStringLiteral("NCLOB"),
        QStringLiteral("BLOB"),
        QStringLiteral("LONG"),
        QStringLiteral("LONG RAW"),
        QStringLiteral("RAW"),
        QStringLiteral("ROWID"),
        QStringLiteral("BINARY_INTEGER"),
        QStringLiteral("PLS_INTEGER"),
        QStringLiteral("BOOLEAN"),
    };
    if (!known.contains(name)) fail(902, QStringLiteral("invalid datatype"));
    t.name = name;
    if (acceptOp(u"(")) {
        if (acceptOp(u"*")) {
            t.precision = -1;
        } else {
            const int first = integer();
            if (name == u"VARCHAR2" || name == u"VARCHAR" || name == u"NVARCHAR2" || name == u"CHAR" ||
                name == u"NCHAR" || name == u"CHARACTER" || name == u"RAW")
                t.length = first;
            else
                t.precision = first;
        }
        if (acceptOp(u",")) t.scale = static_cast<int>(signedInteger());
        if (!acceptKw(u"BYTE")) acceptKw(u"CHAR");
        expectOp(u")");
    }
    if (name == u"TIMESTAMP" && acceptKw(u"WITH")) {
        acceptKw(u"LOCAL");
        expectKw(u"TIME");
        expectKw(u"ZONE");
    }
    return t;
}

ConstraintDef Parser::constraintDef(std::optional<Ident> name) {
    ConstraintDef c;
    c.name = std::move(name);
    auto columnList = [&](std::vector<Ident>& into) {
        expectOp(u"(");
        do {
            into.push_back(ident());
        } while (acceptOp(u","));
        expectOp(u")");
    };
    if (acceptKw(u"PRIMARY")) {
        expectKw(u"KEY");
        c.type = 'P';
        if (isOp(u"(")) columnList(c.columns);
    } else if (acceptKw(u"UNIQUE")) {
        c.type = 'U';
        if (isOp(u"(")) columnList(c.columns);
    } else if (acceptKw(u"FOREIGN")) {
        expectKw(u"KEY");
        c.type = 'R';
        columnList(c.columns);
        expectKw(u"REFERENCES");
        c.refTable = dottedName();
        if (isOp(u"(")) columnList(c.refColumns);
    } else if (acceptKw(u"REFERENCES")) {
        c.type = 'R';
        c.refTable = dottedName();
        if (isOp(u"(")) columnList(c.refColumns);
    } else if (isKw(u"CHECK")) {
        next();
        c.type = 'C';
        if (!isOp(u"(")) fail(906, QStringLiteral("missing left parenthesis"));
        const qsizetype start = peek().end;
        skipBalanced();
        const qsizetype stop = m_toks[m_i - 1].pos;
        c.checkText = m_text.mid(start, stop - start).trimmed();
    } else {
        fail(902, QStringLiteral("invalid datatype"));
    }
    if (c.type == 'R' && acceptKw(u"ON")) {
        expectKw(u"DELETE");
        if (acceptKw(u"CASCADE"))
            c.onDeleteCascade = true;
        else {
            expectKw(u"SET");
            expectKw(u"NULL");
        }
    }
    // USING INDEX ..., ENABLE, DISABLE, DEFERRABLE ...: storage details without effect here.
    while (!atEnd() && !isOp(u",") && !isOp(u")") && !isKw(u"CONSTRAINT") && !isKw(u"PRIMARY") &&
           !isKw(u"UNIQUE") && !isKw(u"REFERENCES") && !isKw(u"CHECK") && !isKw(u"NOT") && !isKw(u"NULL") &&
           !isKw(u"DEFAULT"))
        skipBalanced();
    return c;
}

ColumnDef Parser::columnDef() {
    ColumnDef col;
    col.name = ident();
    col.type = typeSpec();
    for (;;) {
        if (isKw(u"DEFAULT")) {
            next();
            const qsizetype start = peek().pos;
            col.defaultExpr = expr();
            col.defaultText = m_text.mid(start, col.defaultExpr->end - start);
        } else if (acceptKw(u"NOT")) {
            expectKw(u"NULL", 908, "missing NULL keyword");
            col.notNull = true;
        } else if (acceptKw(u"NULL")) {
        } else if (isKw(u"CONSTRAINT")) {
            next();
            Ident name = ident();
            if (acceptKw(u"NOT")) {
                expectKw(u"NULL", 908, "missing NULL keyword");
                col.notNull = true;
            } else {
                col.constraints.push_back(constraintDef(name));
            }
        } else if (isKw(u"PRIMARY") || isKw(u"UNIQUE") || isKw(u"REFERENCES") || isKw(u"CHECK")) {
            col.constraints.push_back(constraintDef(std::nullopt));
        } else if (acceptKw(u"ENABLE") || acceptKw(u"DISABLE")) {
        } else {
            break;
        }
    }
    for (ConstraintDef& c : col.constraints)
        if (c.columns.empty() && c.type != 'C') c.columns.push_back(col.name);
    return col;
}

Statement Parser::createTable() {
    CreateTableStmt s;
    s.name = dottedName();
    if (isOp(u"(")) {
        next();
        do {
            if (isKw(u"CONSTRAINT")) {
                next();
                Ident name = ident();
                s.constraints.push_back(constraintDef(name));
            } else if (isKw(u"PRIMARY") || isKw(u"UNIQUE") || isKw(u"FOREIGN") || isKw(u"CHECK")) {
                s.constraints.push_back(constraintDef(std::nullopt));
            } else {
                s.columns.push_back(columnDef());
            }
        } while (acceptOp(u","));
        expectOp(u")");
    }
    // Physical attributes (TABLESPACE, STORAGE, PCTFREE, LOB ... STORE AS ...) do not apply here.
    while (!atEnd()) {
        if (isKw(u"AS") && startsSelect(1)) {
            next();
            s.asSelect = select();
            break;
        }
        skipBalanced();
    }
    expectEnd();
    if (s.columns.empty() && !s.asSelect) fail(906, QStringLiteral("missing left parenthesis"));
    return s;
}

Statement Parser::createIndex(bool unique) {
    CreateIndexStmt s;
    s.unique = unique;
    s.name = dottedName();
    expectKw(u"ON");
    s.table = dottedName();
    expectOp(u"(");
    do {
        s.columns.push_back(ident());
        if (!acceptKw(u"ASC")) acceptKw(u"DESC");
    } while (acceptOp(u","));
    expectOp(u")");
    skipToEnd();
    return s;
}

Statement Parser::createSequence() {
    CreateSequenceStmt s;
    s.name = dottedName();
    bool startGiven = false;
    while (!atEnd()) {
        if (acceptKw(u"START")) {
            expectKw(u"WITH");
            s.start = signedInteger();
            startGiven = true;
        } else if (acceptKw(u"INCREMENT")) {
            expectKw(u"BY");
            s.increment = signedInteger();
            if (s.increment == 0) fail(4002, QStringLiteral("INCREMENT must be a non-zero integer"));
        } else if (acceptKw(u"MINVALUE")) {
            s.minValue = signedInteger();
        } else if (acceptKw(u"MAXVALUE")) {
            s.maxValue = signedInteger();
        } else if (acceptKw(u"CACHE")) {
            integer();
        } else if (acceptKw(u"CYCLE")) {
            s.cycle = true;
        } else if (acceptKw(u"NOMINVALUE") || acceptKw(u"NOMAXVALUE") || acceptKw(u"NOCACHE") ||
                   acceptKw(u"NOCYCLE") || acceptKw(u"ORDER") || acceptKw(u"NOORDER")) {
        } else {
            fail(933, QStringLiteral("SQL command not properly ended"));
        }
    }
    if (!startGiven) {
        if (s.increment > 0)
            s.start = s.minValue.value_or(1);
        else
            s.start = s.maxValue.value_or(-1);
    }
    return s;
}

Statement Parser::createView(bool orReplace, qsizetype) {
    CreateViewStmt s;
    s.orReplace = orReplace;
    s.name = dottedName();
    if (acceptOp(u"(")) {
        do {
            s.columns.push_back(ident());
        } while (acceptOp(u","));
        expectOp(u")");
    }
    expectKw(u"AS");
    const qsizetype start = peek().pos;
    s.select = select();
    s.selectText = m_text.mid(start, peek().pos - start).trimmed();
    if (acceptKw(u"WITH")) {
        if (acceptKw(u"READ"))
            expectKw(u"ONLY");
        else {
            expectKw(u"CHECK");
            expectKw(u"OPTION");
        }
    }
    expectEnd();
    return s;
}

Statement Parser::createSynonym(bool orReplace, bool isPublic) {
    CreateSynonymStmt s;
    s.orReplace = orReplace;
    s.isPublic = isPublic;
    s.name = dottedName();
    expectKw(u"FOR");
    s.target = dottedName();
    expectEnd();
    return s;
}

Statement Parser::createStored(bool orReplace, qsizetype start) {
    CreateStoredStmt s;
    s.orReplace = orReplace;
    s.type = next().text;
    if (s.type == u"PACKAGE" && acceptKw(u"BODY")) s.type = QStringLiteral("PACKAGE BODY");
    s.name = dottedName(4050, "invalid or missing procedure, function, or package name");
    if (s.type == u"TRIGGER") {
        QStringList timing, events;
        while (!atEnd() && !isKw(u"ON")) {
            const Token& t = next();
            if (t.text == u"BEFORE" || t.text == u"AFTER" || t.text == u"INSTEAD")
                timing << t.text;
            else if (t.text == u"INSERT" || t.text == u"UPDATE" || t.text == u"DELETE")
                events << t.text;
        }
        expectKw(u"ON");
        s.table = dottedName();
        bool eachRow = false;
        while (!atEnd() && !isKw(u"BEGIN") && !isKw(u"DECLARE") && !isKw(u"CALL")) {
            if (acceptKw(u"EACH")) {
                if (acceptKw(u"ROW")) eachRow = true;
                continue;
            }
            if (acceptKw(u"DISABLE")) {
                s.enabled = false;
                continue;
            }
            skipBalanced();
        }
        QString when = timing.isEmpty() ? QStringLiteral("BEFORE") : timing.front();
        if (when == u"INSTEAD") when = QStringLiteral("INSTEAD OF");
        s.triggerType = when + (eachRow ? QStringLiteral(" EACH ROW") : QStringLiteral(" STATEMENT"));
        s.triggerEvent = events.join(QStringLiteral(" OR "));
    }
    s.text = m_text.mid(start).trimmed();
    // The body is stored as written; it is never run.
    skipToEnd();
    return s;
}

Statement Parser::createUser() {
    UserStmt s;
    s.k = UserStmt::K::Create;
    s.name = ident(1935, "missing user or role name");
    if (!acceptKw(u"IDENTIFIED")) fail(922, QStringLiteral("missing or invalid option"));
    if (acceptKw(u"EXTERNALLY") || acceptKw(u"GLOBALLY")) fail(3001, QStringLiteral("unimplemented feature"));
    expectKw(u"BY");
    const Token& pw = peek();
    if (pw.type == Tok::QuotedIdent || pw.type == Tok::Ident) {
        next();
        s.password = pw.text;
    } else {
        fail(988, QStringLiteral("missing or invalid password(s)"));
    }
    while (!atEnd()) {
        if (acceptKw(u"DEFAULT")) {
            expectKw(u"TABLESPACE");
            s.defaultTablespace = ident(959, "tablespace does not exist");
        } else if (acceptKw(u"TEMPORARY")) {
            expectKw(u"TABLESPACE");
            s.temporaryTablespace = ident(959, "tablespace does not exist");
        } else if (acceptKw(u"QUOTA")) {
            if (!acceptKw(u"UNLIMITED")) {
                integer();
                if (peek().type == Tok::Ident &&
                    (peek().text == u"K" || peek().text == u"M" || peek().text == u"G"))
                    next();
            }
            expectKw(u"ON");
            ident();
        } else if (acceptKw(u"ACCOUNT")) {
            if (acceptKw(u"LOCK"))
                s.lock = true;
            else {
                expectKw(u"UNLOCK");
                s.lock = false;
            }
        } else if (acceptKw(u"PASSWORD")) {
            expectKw(u"EXPIRE");
        } else if (acceptKw(u"PROFILE")) {
            ident();
        } else {
            fail(922, QStringLiteral("missing or invalid option"));
        }
    }
    return s;
}

Statement Parser::create() {
    const qsizetype start = peek().pos;
    next(); // CREATE
    bool orReplace = false;
    if (acceptKw(u"OR")) {
        expectKw(u"REPLACE");
        orReplace = true;
    }
    if (acceptKw(u"FORCE") || acceptKw(u"NOFORCE")) {
        if (!isKw(u"VIEW")) fail(901, QStringLiteral("invalid CREATE command"));
    }
    if (isKw(u"TABLE") && !orReplace) {
        next();
        return createTable();
    }
    if (acceptKw(u"GLOBAL")) {
        expectKw(u"TEMPORARY");
        expectKw(u"TABLE");
        return createTable();
    }
    if (isKw(u"UNIQUE") && isKw(u"INDEX", 1)) {
        next();
        next();
        return createIndex(true);
    }
    if (acceptKw(u"INDEX")) return createIndex(false);
    if (acceptKw(u"SEQUENCE")) return createSequence();
    if (acceptKw(u"VIEW")) return createView(orReplace, start);
    if (acceptKw(u"PUBLIC")) {
        expectKw(u"SYNONYM");
        return createSynonym(orReplace, true);
    }
    if (acceptKw(u"SYNONYM")) return createSynonym(orReplace, false);
    if (isKw(u"PACKAGE") || isKw(u"FUNCTION") || isKw(u"PROCEDURE") || isKw(u"TRIGGER"))
        return createStored(orReplace, start);
    if (acceptKw(u"USER")) return createUser();
    if (acceptKw(u"ROLE")) {
        RoleStmt r;
        r.name = ident(1937, "missing or invalid role name");
        skipToEnd();
        return r;
    }
    if (isKw(u"TYPE") || isKw(u"TABLESPACE") || isKw(u"ROLLBACK") || isKw(u"DATABASE") || isKw(u"CLUSTER") ||
        isKw(u"DIRECTORY") || isKw(u"PROFILE") || isKw(u"MATERIALIZED") || isKw(u"TEMPORARY") ||
        isKw(u"UNDO") || isKw(u"BIGFILE") || isKw(u"SMALLFILE"))
        fail(3001, QStringLiteral("unimplemented feature"));
    fail(901, QStringLiteral("invalid CREATE command"));
}

Statement Parser::drop() {
    next(); // DROP
    DropStmt s;
    if (acceptKw(u"PUBLIC")) {
        expectKw(u"SYNONYM");
        s.type = QStringLiteral("SYNONYM");
        s.isPublic = true;
    } else if (peek().type == Tok::Ident) {
        s.type = next().text;
        if (s.type == u"PACKAGE" && acceptKw(u"BODY")) s.type = QStringLiteral("PACKAGE BODY");
    }
    static const QSet<QString> kinds = {
        QStringLiteral("TABLE"),        QStringLiteral("VIEW"),     QStringLiteral("SEQUENCE"),
        QStringLiteral("SYNONYM"),      QStringLiteral("INDEX"),    QStringLiteral("PACKAGE"),
        QStringLiteral("PACKAGE BODY"), QStringLiteral("FUNCTION"), QStringLiteral("PROCEDURE"),
        QStringLiteral("TRIGGER"),      QStringLiteral("USER"),     QStringLiteral("ROLE"),
    };
    if (!kinds.contains(s.type)) {
        if (s.type == u"TABLESPACE" || s.type == u"ROLLBACK" || s.type == u"TYPE")
            fail(3001, QStringLiteral("unimplemented feature"));
        fail(950, QStringLiteral("invalid DROP option"));
    }
    s.name = dottedName();
    while (!atEnd()) {
        if (acceptKw(u"CASCADE")) {
            s.cascade = true;
            acceptKw(u"CONSTRAINTS");
        } else if (acceptKw(u"PURGE") || acceptKw(u"FORCE")) {
        } else {
            fail(933, QStringLiteral("SQL command not properly ended"));
        }
    }
    return s;
}

Statement Parser::alter() {
    next(); // ALTER
    if (acceptKw(u"TRIGGER")) {
        AlterTriggerStmt s;
        s.name = dottedName();
        if (acceptKw(u"ENABLE"))
            s.action = QStringLiteral("ENABLE");
        else if (acceptKw(u"DISABLE"))
            s.action = QStringLiteral("DISABLE");
        else if (acceptKw(u"COMPILE")) {
            s.action = QStringLiteral("COMPILE");
            skipToEnd();
        } else
            fail(922, QStringLiteral("missing or invalid option"));
        expectEnd();
        return s;
    }
    if (acceptKw(u"SESSION")) {
        skipToEnd();
        return NoopStmt{QStringLiteral("ALTER SESSION")};
    }
    if (acceptKw(u"SYSTEM")) {
        if (acceptKw(u"KILL")) {
            expectKw(u"SESSION");
            KillSessionStmt s;
            if (peek().type != Tok::String) fail(26, QStringLiteral("missing or invalid session ID"));
            s.target = next().text;
            if (acceptKw(u"IMMEDIATE")) s.immediate = true;
            expectEnd();
            return s;
        }
        fail(3001, QStringLiteral("unimplemented feature"));
    }
    if (acceptKw(u"USER")) {
        UserStmt s;
        s.k = UserStmt::K::Alter;
        s.name = ident(1935, "missing user or role name");
        bool any = false;
        while (!atEnd()) {
            any = true;
            if (acceptKw(u"IDENTIFIED")) {
                expectKw(u"BY");
                const Token& pw = peek();
                if (pw.type != Tok::QuotedIdent && pw.type != Tok::Ident)
                    fail(988, QStringLiteral("missing or invalid password(s)"));
                next();
                s.password = pw.text;
                if (acceptKw(u"REPLACE")) next();
            } else if (acceptKw(u"DEFAULT")) {
                if (acceptKw(u"ROLE")) {
                    skipToEnd();
                    continue;
                }
                expectKw(u"TABLESPACE");
                s.defaultTablespace = ident(959, "tablespace does not exist");
            } else if (acceptKw(u"TEMPORARY")) {
                expectKw(u"TABLESPACE");
                s.temporaryTablespace = ident(959, "tablespace does not exist");
            } else if (acceptKw(u"ACCOUNT")) {
                if (acceptKw(u"LOCK"))
                    s.lock = true;
                else {
                    expectKw(u"UNLOCK");
                    s.lock = false;
                }
            } else if (acceptKw(u"QUOTA")) {
                while (!atEnd() && !isKw(u"ON"))
                    next();
                expectKw(u"ON");
                ident();
            } else if (acceptKw(u"PASSWORD")) {
                expectKw(u"EXPIRE");
            } else if (acceptKw(u"PROFILE")) {
                ident();
            } else {
                fail(922, QStringLiteral("missing or invalid option"));
            }
        }
        if (!any) fail(922, QStringLiteral("missing or invalid option"));
        return s;
    }
    if (acceptKw(u"TABLE")) {
        AlterTableStmt s;
        s.name = dottedName();
        if (acceptKw(u"ADD")) {
            auto one = [&] {
                if (isKw(u"CONSTRAINT")) {
                    next();
                    Ident name = ident();
                    s.addConstraints.push_back(constraintDef(name));
                } else if (isKw(u"PRIMARY") || isKw(u"UNIQUE") || isKw(u"FOREIGN") || isKw(u"CHECK")) {
                    s.addConstraints.push_back(constraintDef(std::nullopt));
                } else {
                    s.addColumns.push_back(columnDef());
                }
            };
            if (acceptOp(u"(")) {
                do {
                    one();
                } while (acceptOp(u","));
                expectOp(u")");
            } else {
                one();
            }
        } else if (acceptKw(u"MODIFY")) {
            if (acceptOp(u"(")) {
                do {
                    s.modifyColumns.push_back(columnDef());
                } while (acceptOp(u","));
                expectOp(u")");
            } else {
                s.modifyColumns.push_back(columnDef());
            }
        } else if (acceptKw(u"DROP")) {
            if (acceptKw(u"COLUMN")) {
                s.dropColumns.push_back(ident());
            } else {
                expectOp(u"(");
                do {
                    s.dropColumns.push_back(ident());
                } while (acceptOp(u","));
                expectOp(u")");
            }
        } else {
            fail(3001, QStringLiteral("unimplemented feature"));
        }
        while (!atEnd())
            skipBalanced(); // storage clauses
        return s;
    }
    if (isKw(u"INDEX") || isKw(u"SEQUENCE") || isKw(u"PACKAGE") || isKw(u"FUNCTION") || isKw(u"PROCEDURE") ||
        isKw(u"VIEW")) {
        // COMPILE, REBUILD, storage changes: nothing to do here.
        skipToEnd();
        return NoopStmt{QStringLiteral("ALTER")};
    }
    if (isKw(u"TABLESPACE") || isKw(u"ROLLBACK") || isKw(u"DATABASE") || isKw(u"ROLE"))
        fail(3001, QStringLiteral("unimplemented feature"));
    fail(940, QStringLiteral("invalid ALTER command"));
}

Statement Parser::grant(bool revoke) {
    next(); // GRANT / REVOKE
    GrantStmt s;
    s.revoke = revoke;
    const QString target = revoke ? QStringLiteral("FROM") : QStringLiteral("TO");
    do {
        QStringList words;
        while (!atEnd() && !isOp(u",") && !isKw(u"ON") && !isKw(target)) {
            if (isOp(u"(")) {
                skipBalanced(); // column list
                continue;
            }
            if (peek().type != Tok::Ident && peek().type != Tok::QuotedIdent)
                fail(990, QStringLiteral("missing or invalid privilege"));
            words << next().text;
        }
        if (words.isEmpty()) fail(990, QStringLiteral("missing or invalid privilege"));
        if (words == QStringList{QStringLiteral("ALL"), QStringLiteral("PRIVILEGES")}) words.removeLast();
        s.privileges << words.join(u' ');
    } while (acceptOp(u","));
    if (acceptKw(u"ON")) s.object = dottedName();
    if (!acceptKw(target)) fail(905, QStringLiteral("missing keyword"));
    do {
        if (acceptKw(u"PUBLIC"))
            s.grantees.push_back(Ident{QStringLiteral("PUBLIC"), false, 0});
        else
            s.grantees.push_back(ident(987, "missing or invalid username(s)"));
    } while (acceptOp(u","));
    if (acceptKw(u"WITH")) {
        if (!acceptKw(u"ADMIN") && !acceptKw(u"GRANT")) fail(905, QStringLiteral("missing keyword"));
        expectKw(u"OPTION");
        s.withOption = true;
    }
    while (acceptKw(u"CASCADE") || acceptKw(u"CONSTRAINTS") || acceptKw(u"FORCE")) {
    }
    expectEnd();
    return s;
}

// --------------------------------------------------------------------------- PL/SQL

Statement Parser::block() {
    if (isKw(u"DECLARE")) fail(3001, QStringLiteral("unimplemented feature"));
    next(); // BEGIN
    BlockStmt b;
    auto plsFail = [&](const Token& at, const QString& pls) {
        throw EOracleError(
            6550, QStringLiteral("ORA-06550: line %1, column %2:\n%3").arg(at.line).arg(at.column).arg(pls));
    };
    auto encountered = [&](const Token& t) {
        const QString what = t.type == Tok::End ? QStringLiteral("end-of-file") : t.text;
        plsFail(t, QStringLiteral("PLS-00103: Encountered the symbol \"%1\" when expecting one of the "
                                  "following:\n")
                       .arg(what.toUpper()));
    };
    while (!isKw(u"END")) {
        if (atEnd()) encountered(peek());
        BlockStmt::Step step;
        const Token& first = peek();
        step.line = first.line;
        step.column = first.column;
        if (acceptOp(u";")) continue;
        if (first.type == Tok::Bind) {
            next();
            if (!acceptOp(u":=")) encountered(peek());
            step.k = BlockStmt::Step::K::Assign;
            step.target = first.text;
            step.expr = expr();
        } else if (acceptKw(u"NULL")) {
            step.k = BlockStmt::Step::K::Null;
        } else if (isKw(u"COMMIT") || isKw(u"ROLLBACK")) {
            step.k = next().text == u"COMMIT" ? BlockStmt::Step::K::Commit : BlockStmt::Step::K::Rollback;
            acceptKw(u"WORK");
        } else if (first.type == Tok::Ident || first.type == Tok::QuotedIdent) {
            if (reservedWords().contains(first.text) && first.type == Tok::Ident)
                plsFail(first, QStringLiteral("PLS-00103: Encountered the symbol \"%1\"").arg(first.text));
            step.k = BlockStmt::Step::K::Call;
            step.nameLine = first.line;
            step.nameColumn = first.column;
            step.name = dottedName(904, "invalid identifier");
            if (isOp(u":=")) fail(3001, QStringLiteral("unimplemented feature"));
            if (isOp(u"(")) {
                bool star = false, distinct = false;
                step.args = callArgs(&star, &distinct);
            }
        } else {
            encountered(first);
        }
        if (!acceptOp(u";")) encountered(peek());
        b.steps.push_back(std::move(step));
    }
    next();                                // END
    if (peek().type == Tok::Ident) next(); // END name;
    if (!acceptOp(u";")) encountered(peek());
    if (!atEnd()) encountered(peek());
    return b;
}

// --------------------------------------------------------------------------- statement

Statement Parser::statement() {
    if (atEnd()) fail(900, QStringLiteral("invalid SQL statement"));
    if (isKw(u"SELECT") || (isOp(u"(") && startsSelect(0))) {
        SelectPtr s = select();
        expectEnd();
        return s;
    }
    if (isKw(u"WITH")) fail(3001, QStringLiteral("unimplemented feature"));
    if (acceptKw(u"INSERT")) return insert();
    if (acceptKw(u"UPDATE")) return update();
    if (acceptKw(u"DELETE")) return remove();
    if (isKw(u"CREATE")) return create();
    if (isKw(u"DROP")) return drop();
    if (isKw(u"ALTER")) return alter();
    if (isKw(u"GRANT")) return grant(false);
    if (isKw(u"REVOKE")) return grant(true);
    if (isKw(u"BEGIN") || isKw(u"DECLARE")) return block();
    if (isKw(u"COMMIT") || isKw(u"ROLLBACK")) {
        TransactionStmt t;
        t.k = next().text == u"COMMIT" ? TransactionStmt::K::Commit : TransactionStmt::K::Rollback;
        acceptKw(u"WORK");
        if (t.k == TransactionStmt::K::Rollback && acceptKw(u"TO")) {
            acceptKw(u"SAVEPOINT");
            t.k = TransactionStmt::K::RollbackTo;
            t.savepoint = savepointName();
        }
        expectEnd();
        return t;
    }
    if (acceptKw(u"SAVEPOINT")) {
        TransactionStmt t;
        t.k = TransactionStmt::K::Savepoint;
        t.savepoint = savepointName();
        expectEnd();
        return t;
    }
    if (acceptKw(u"TRUNCATE")) {
        expectKw(u"TABLE");
        TruncateStmt s;
        s.table = dottedName();
        while (!atEnd())
            next(); // DROP STORAGE, REUSE STORAGE
        return s;
    }
    if (acceptKw(u"COMMENT")) {
        expectKw(u"ON");
        skipToEnd();
        return NoopStmt{QStringLiteral("COMMENT")};
    }
    if (isKw(u"SET") && (isKw(u"ROLE", 1) || isKw(u"TRANSACTION", 1))) {
        skipToEnd();
        return NoopStmt{QStringLiteral("SET")};
    }
    if (isKw(u"ANALYZE") || isKw(u"MERGE") || isKw(u"LOCK") || isKw(u"RENAME") || isKw(u"EXPLAIN") ||
        isKw(u"CALL") || isKw(u"AUDIT") || isKw(u"NOAUDIT"))
        fail(3001, QStringLiteral("unimplemented feature"));
    fail(900, QStringLiteral("invalid SQL statement"));
}

} // namespace

ast::Statement parseStatement(const QString& text) {
    Parser p(text);
    return p.statement();
}

QString labelOf(QStringView text) {
    QString out;
    out.reserve(text.size());
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            out += quote == u'\'' ? c.toUpper() : c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'\'') {
            quote = c;
            out += c;
        } else if (!c.isSpace()) {
            out += c.toUpper();
        }
    }
    return out;
}

} // namespace zu::db::embedded
