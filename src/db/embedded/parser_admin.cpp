#include "db/embedded/parser_p.h"

// Administration statements of the storage and analysis windows: rollback segments and ANALYZE.
namespace zu::db::embedded {

// size ::= integer [K | M | G]   (the unit may stand apart: "100 K")
qint64 Parser::sizeInBytes() {
    if (peek().type != Tok::Number) raiseOra(ora::integerRequired);
    bool ok = false;
    qint64 v = next().text.toLongLong(&ok);
    if (!ok || v < 0) raiseOra(ora::integerRequired);
    if (peek().type == Tok::Ident) {
        const QString unit = peek().text;
        if (unit == u"K" || unit == u"M" || unit == u"G") {
            next();
            v <<= unit == u"K" ? 10 : unit == u"M" ? 20 : 30;
        }
    }
    return v;
}

// rollback-segment ::= CREATE [PUBLIC] ROLLBACK SEGMENT name [TABLESPACE ts] [storage]
//                    | ALTER ROLLBACK SEGMENT name {ONLINE | OFFLINE | storage}
//                    | DROP ROLLBACK SEGMENT name
// storage ::= STORAGE ( {INITIAL size | NEXT size | OPTIMAL {size | NULL} | MINEXTENTS n
//                       | MAXEXTENTS {n | UNLIMITED} | PCTINCREASE n}... )
Statement Parser::rollbackSegment(RollbackSegmentStmt::K k) {
    RollbackSegmentStmt s;
    s.k = k;
    if (acceptKw(u"PUBLIC")) s.isPublic = true;
    expectKw(u"ROLLBACK");
    expectKw(u"SEGMENT");
    s.name = ident(ora::invalidIdentifier);
    if (s.name.name.size() > 30) raiseOra(ora::identifierTooLong);
    if (k == RollbackSegmentStmt::K::Drop) {
        expectEnd();
        return s;
    }
    bool any = false;
    while (!atEnd()) {
        any = true;
        if (k == RollbackSegmentStmt::K::Create && acceptKw(u"TABLESPACE")) {
            s.tablespace = ident(ora::tablespaceDoesNotExist);
        } else if (k == RollbackSegmentStmt::K::Alter && (isKw(u"ONLINE") || isKw(u"OFFLINE"))) {
            s.online = next().text == u"ONLINE";
        } else if (acceptKw(u"STORAGE")) {
            expectOp(u"(");
            do {
                if (acceptKw(u"INITIAL")) {
                    s.initial = sizeInBytes();
                } else if (acceptKw(u"NEXT")) {
                    s.next = sizeInBytes();
                } else if (acceptKw(u"OPTIMAL")) {
                    s.optimalGiven = true;
                    if (!acceptKw(u"NULL")) s.optimal = sizeInBytes();
                } else if (acceptKw(u"MINEXTENTS")) {
                    s.minExtents = integer();
                } else if (acceptKw(u"MAXEXTENTS")) {
                    s.maxExtents = acceptKw(u"UNLIMITED") ? 2147483645 : integer();
                } else if (acceptKw(u"PCTINCREASE")) {
                    integer(); // rollback segments always grow by NEXT
                } else {
                    raiseOra(ora::invalidOption);
                }
            } while (!isOp(u")") && !atEnd());
            expectOp(u")");
        } else {
            raiseOra(ora::invalidOption);
        }
    }
    if (k == RollbackSegmentStmt::K::Alter && !any) raiseOra(ora::invalidOption);
    return s;
}

// analyze ::= ANALYZE TABLE name {COMPUTE STATISTICS [FOR ...] | ESTIMATE STATISTICS [SAMPLE n {ROWS |
// PERCENT}]
//             | DELETE STATISTICS | VALIDATE STRUCTURE [CASCADE] [ONLINE | OFFLINE]}
Statement Parser::analyze() {
    if (!acceptKw(u"TABLE")) raiseOra(ora::unimplemented); // INDEX, CLUSTER
    AnalyzeStmt s;
    s.table = dottedName();
    if (acceptKw(u"COMPUTE") || acceptKw(u"ESTIMATE")) {
        expectKw(u"STATISTICS");
        s.k = AnalyzeStmt::K::Compute;
        skipToEnd(); // FOR TABLE / FOR ALL COLUMNS / SAMPLE: every row is read
    } else if (acceptKw(u"DELETE")) {
        expectKw(u"STATISTICS");
        s.k = AnalyzeStmt::K::Delete;
    } else if (acceptKw(u"VALIDATE")) {
        expectKw(u"STRUCTURE");
        s.k = AnalyzeStmt::K::Validate;
        if (acceptKw(u"CASCADE")) s.cascade = true;
        if (!acceptKw(u"ONLINE")) acceptKw(u"OFFLINE");
    } else {
        raiseOra(ora::invalidOption);
    }
    expectEnd();
    return s;
}

} // namespace zu::db::embedded
