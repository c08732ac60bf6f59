/*
 * Chooses a grammar routine from the first words of a statement and returns the tree that routine
 * builds; nothing is run here. parseStatement() makes a Parser over the text and calls statement()
 * once, which tests keywords in a fixed order and hands over to the query, DML, DDL, privilege or
 * block routines. Some branches only peek at the leading keyword and others consume it, so each
 * routine depends on where its caller left the cursor. The word sets and labelOf() are helpers
 * that hold no parsing state.
 */
#include "db/embedded/parser.h"

#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// Built on first use and then shared by reference. The entries are upper case and the lookup is
// case-sensitive, so text must be upper-cased before it is tested.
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

// None of these words is in reservedWords(), so a test against that set alone does not catch them.
const QSet<QString>& fromContinuations() {
    static const QSet<QString> words = {
        QStringLiteral("JOIN"),    QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("INNER"),   QStringLiteral("FULL"),   QStringLiteral("CROSS"),
        QStringLiteral("NATURAL"), QStringLiteral("USING"),  QStringLiteral("OUTER"),
        QStringLiteral("RETURN"),  QStringLiteral("NOWAIT"), QStringLiteral("SAMPLE"),
    };
    return words;
}

// --------------------------------------------------------------------------- statement

// statement ::= query | insert | update | delete | create | drop | alter | grant | revoke | block
//             | COMMIT [WORK] | ROLLBACK [WORK] [TO [SAVEPOINT] name] | SAVEPOINT name
//             | TRUNCATE TABLE name [storage] | COMMENT ON ... | SET {ROLE | TRANSACTION} ...
Statement Parser::statement() {
    if (atEnd()) raiseOra(ora::invalidStatement);
    // A leading parenthesis counts as a query only when lookahead finds a SELECT behind it;
    // otherwise the text falls through to the invalid-statement error at the bottom.
    if (isKw(u"SELECT") || (isOp(u"(") && startsSelect(0))) {
        SelectPtr s = select();
        expectEnd();
        return s;
    }
    if (isKw(u"WITH")) raiseOra(ora::unimplemented);
    // These three keywords are consumed here, while CREATE to REVOKE are left in place for their
    // routines, which step over them. create() needs this to note the offset of the word CREATE.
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
        // "ROLLBACK WORK TO SAVEPOINT a" starts as Rollback, drops WORK and becomes RollbackTo
        // with savepoint a. TO is not tried after COMMIT, so "COMMIT TO a" fails in expectEnd().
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
    // SET is only peeked at together with the word after it, so any other SET ends as an invalid
    // statement.
    if (isKw(u"SET") && (isKw(u"ROLE", 1) || isKw(u"TRANSACTION", 1))) {
        skipToEnd();
        return NoopStmt{QStringLiteral("SET")};
    }
    if (acceptKw(u"ANALYZE")) return analyze();
    // Known statements without support get their own error, distinct from text that is no
    // statement at all.
    if (isKw(u"MERGE") || isKw(u"LOCK") || isKw(u"RENAME") || isKw(u"EXPLAIN") || isKw(u"CALL") ||
        isKw(u"AUDIT") || isKw(u"NOAUDIT"))
        raiseOra(ora::unimplemented);
    raiseOra(ora::invalidStatement);
}

ast::Statement parseStatement(const QString& text) {
    Parser p(text);
    return p.statement();
}

// Walks the text once, with quote holding the open quote character or null outside quotes. Inside
// single quotes blanks stay but letters are still upper-cased; inside double quotes the text is
// kept exactly. For example, sum( a )||'x y'||"Ab c" becomes SUM(A)||'X Y'||"Ab c".
QString labelOf(QStringView text) {
    QString out;
    out.reserve(text.size());
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            out += quote == u'\'' ? c.toUpper() : c;
            // A doubled quote, as in 'it''s', closes here and reopens on the next character, so
            // both quotes are kept and the state stays right.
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
