/*
 * Parses an anonymous block into a list of steps, each with the line and column where it begins.
 * The loop takes one step at a time until END, and stores a step only once its semicolon has been
 * seen. Names, arguments and expressions come from routines shared with the rest of the parser,
 * while a wrong token between steps is reported as a PL/SQL error at that token.
 */
#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- PL/SQL

// block ::= BEGIN {:bind := expr; | NULL; | COMMIT [WORK]; | ROLLBACK [WORK]; | name [call-args];}...
//           END [name];
Statement Parser::block() {
    if (isKw(u"DECLARE")) raiseOra(ora::unimplemented);
    next(); // BEGIN
    BlockStmt b;
    auto encountered = [&](const Token& t) {
        const QString what = t.type == Tok::End ? QStringLiteral("end-of-file") : t.text;
        raisePls(t.line, t.column, plsText(pls::encounteredExpecting, what.toUpper()), false);
    };
    while (!isKw(u"END")) {
        if (atEnd()) encountered(peek());
        BlockStmt::Step step;
        const Token& first = peek();
        step.line = first.line;
        step.column = first.column;
        // A lone semicolon discards the fresh step, so "NULL;;" yields one step.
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
            // A quoted name may spell a reserved word, so only plain identifiers are refused;
            // SELECT inside a block stops here.
            if (reservedWords().contains(first.text) && first.type == Tok::Ident)
                raisePls(first.line, first.column, plsText(pls::encountered, first.text), false);
            step.k = BlockStmt::Step::K::Call;
            step.nameLine = first.line;
            step.nameColumn = first.column;
            step.name = dottedName(ora::invalidIdentifier);
            if (isOp(u":=")) raiseOra(ora::unimplemented);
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
    // The name after END is optional and is not compared with anything. The final semicolon is
    // required, and text after it is an error.
    if (peek().type == Tok::Ident) next(); // END name;
    if (!acceptOp(u";")) encountered(peek());
    if (!atEnd()) encountered(peek());
    return b;
}

} // namespace zu::db::embedded
