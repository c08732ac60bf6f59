/*
 * Tokenises a whole text up front and then walks it with an index that the helpers here only move
 * forward. The is… and peek helpers look without consuming, the accept… ones consume on a match,
 * and the expect… ones raise an error when the match fails. Grammar methods choose a branch from
 * these and build nodes with make() and close(). Nesting is limited twice: Level counts active
 * calls, and close() measures the height of the finished tree.
 */
#pragma once

// What the parser's files share: the token cursor and one function per grammar rule. Private to the
// parser; the rest of the engine calls parseStatement() (parser.h).
#include "db/core/error.h"
#include "db/embedded/lexer.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/parser.h"

#include <QSet>

namespace zu::db::embedded {

// Words that end an expression or cannot stand as an alias without AS.
const QSet<QString>& reservedWords();
// Words that cannot be a table alias because they continue the FROM clause.
const QSet<QString>& fromContinuations();

using namespace ast;

class Parser {
public:
    // The text is held by reference, so the caller's string must outlive the parser.
    explicit Parser(const QString& text) : m_text(text), m_toks(tokenize(text)) {}

    Statement statement();

private:
    // --- token helpers
    const Token& peek(int ahead = 0) const {
        // Looking past the end yields the last token, so callers can look ahead without a bounds
        // check. This relies on the token list never being empty and on End being its last entry.
        const size_t i = std::min(m_i + ahead, m_toks.size() - 1);
        return m_toks[i];
    }
    const Token& next() {
        const Token& t = m_toks[m_i];
        // The cursor stops on the last token, so calling next() there returns it again and m_i
        // remains a valid index.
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
    [[noreturn]] void unexpected() const {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        raiseOra(ora::notProperlyEnded);
    }
    void expectKw(QStringView kw, const OraMessage& missing = ora::missingKeyword) {
        if (!acceptKw(kw)) {
            // Running out of input is reported as an unexpected end only under the default
            // message. A caller that passes a message with another code gets that one, even at the
            // end.
            if (atEnd() && missing.code == ora::missingKeyword.code) raiseOra(ora::unexpectedEnd);
            raiseOra(missing);
        }
    }
    void expectOp(QStringView op) {
        if (acceptOp(op)) return;
        if (op == u"(") raiseOra(ora::missingLeftParenthesis);
        if (op == u")") raiseOra(ora::missingRightParenthesis);
        if (op == u",") raiseOra(ora::missingComma);
        if (op == u"=") raiseOra(ora::missingEqualSign);
        unexpected();
    }
    void expectEnd() {
        if (!atEnd()) {
            // A semicolon after the statement gets its own error, ahead of the general one for
            // leftover tokens.
            if (isOp(u";")) raiseOra(ora::invalidCharacter);
            unexpected();
        }
    }

    bool isIdentTok(const Token& t) const { return t.type == Tok::Ident || t.type == Tok::QuotedIdent; }
    bool isNameStart(int ahead = 0) const {
        const Token& t = peek(ahead);
        // Quoting lifts the reserved-word restriction, so a quoted "SELECT" can start a name.
        return t.type == Tok::QuotedIdent || (t.type == Tok::Ident && !reservedWords().contains(t.text));
    }
    Ident ident(const OraMessage& invalid = ora::invalidIdentifier) {
        const Token& t = peek();
        // Reserved words are accepted here; a caller that must refuse them checks isNameStart()
        // first, as savepointName() does.
        if (t.type == Tok::QuotedIdent || t.type == Tok::Ident) {
            next();
            return Ident{t.text, t.type == Tok::QuotedIdent, t.pos};
        }
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        raiseOra(invalid);
    }
    // A savepoint's name: one identifier, not a reserved word, at most 30 characters.
    QString savepointName() {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        if (!isNameStart()) raiseOra(ora::missingIdentifier);
        const Ident name = ident();
        // The length is counted in UTF-16 units and without regard to quoting: 30 passes, 31 is
        // refused.
        if (name.name.size() > 30) raiseOra(ora::identifierTooLong);
        return name.name;
    }
    std::vector<Ident> dottedName(const OraMessage& invalid = ora::invalidTableName) {
        std::vector<Ident> parts;
        if (!isIdentTok(peek())) {
            if (atEnd()) raiseOra(ora::unexpectedEnd);
            raiseOra(invalid);
        }
        parts.push_back(ident(invalid));
        // A dot is consumed only when an identifier follows it, so `a.b.*` yields a and b and
        // leaves `.*` for the caller.
        while (isOp(u".") && isIdentTok(peek(1))) {
            next();
            parts.push_back(ident(invalid));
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
    // Only the kind and start are set here. The end and depth are filled in by close(), once the
    // node's tokens are consumed and its children attached.
    ExprPtr make(Expr::K k, qsizetype pos) {
        auto e = std::make_unique<Expr>();
        e->k = k;
        e->pos = pos;
        return e;
    }
    void close(Expr& e) {
        // The end is taken from the last consumed token, so calling this before a closing
        // parenthesis is consumed would cut the span short.
        e.end = m_toks[m_i > 0 ? m_i - 1 : 0].end;
        int below = 0;
        for (const ExprPtr& a : e.args)
            below = std::max(below, a->depth);
        // A leaf has depth 1 and a parent is one deeper than its deepest child. The loops in
        // additive() and multiplicative() build tall trees without recursing, so the limit has to
        // be tested here as well as in Level.
        e.depth = below + 1;
        if (e.depth > kMaxNesting) tooDeep();
    }
    // Statements nest expressions and queries at most this deep; deeper ones are refused, not overflowed.
    static constexpr int kMaxNesting = 200;
    [[noreturn]] void tooDeep() const { raiseOra(ora::nestingTooDeep); }
    // Held as a local by methods that can recurse. The destructor gives the level back on each
    // return path, so siblings do not add up and only calls still active count.
    struct Level {
        Parser& p;
        explicit Level(Parser& parser) : p(parser) {
            if (++p.m_level > kMaxNesting) p.tooDeep();
        }
        ~Level() { --p.m_level; }
    };
    bool startsSelect(int ahead) const {
        // Passes over any run of opening parentheses without consuming them: for `((SELECT` with
        // ahead 0 it tests the token at offset 2.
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
    Statement rollbackSegment(RollbackSegmentStmt::K k);
    Statement analyze();
    qint64 sizeInBytes();
    Statement block();
    TypeSpec typeSpec();
    ColumnDef columnDef();
    ConstraintDef constraintDef(std::optional<Ident> name);
    void tableElement(std::vector<ColumnDef>& columns, std::vector<ConstraintDef>& constraints);
    int integer();
    UserStmt::Quota quota();
    // Tablespaces and data files (parser_storage.cpp).
    Statement createTablespace(bool temporary);
    Statement alterTablespace();
    Statement alterDatabase();
    Statement dropTablespace();
    Ident tablespaceName();
    FileSpec fileSpec();
    qint64 byteSize();
    StorageStmt::Storage storageClause();
    qint64 signedInteger();
    void skipBalanced();
    void skipToEnd() {
        // Ends because next() advances until End is current, and atEnd() is true there.
        while (!atEnd())
            next();
    }

    const QString& m_text;
    // Filled once by the constructor and not resized by the helpers here, which is what lets
    // peek() and next() hand out references that survive further cursor moves.
    std::vector<Token> m_toks;
    // Index of the next token to consume, always below m_toks.size().
    size_t m_i = 0;
    // Number of Level guards currently alive.
    int m_level = 0;
};

} // namespace zu::db::embedded
