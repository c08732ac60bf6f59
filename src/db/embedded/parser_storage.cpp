/*
 * Parses the tablespace and data file statements into a StorageStmt, whose k tells which statement
 * it was. The statement methods start after their leading keywords and share tablespaceName(),
 * byteSize(), fileSpec() and storageClause(). Options are mostly read in loops that take them in
 * any order, so when one that sets a field is repeated, the last value stays. Some options are
 * checked for form but leave no trace in the result. Nothing is executed here; errors leave
 * through raiseOra().
 */
#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// tablespace-name ::= identifier (at most 30 characters)
Ident Parser::tablespaceName() {
    // Tested first so that a statement cut short gets its own error rather than the one for a
    // wrong token.
    if (atEnd()) raiseOra(ora::unexpectedEnd);
    if (!isIdentTok(peek())) raiseOra(ora::tablespaceNameExpected);
    const Ident name = ident();
    if (name.name.isEmpty()) raiseOra(ora::emptyIdentifier);
    // Counts UTF-16 units: 30 pass, 31 raise.
    if (name.name.size() > 30) raiseOra(ora::identifierTooLong);
    return name;
}

// byte-size ::= integer [K | M | G | T]
qint64 Parser::byteSize() {
    if (peek().type != Tok::Number) raiseOra(ora::integerRequired);
    bool ok = false;
    // The conversion fails on fractions and on numbers beyond 64 bits, so 1.5 raises
    // integerRequired.
    qint64 v = next().text.toLongLong(&ok);
    if (!ok || v < 0) raiseOra(ora::integerRequired);
    if (peek().type == Tok::Ident) {
        const QString unit = peek().text;
        // A word that is no unit gives shift 0 and is not consumed. In SIZE 10 REUSE the value is
        // 10 and REUSE remains for fileSpec().
        const int shift = unit == u"K" ? 10 : unit == u"M" ? 20 : unit == u"G" ? 30 : unit == u"T" ? 40 : 0;
        if (shift) {
            next();
            // Checked before shifting, so the result is at most 2 to the 62nd and cannot overflow.
            // 10M becomes 10 shifted by 20, which is 10485760; with K the largest number allowed
            // is 2 to the 52nd.
            if (v > (qint64(1) << (62 - shift))) raiseOra(ora::integerRequired);
            v <<= shift;
        }
    }
    return v;
}

// file-clause ::= ['file'] [SIZE n] [REUSE] [AUTOEXTEND {OFF | ON [NEXT n] [MAXSIZE {n | UNLIMITED}]}]
// Without a name (it then begins with SIZE) the instance names the file.
FileSpec Parser::fileSpec() {
    FileSpec f;
    if (peek().type != Tok::String) {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        // SIZE is only looked at, not consumed, so the loop below reads it; the name stays empty.
        if (!isKw(u"SIZE")) raiseOra(ora::missingKeyword);
    } else {
        f.name = next().text;
        if (f.name.trimmed().isEmpty())
            raiseOra(ora::createFileFailed, f.name, QStringLiteral("empty file name"));
    }
    // The first token that is no file option ends the clause and is left in place, be it a comma
    // before the next file or an option of the tablespace.
    for (;;) {
        if (acceptKw(u"SIZE")) {
            f.size = byteSize();
        } else if (acceptKw(u"REUSE")) {
            f.reuse = true;
        } else if (acceptKw(u"AUTOEXTEND")) {
            if (acceptKw(u"OFF")) {
                f.autoextend = false;
                // Skips the inner loop, since NEXT and MAXSIZE belong to ON.
                continue;
            }
            expectKw(u"ON");
            f.autoextend = true;
            for (;;) {
                if (acceptKw(u"NEXT")) {
                    f.next = byteSize();
                } else if (acceptKw(u"MAXSIZE")) {
                    // -2 marks UNLIMITED. It cannot collide with a real size, because byteSize()
                    // never returns a negative number.
                    f.maxSize = acceptKw(u"UNLIMITED") ? -2 : byteSize();
                } else {
                    break;
                }
            }
        } else {
            return f;
        }
    }
}

// storage ::= ( {INITIAL n | NEXT n | MINEXTENTS n | MAXEXTENTS {n | UNLIMITED} | PCTINCREASE n} ... )
StorageStmt::Storage Parser::storageClause() {
    StorageStmt::Storage st;
    expectOp(u"(");
    // An empty pair of brackets is accepted and leaves the defaults in place.
    while (!acceptOp(u")")) {
        // INITIAL and NEXT are byte sizes and may carry a unit; the extent counts and the
        // percentage are plain integers. An unlimited MAXEXTENTS is stored as 2147483645.
        if (acceptKw(u"INITIAL"))
            st.initial = byteSize();
        else if (acceptKw(u"NEXT"))
            st.next = byteSize();
        else if (acceptKw(u"MINEXTENTS"))
            st.minExtents = integer();
        else if (acceptKw(u"MAXEXTENTS"))
            st.maxExtents = acceptKw(u"UNLIMITED") ? 2147483645 : integer();
        else if (acceptKw(u"PCTINCREASE"))
            st.pctIncrease = integer();
        else if (acceptKw(u"OPTIMAL") || acceptKw(u"FREELISTS") || acceptKw(u"FREELIST") ||
                 acceptKw(u"BUFFER_POOL")) {
            // Accepted and not kept: they describe nothing a data file here has.
            acceptKw(u"GROUPS");
            // The value must be consumed along with its option, or the next round would reject it
            // as an unknown option. FREELIST GROUPS 2 passes through all three steps.
            if (!acceptKw(u"NULL") && !acceptKw(u"DEFAULT") && !acceptKw(u"KEEP") && !acceptKw(u"RECYCLE"))
                byteSize();
        } else if (atEnd())
            raiseOra(ora::missingRightParenthesis);
        else
            raiseOra(ora::invalidTablespaceOption);
    }
    return st;
}

// create-tablespace ::= CREATE [TEMPORARY] TABLESPACE name {DATAFILE | TEMPFILE} file-clause, ...
//     [DEFAULT STORAGE storage] [MINIMUM EXTENT n] [LOGGING | NOLOGGING] [ONLINE | OFFLINE]
//     [PERMANENT | TEMPORARY] [EXTENT MANAGEMENT {DICTIONARY | LOCAL ...}]
Statement Parser::createTablespace(bool temporary) {
    StorageStmt s;
    s.k = StorageStmt::K::CreateTablespace;
    s.name = tablespaceName();
    if (temporary) s.contents = QStringLiteral("TEMPORARY");
    // Must come before the next test, which consumes the word.
    s.tempfile = isKw(u"TEMPFILE");
    if (!acceptKw(u"DATAFILE") && !acceptKw(u"TEMPFILE")) {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        raiseOra(ora::invalidTablespaceOption);
    }
    do {
        s.files.push_back(fileSpec());
    } while (acceptOp(u","));
    while (!atEnd()) {
        if (acceptKw(u"DEFAULT")) {
            // Takes at most one of the two words; the result of the expression is not needed.
            acceptKw(u"COMPRESS") || acceptKw(u"NOCOMPRESS");
            expectKw(u"STORAGE");
            s.storage = storageClause();
        } else if (acceptKw(u"MINIMUM")) {
            expectKw(u"EXTENT");
            // The size is validated and then dropped.
            byteSize();
        } else if (acceptKw(u"LOGGING") || acceptKw(u"NOLOGGING")) {
        } else if (acceptKw(u"ONLINE")) {
            s.status = QStringLiteral("ONLINE");
        } else if (acceptKw(u"OFFLINE")) {
            s.status = QStringLiteral("OFFLINE");
        } else if (acceptKw(u"PERMANENT")) {
            s.contents = QStringLiteral("PERMANENT");
        } else if (acceptKw(u"TEMPORARY")) {
            s.contents = QStringLiteral("TEMPORARY");
        } else if (acceptKw(u"EXTENT")) {
            expectKw(u"MANAGEMENT");
            // Extent management is parsed for its form alone: neither the kind nor the uniform
            // size reaches the statement.
            if (acceptKw(u"LOCAL")) {
                if (acceptKw(u"UNIFORM")) {
                    if (acceptKw(u"SIZE")) byteSize();
                } else {
                    acceptKw(u"AUTOALLOCATE");
                }
            } else if (!acceptKw(u"DICTIONARY")) {
                raiseOra(ora::invalidTablespaceOption);
            }
        } else {
            raiseOra(ora::invalidTablespaceOption);
        }
    }
    return s;
}

// alter-tablespace ::= ALTER TABLESPACE name {[DEFAULT STORAGE storage] [PERMANENT | TEMPORARY]
//     | ONLINE | OFFLINE [NORMAL | TEMPORARY | IMMEDIATE] | READ {ONLY | WRITE}
//     | ADD {DATAFILE | TEMPFILE} file-clause, ... | COALESCE}
Statement Parser::alterTablespace() {
    StorageStmt s;
    s.k = StorageStmt::K::AlterTablespace;
    s.name = tablespaceName();
    // At least one clause is required after the name.
    if (atEnd()) raiseOra(ora::unexpectedEnd);
    while (!atEnd()) {
        if (acceptKw(u"DEFAULT")) {
            expectKw(u"STORAGE");
            s.storage = storageClause();
        } else if (acceptKw(u"PERMANENT")) {
            s.contents = QStringLiteral("PERMANENT");
        } else if (acceptKw(u"TEMPORARY")) {
            s.contents = QStringLiteral("TEMPORARY");
        } else if (acceptKw(u"ONLINE")) {
            s.status = QStringLiteral("ONLINE");
        } else if (acceptKw(u"OFFLINE")) {
            s.status = QStringLiteral("OFFLINE");
            // The way of going offline is consumed but not kept; the status is OFFLINE in each
            // case.
            acceptKw(u"NORMAL") || acceptKw(u"TEMPORARY") || acceptKw(u"IMMEDIATE");
        } else if (acceptKw(u"READ")) {
            if (acceptKw(u"ONLY"))
                s.status = QStringLiteral("READ ONLY");
            else if (acceptKw(u"WRITE"))
                s.status = QStringLiteral("READ WRITE");
            else
                raiseOra(ora::missingKeyword);
        } else if (acceptKw(u"ADD")) {
            s.tempfile = isKw(u"TEMPFILE");
            if (!acceptKw(u"DATAFILE") && !acceptKw(u"TEMPFILE")) raiseOra(ora::missingKeyword);
            // A further ADD clause appends to the same list.
            do {
                s.files.push_back(fileSpec());
            } while (acceptOp(u","));
        } else if (acceptKw(u"COALESCE") || acceptKw(u"LOGGING") || acceptKw(u"NOLOGGING")) {
        } else {
            raiseOra(ora::invalidOption);
        }
    }
    return s;
}

// alter-database ::= ALTER DATABASE {DATAFILE | TEMPFILE} 'file' {RESIZE n | SIZE n | AUTOEXTEND ...
//     | ONLINE | OFFLINE [DROP]}...
Statement Parser::alterDatabase() {
    StorageStmt s;
    s.k = StorageStmt::K::AlterDatafile;
    if (!acceptKw(u"DATAFILE") && !acceptKw(u"TEMPFILE")) raiseOra(ora::unimplemented);
    // Unlike in fileSpec(), the name is mandatory here, because it selects an existing file.
    if (peek().type != Tok::String) {
        if (atEnd()) raiseOra(ora::unexpectedEnd);
        raiseOra(ora::missingKeyword);
    }
    FileSpec f;
    f.name = next().text;
    if (atEnd()) raiseOra(ora::unexpectedEnd);
    while (!atEnd()) {
        if (acceptKw(u"RESIZE") || acceptKw(u"SIZE")) {
            f.size = byteSize();
            // Tells a size to change to from one given at creation; RESIZE and SIZE both set it.
            s.resize = true;
        } else if (acceptKw(u"AUTOEXTEND")) {
            if (acceptKw(u"OFF")) {
                f.autoextend = false;
                continue;
            }
            expectKw(u"ON");
            f.autoextend = true;
            // Same rules as in fileSpec(): NEXT and MAXSIZE in any order after ON, with -2 for
            // UNLIMITED.
            for (;;) {
                if (acceptKw(u"NEXT"))
                    f.next = byteSize();
                else if (acceptKw(u"MAXSIZE"))
                    f.maxSize = acceptKw(u"UNLIMITED") ? -2 : byteSize();
                else
                    break;
            }
        } else if (acceptKw(u"ONLINE")) {
            s.status = QStringLiteral("ONLINE");
        } else if (acceptKw(u"OFFLINE")) {
            s.status = QStringLiteral("OFFLINE");
            acceptKw(u"DROP");
        } else {
            raiseOra(ora::invalidOption);
        }
    }
    // Added after the loop, so the one entry carries all the options read.
    s.files.push_back(f);
    return s;
}

// drop-tablespace ::= DROP TABLESPACE name [INCLUDING CONTENTS [AND DATAFILES] [CASCADE CONSTRAINTS]]
Statement Parser::dropTablespace() {
    StorageStmt s;
    s.k = StorageStmt::K::DropTablespace;
    s.name = tablespaceName();
    if (acceptKw(u"INCLUDING")) {
        expectKw(u"CONTENTS");
        s.includingContents = true;
        if (acceptKw(u"AND")) {
            expectKw(u"DATAFILES");
            s.andDatafiles = true;
        } else if (acceptKw(u"KEEP")) {
            // KEEP DATAFILES is the spelled-out default and leaves andDatafiles unset.
            expectKw(u"DATAFILES");
        }
        // Accepted just within INCLUDING CONTENTS, and not recorded.
        if (acceptKw(u"CASCADE")) expectKw(u"CONSTRAINTS");
    }
    expectEnd();
    return s;
}

} // namespace zu::db::embedded
