/*
 * Builds statement trees for CREATE, DROP, ALTER, GRANT and REVOKE by recursive descent. create(),
 * drop() and alter() read the kind of object and pass control to a routine or branch for it, and
 * table definitions and ALTER TABLE share the element, column, constraint and type routines. All
 * of them advance the same token cursor, so each routine must start exactly where its caller
 * stopped. Where the user's wording has to survive, it is cut from the source string by token
 * offsets. Many clauses without effect here are read past and leave nothing in the tree.
 */
#include "db/embedded/parser_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- DDL

// integer ::= number
int Parser::integer() {
    // A sign is a token of its own, so "-5" is refused here and needs signedInteger(). A fraction,
    // or a value above 2147483647, fails the conversion and raises the same error as a missing
    // number.
    if (peek().type != Tok::Number) raiseOra(ora::integerRequired);
    bool ok = false;
    const int v = next().text.toInt(&ok);
    if (!ok) raiseOra(ora::integerRequired);
    return v;
}

// signed-integer ::= [+ | -] number
qint64 Parser::signedInteger() {
    // At most one sign is taken, so "+-5" fails the number test below.
    bool negative = false;
    if (acceptOp(u"-"))
        negative = true;
    else
        acceptOp(u"+");
    if (peek().type != Tok::Number) raiseOra(ora::integerRequired);
    bool ok = false;
    const qint64 v = next().text.toLongLong(&ok);
    if (!ok) {
        // MAXVALUE 999999999999999999999999999 and the like: as large as we can hold.
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    // The sign was consumed separately, so v is not negative here and negating it cannot overflow.
    return negative ? -v : v;
}

// balanced ::= token | ( balanced... )
void Parser::skipBalanced() {
    // Skips one token or a parenthesised group.
    if (!isOp(u"(")) {
        // Outside a group any single token is passed over, even a stray closing parenthesis, so
        // callers that must stop at one have to test for it first.
        next();
        return;
    }
    // Each token is counted before next() moves past it, so the closing parenthesis is consumed as
    // well. For "( a ( b ) )" depth runs 1, 1, 2, 2, 1, 0 and six tokens are passed.
    int depth = 0;
    do {
        if (isOp(u"("))
            ++depth;
        else if (isOp(u")"))
            --depth;
        // An unclosed group never brings depth back to 0, so the end of the text has to stop the
        // loop.
        if (atEnd()) raiseOra(ora::missingRightParenthesis);
        next();
    } while (depth > 0);
}

// type ::= name [( {length | precision | *} [, scale] [BYTE | CHAR] )] [WITH [LOCAL] TIME ZONE]
TypeSpec Parser::typeSpec() {
    TypeSpec t;
    if (peek().type != Tok::Ident) raiseOra(ora::invalidDatatype);
    QString name = next().text;
    // Type names of several words are folded into one before the lookup, because the rest of the
    // routine works on a single name. The order matters: "CHARACTER VARYING(20)" has already
    // become VARCHAR2 when the test further down decides that 20 is a length.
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
    if (!known.contains(name)) raiseOra(ora::invalidDatatype);
    t.name = name;
    if (acceptOp(u"(")) {
        if (acceptOp(u"*")) {
            // The asterisk is recorded as precision -1, so "NUMBER(*, 0)" gives precision -1 and
            // scale 0.
            t.precision = -1;
        } else {
            const int first = integer();
            // The first number is a length for character and RAW types and a precision for the
            // others: "VARCHAR2(30)" sets length 30, "TIMESTAMP(6)" sets precision 6.
            if (name == u"VARCHAR2" || name == u"VARCHAR" || name == u"NVARCHAR2" || name == u"CHAR" ||
                name == u"NCHAR" || name == u"CHARACTER" || name == u"RAW")
                t.length = first;
            else
                t.precision = first;
        }
        // The scale may be negative, as in "NUMBER(10, -2)", hence signedInteger() rather than
        // integer().
        if (acceptOp(u",")) t.scale = static_cast<int>(signedInteger());
        if (!acceptKw(u"BYTE")) acceptKw(u"CHAR");
        expectOp(u")");
    }
    // The time zone words are checked but not recorded, so the type stays TIMESTAMP. After other
    // types WITH is left for the caller.
    if (name == u"TIMESTAMP" && acceptKw(u"WITH")) {
        acceptKw(u"LOCAL");
        expectKw(u"TIME");
        expectKw(u"ZONE");
    }
    return t;
}

// constraint ::= {PRIMARY KEY [(columns)] | UNIQUE [(columns)] | CHECK (condition)
//              | FOREIGN KEY (columns) REFERENCES name [(columns)] | REFERENCES name [(columns)]}
//              [ON DELETE {CASCADE | SET NULL}] [USING INDEX ... | ENABLE | DISABLE | ...]
ConstraintDef Parser::constraintDef(std::optional<Ident> name) {
    // Expects the cursor on the constraint's own keyword; a CONSTRAINT prefix has been consumed by
    // the caller, which passes the name, or nullopt when there is none. The type letters are those
    // of Oracle's data dictionary: P primary key, U unique, R foreign key, C check.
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
        // The list may be missing when the constraint is written inside a column. columns then
        // stays empty, which tells columnDef() to fill in its own column.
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
        if (!isOp(u"(")) raiseOra(ora::missingLeftParenthesis);
        // The condition is kept as text and checked only for balanced parentheses. start is the
        // offset just behind the opening parenthesis, and after skipBalanced() the token before
        // the cursor is the closing one, whose position ends the text: "CHECK (a > (b))" yields "a
        // > (b)".
        const qsizetype start = peek().end;
        skipBalanced();
        const qsizetype stop = m_toks[m_i - 1].pos;
        c.checkText = m_text.mid(start, stop - start).trimmed();
    } else {
        raiseOra(ora::invalidDatatype);
    }
    // ON DELETE is tried only after a foreign key; behind other constraints these words are
    // skipped with the storage details.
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
    // The cursor now stands on a comma, a closing parenthesis, a word that can open another column
    // clause, or the end, so the caller's loop can carry on. Groups were skipped whole, so a comma
    // inside a parenthesised index clause did not end the constraint early.
    return c;
}

// column ::= name type {DEFAULT expr | [NOT] NULL | CONSTRAINT name {NOT NULL | constraint}
//                       | constraint | ENABLE | DISABLE}...
ColumnDef Parser::columnDef() {
    ColumnDef col;
    col.name = ident();
    col.type = typeSpec();
    // Clauses may come in any order and number. The first word that opens none of them ends the
    // column and is left for the caller, which expects a comma, a closing parenthesis or trailing
    // text.
    for (;;) {
        if (isKw(u"DEFAULT")) {
            next();
            // The offset is taken after DEFAULT and before expr() moves the cursor, so defaultText
            // holds the expression as the user wrote it, without the keyword or the clauses that
            // follow.
            const qsizetype start = peek().pos;
            col.defaultExpr = expr();
            col.defaultText = m_text.mid(start, col.defaultExpr->end - start);
        } else if (acceptKw(u"NOT")) {
            expectKw(u"NULL", ora::missingNullKeyword);
            col.notNull = true;
        } else if (acceptKw(u"NULL")) {
        } else if (isKw(u"CONSTRAINT")) {
            next();
            Ident name = ident();
            // A named NOT NULL only sets the flag: no ConstraintDef is made and the name is
            // dropped.
            if (acceptKw(u"NOT")) {
                expectKw(u"NULL", ora::missingNullKeyword);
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
    // A constraint written inside a column applies to that column, so it gets the column's name
    // and looks the same as a table-level one: "id NUMBER PRIMARY KEY" ends with type P and
    // columns {id}. A check constraint is left alone because it is described by its text.
    for (ConstraintDef& c : col.constraints)
        if (c.columns.empty() && c.type != 'C') c.columns.push_back(col.name);
    return col;
}

// table-element ::= [CONSTRAINT name] {PRIMARY KEY | UNIQUE | FOREIGN KEY | CHECK} ... | column_def
void Parser::tableElement(std::vector<ColumnDef>& columns, std::vector<ConstraintDef>& constraints) {
    // Reads exactly one element and leaves commas to the caller, which lets CREATE TABLE and ALTER
    // TABLE ADD share it. The first word decides, and whatever is not a constraint keyword is
    // taken as a column name.
    if (isKw(u"CONSTRAINT")) {
        next();
        Ident name = ident();
        constraints.push_back(constraintDef(name));
    } else if (isKw(u"PRIMARY") || isKw(u"UNIQUE") || isKw(u"FOREIGN") || isKw(u"CHECK")) {
        constraints.push_back(constraintDef(std::nullopt));
    } else {
        columns.push_back(columnDef());
    }
}

// create-table ::= CREATE [GLOBAL TEMPORARY] TABLE name
//                  [({column | [CONSTRAINT name] constraint}, ...)] [attributes] [AS query]
Statement Parser::createTable() {
    CreateTableStmt s;
    s.name = dottedName();
    // The list is optional because a query after AS can supply the columns; whether either was
    // given is checked at the end.
    if (isOp(u"(")) {
        next();
        do {
            tableElement(s.columns, s.constraints);
        } while (acceptOp(u","));
        expectOp(u")");
    }
    // Physical attributes other than the tablespace (STORAGE, PCTFREE, LOB ... STORE AS ...) do not apply
    // here.
    while (!atEnd()) {
        if (acceptKw(u"TABLESPACE")) {
            s.tablespace = tablespaceName();
            continue;
        }
        // AS opens the query only if a SELECT follows. Without the lookahead the AS in a LOB
        // storage clause would be sent to select(). Groups are skipped whole, so a TABLESPACE
        // inside parentheses does not replace the table's own.
        if (isKw(u"AS") && startsSelect(1)) {
            next();
            s.asSelect = select();
            break;
        }
        skipBalanced();
    }
    expectEnd();
    // This has to wait until the attributes are read, since the query may come after them. "CREATE
    // TABLE t" alone ends here, and so does a list that holds only constraints.
    if (s.columns.empty() && !s.asSelect) raiseOra(ora::missingLeftParenthesis);
    return s;
}

// create-index ::= CREATE [UNIQUE] INDEX name ON name (column [ASC | DESC], ...) [attributes]
Statement Parser::createIndex(bool unique) {
    CreateIndexStmt s;
    s.unique = unique;
    s.name = dottedName();
    expectKw(u"ON");
    s.table = dottedName();
    expectOp(u"(");
    do {
        // Index keys are plain column names: for "UPPER(a)" the name UPPER is taken and the next
        // parenthesis then fails expectOp(). The sort direction is read but not kept.
        s.columns.push_back(ident());
        if (!acceptKw(u"ASC")) acceptKw(u"DESC");
    } while (acceptOp(u","));
    expectOp(u")");
    skipToEnd();
    return s;
}

// create-sequence ::= CREATE SEQUENCE name {START WITH n | INCREMENT BY n | MINVALUE n | MAXVALUE n
//                     | CACHE n | CYCLE | NOMINVALUE | NOMAXVALUE | NOCACHE | NOCYCLE | [NO]ORDER}...
Statement Parser::createSequence() {
    CreateSequenceStmt s;
    s.name = dottedName();
    // Records whether START WITH was written, because the default start depends on clauses that
    // may come later in the text.
    bool startGiven = false;
    while (!atEnd()) {
        if (acceptKw(u"START")) {
            expectKw(u"WITH");
            s.start = signedInteger();
            startGiven = true;
        } else if (acceptKw(u"INCREMENT")) {
            expectKw(u"BY");
            s.increment = signedInteger();
            // A zero step is refused at once; the default start below is chosen by the sign of the
            // step.
            if (s.increment == 0) raiseOra(ora::zeroIncrement);
        } else if (acceptKw(u"MINVALUE")) {
            s.minValue = signedInteger();
        } else if (acceptKw(u"MAXVALUE")) {
            s.maxValue = signedInteger();
        } else if (acceptKw(u"CACHE")) {
            // The cache size must be an integer but is not stored.
            integer();
        } else if (acceptKw(u"CYCLE")) {
            s.cycle = true;
        } else if (acceptKw(u"NOMINVALUE") || acceptKw(u"NOMAXVALUE") || acceptKw(u"NOCACHE") ||
                   acceptKw(u"NOCYCLE") || acceptKw(u"ORDER") || acceptKw(u"NOORDER")) {
        } else {
            raiseOra(ora::notProperlyEnded);
        }
    }
    // An ascending sequence starts at its minimum or 1, a descending one at its maximum or -1.
    // "INCREMENT BY 5" starts at 1, and "INCREMENT BY -1 MAXVALUE 100" starts at 100.
    if (!startGiven) {
        if (s.increment > 0)
            s.start = s.minValue.value_or(1);
        else
            s.start = s.maxValue.value_or(-1);
    }
    return s;
}

// create-view ::= CREATE [OR REPLACE] [[NO]FORCE] VIEW name [(columns)] AS query
//                 [WITH {READ ONLY | CHECK OPTION}]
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
    // Taken after AS, so the stored text holds the query and not the CREATE VIEW head.
    const qsizetype start = peek().pos;
    s.select = select();
    // After select() the cursor is on the first token behind the query, which bounds the text.
    // This must come before WITH is consumed: "... AS SELECT a FROM t WITH READ ONLY" stores
    // "SELECT a FROM t".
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

// create-synonym ::= CREATE [OR REPLACE] [PUBLIC] SYNONYM name FOR name
Statement Parser::createSynonym(bool orReplace, bool isPublic) {
    // PUBLIC and SYNONYM are already consumed, so PUBLIC arrives as a flag. Both names may be
    // dotted.
    CreateSynonymStmt s;
    s.orReplace = orReplace;
    s.isPublic = isPublic;
    s.name = dottedName();
    expectKw(u"FOR");
    s.target = dottedName();
    expectEnd();
    return s;
}

// create-stored ::= CREATE [OR REPLACE] {PACKAGE [BODY] | FUNCTION | PROCEDURE | TRIGGER} name text
// trigger-head ::= {BEFORE | AFTER | INSTEAD OF} event [OR event]... ON name [FOR EACH ROW] [DISABLE]
Statement Parser::createStored(bool orReplace, qsizetype start) {
    // start is the offset of the word CREATE, handed down by create(), so the saved text is the
    // whole statement with its head. The cursor must still be on the kind of object, because the
    // type is read from that token.
    CreateStoredStmt s;
    s.orReplace = orReplace;
    s.type = next().text;
    if (s.type == u"PACKAGE" && acceptKw(u"BODY")) s.type = QStringLiteral("PACKAGE BODY");
    s.name = dottedName(ora::invalidRoutineName);
    if (s.type == u"TRIGGER") {
        QStringList timing, events;
        // Gathers only timing and event words and passes over the rest, such as OR, OF and column
        // names. "BEFORE INSERT OR UPDATE OF sal ON emp" gives timing BEFORE and events INSERT and
        // UPDATE, later joined as "INSERT OR UPDATE".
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
        // Stops at the first word of the body so that nothing inside it is read as part of the
        // head. A WHEN condition in parentheses is skipped as one group.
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
        // The type is the first timing word plus the level, for example "BEFORE EACH ROW" or
        // "AFTER STATEMENT". With no timing word BEFORE is assumed, and INSTEAD gets back the OF
        // that the loop above passed over.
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

// quota ::= {n [K | M | G] | UNLIMITED} ON tablespace
UserStmt::Quota Parser::quota() {
    // UNLIMITED leaves bytes at its initial value. Otherwise the optional unit shifts the number
    // by 10, 20 or 30 bits: "10 M" is 10 << 20 = 10485760. An ON right after the number is no unit
    // and stays for expectKw().
    UserStmt::Quota q;
    if (!acceptKw(u"UNLIMITED")) {
        q.bytes = integer();
        if (peek().type == Tok::Ident) {
            const QString unit = peek().text;
            if (unit == u"K" || unit == u"M" || unit == u"G") {
                next();
                q.bytes <<= unit == u"K" ? 10 : unit == u"M" ? 20 : 30;
            }
        }
    }
    expectKw(u"ON");
    q.tablespace = ident(ora::tablespaceDoesNotExist);
    return q;
}

// create-user ::= CREATE USER name IDENTIFIED BY password {DEFAULT TABLESPACE name
//                 | TEMPORARY TABLESPACE name | QUOTA {n [K | M | G] | UNLIMITED} ON name
//                 | ACCOUNT {LOCK | UNLOCK} | PASSWORD EXPIRE | PROFILE name}...
Statement Parser::createUser() {
    UserStmt s;
    s.k = UserStmt::K::Create;
    s.name = ident(ora::missingUserName);
    // IDENTIFIED must follow the name directly; the other options are read only after the
    // password, in any order.
    if (!acceptKw(u"IDENTIFIED")) raiseOra(ora::invalidOption);
    if (acceptKw(u"EXTERNALLY") || acceptKw(u"GLOBALLY")) raiseOra(ora::unimplemented);
    expectKw(u"BY");
    const Token& pw = peek();
    // A password is written like a name, plain or in double quotes; a number or a string literal
    // is refused.
    if (pw.type == Tok::QuotedIdent || pw.type == Tok::Ident) {
        next();
        s.password = pw.text;
    } else {
        raiseOra(ora::invalidPassword);
    }
    // Repeating an option overwrites its earlier value, except for QUOTA, where each one adds an
    // entry. A profile name is read and dropped.
    while (!atEnd()) {
        if (acceptKw(u"DEFAULT")) {
            expectKw(u"TABLESPACE");
            s.defaultTablespace = ident(ora::tablespaceDoesNotExist);
        } else if (acceptKw(u"TEMPORARY")) {
            expectKw(u"TABLESPACE");
            s.temporaryTablespace = ident(ora::tablespaceDoesNotExist);
        } else if (acceptKw(u"QUOTA")) {
            s.quotas.push_back(quota());
        } else if (acceptKw(u"ACCOUNT")) {
            if (acceptKw(u"LOCK"))
                s.lock = true;
            else {
                expectKw(u"UNLOCK");
                s.lock = false;
            }
        } else if (acceptKw(u"PASSWORD")) {
            expectKw(u"EXPIRE");
            s.expire = true;
        } else if (acceptKw(u"PROFILE")) {
            ident();
        } else {
            raiseOra(ora::invalidOption);
        }
    }
    return s;
}

// create ::= CREATE [OR REPLACE] [[NO]FORCE] {create-table | create-index | create-sequence
//            | create-view | create-synonym | create-stored | create-user | ROLE name}
Statement Parser::create() {
    // Taken before CREATE is consumed, because stored units keep their text from that word on.
    const qsizetype start = peek().pos;
    next(); // CREATE
    bool orReplace = false;
    if (acceptKw(u"OR")) {
        expectKw(u"REPLACE");
        orReplace = true;
    }
    // Only a view may follow these words. VIEW itself is just peeked at, so the branch further
    // down still finds it.
    if (acceptKw(u"FORCE") || acceptKw(u"NOFORCE")) {
        if (!isKw(u"VIEW")) raiseOra(ora::invalidCreate);
    }
    // Must come before the PUBLIC branch below, which insists on SYNONYM. Both words are only
    // peeked at because rollbackSegment() reads PUBLIC itself.
    if (!orReplace && (isKw(u"ROLLBACK") || (isKw(u"PUBLIC") && isKw(u"ROLLBACK", 1))))
        return rollbackSegment(RollbackSegmentStmt::K::Create);
    // With OR REPLACE a table matches no branch and ends in the invalid-create error.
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
    // The kind is left in place for createStored(), which takes the type from it.
    if (isKw(u"PACKAGE") || isKw(u"FUNCTION") || isKw(u"PROCEDURE") || isKw(u"TRIGGER"))
        return createStored(orReplace, start);
    if (acceptKw(u"USER")) return createUser();
    if (acceptKw(u"ROLE")) {
        RoleStmt r;
        r.name = ident(ora::invalidRoleName);
        skipToEnd();
        return r;
    }
    if (acceptKw(u"TABLESPACE")) return createTablespace(false);
    // Both words are tested before either is consumed, so TEMPORARY followed by anything else
    // reaches the list of unsupported kinds below.
    if (isKw(u"TEMPORARY") && isKw(u"TABLESPACE", 1)) {
        next();
        next();
        return createTablespace(true);
    }
    if (isKw(u"TYPE") || isKw(u"TABLESPACE") || isKw(u"ROLLBACK") || isKw(u"DATABASE") || isKw(u"CLUSTER") ||
        isKw(u"DIRECTORY") || isKw(u"PROFILE") || isKw(u"MATERIALIZED") || isKw(u"TEMPORARY") ||
        isKw(u"UNDO") || isKw(u"BIGFILE") || isKw(u"SMALLFILE"))
        raiseOra(ora::unimplemented);
    raiseOra(ora::invalidCreate);
}

// drop ::= DROP {TABLE | VIEW | SEQUENCE | [PUBLIC] SYNONYM | INDEX | PACKAGE [BODY] | FUNCTION
//          | PROCEDURE | TRIGGER | USER | ROLE} name [CASCADE [CONSTRAINTS] | PURGE | FORCE]...
Statement Parser::drop() {
    next(); // DROP
    // Tested before PUBLIC is consumed, since that branch accepts only SYNONYM after it.
    if (isKw(u"ROLLBACK") || (isKw(u"PUBLIC") && isKw(u"ROLLBACK", 1)))
        return rollbackSegment(RollbackSegmentStmt::K::Drop);
    DropStmt s;
    if (acceptKw(u"PUBLIC")) {
        expectKw(u"SYNONYM");
        s.type = QStringLiteral("SYNONYM");
        s.isPublic = true;
    } else if (acceptKw(u"TABLESPACE")) {
        return dropTablespace();
    } else if (peek().type == Tok::Ident) {
        // Any word is taken as the type at first and checked against the list afterwards; BODY is
        // joined on so that package bodies have an entry of their own.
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
        // Kinds that exist but are not supported, such as TYPE, are told apart from words that
        // name no kind of object.
        if (s.type == u"TABLESPACE" || s.type == u"ROLLBACK" || s.type == u"TYPE")
            raiseOra(ora::unimplemented);
        raiseOra(ora::invalidDropOption);
    }
    s.name = dottedName();
    // "CASCADE" and "CASCADE CONSTRAINTS" set the same flag, while PURGE and FORCE are accepted
    // without a trace in the tree.
    while (!atEnd()) {
        if (acceptKw(u"CASCADE")) {
            s.cascade = true;
            acceptKw(u"CONSTRAINTS");
        } else if (acceptKw(u"PURGE") || acceptKw(u"FORCE")) {
        } else {
            raiseOra(ora::notProperlyEnded);
        }
    }
    return s;
}

// alter ::= ALTER {TRIGGER name {ENABLE | DISABLE | COMPILE ...} | SESSION ...
//           | SYSTEM KILL SESSION 'sid,serial#' [IMMEDIATE]
//           | USER name {IDENTIFIED BY password | DEFAULT {TABLESPACE name | ROLE ...}
//                        | TEMPORARY TABLESPACE name | ACCOUNT {LOCK | UNLOCK} | QUOTA ... ON name
//                        | PASSWORD EXPIRE | PROFILE name}...
//           | TABLE name {ADD {item | (item, ...)} | MODIFY {column | (column, ...)}
//                        | DROP {COLUMN name | (name, ...)}} [storage]
//           | {INDEX | SEQUENCE | PACKAGE | FUNCTION | PROCEDURE | VIEW} ...}
Statement Parser::alter() {
    next(); // ALTER
    if (isKw(u"ROLLBACK")) return rollbackSegment(RollbackSegmentStmt::K::Alter);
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
            raiseOra(ora::invalidOption);
        expectEnd();
        return s;
    }
    if (acceptKw(u"SESSION")) {
        // SQL_TRACE is the one session setting with a statement of its own. Looking two words
        // ahead leaves other settings unconsumed, and they become a no-op.
        if (isKw(u"SET") && isKw(u"SQL_TRACE", 1)) {
            next();
            next();
            expectOp(u"=");
            SqlTraceStmt s;
            if (acceptKw(u"TRUE"))
                s.on = true;
            else if (!acceptKw(u"FALSE"))
                raiseOra(ora::invalidOption);
            expectEnd();
            return s;
        }
        skipToEnd();
        return NoopStmt{QStringLiteral("ALTER SESSION")};
    }
    if (acceptKw(u"SYSTEM")) {
        if (acceptKw(u"KILL")) {
            expectKw(u"SESSION");
            KillSessionStmt s;
            if (peek().type != Tok::String) raiseOra(ora::invalidSessionId);
            // The session identifier is passed on as one string and is not split into its two
            // numbers here.
            s.target = next().text;
            if (acceptKw(u"IMMEDIATE")) s.immediate = true;
            expectEnd();
            return s;
        }
        raiseOra(ora::unimplemented);
    }
    if (acceptKw(u"USER")) {
        UserStmt s;
        s.k = UserStmt::K::Alter;
        s.name = ident(ora::missingUserName);
        // Tells "ALTER USER name" with nothing after it, which is an error, from a statement with
        // at least one option.
        bool any = false;
        while (!atEnd()) {
            any = true;
            if (acceptKw(u"IDENTIFIED")) {
                expectKw(u"BY");
                const Token& pw = peek();
                if (pw.type != Tok::QuotedIdent && pw.type != Tok::Ident) raiseOra(ora::invalidPassword);
                next();
                s.password = pw.text;
                // The token after REPLACE, the old password, is stepped over and not kept.
                if (acceptKw(u"REPLACE")) next();
            } else if (acceptKw(u"DEFAULT")) {
                if (acceptKw(u"ROLE")) {
                    // The role list takes the rest of the statement, so the loop ends after this.
                    skipToEnd();
                    continue;
                }
                expectKw(u"TABLESPACE");
                s.defaultTablespace = ident(ora::tablespaceDoesNotExist);
            } else if (acceptKw(u"TEMPORARY")) {
                expectKw(u"TABLESPACE");
                s.temporaryTablespace = ident(ora::tablespaceDoesNotExist);
            } else if (acceptKw(u"ACCOUNT")) {
                if (acceptKw(u"LOCK"))
                    s.lock = true;
                else {
                    expectKw(u"UNLOCK");
                    s.lock = false;
                }
            } else if (acceptKw(u"QUOTA")) {
                s.quotas.push_back(quota());
            } else if (acceptKw(u"PASSWORD")) {
                expectKw(u"EXPIRE");
                s.expire = true;
            } else if (acceptKw(u"PROFILE")) {
                ident();
            } else {
                raiseOra(ora::invalidOption);
            }
        }
        if (!any) raiseOra(ora::invalidOption);
        return s;
    }
    if (acceptKw(u"TABLE")) {
        AlterTableStmt s;
        s.name = dottedName();
        if (acceptKw(u"ADD")) {
            // Used for both the bare and the parenthesised form. "ADD (a NUMBER, CONSTRAINT c
            // UNIQUE (a))" adds one column and one constraint.
            const auto one = [&] { tableElement(s.addColumns, s.addConstraints); };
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
            // COLUMN takes a single name; several columns need a list in parentheses.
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
            raiseOra(ora::unimplemented);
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
    if (acceptKw(u"TABLESPACE")) return alterTablespace();
    if (acceptKw(u"DATABASE")) return alterDatabase();
    if (isKw(u"TABLESPACE") || isKw(u"ROLLBACK") || isKw(u"DATABASE") || isKw(u"ROLE"))
        raiseOra(ora::unimplemented);
    raiseOra(ora::invalidAlter);
}

// grant ::= {GRANT | REVOKE} privilege [(columns)], ... [ON name] {TO | FROM} {user | PUBLIC}, ...
//           [WITH {ADMIN | GRANT} OPTION]
Statement Parser::grant(bool revoke) {
    next(); // GRANT / REVOKE
    GrantStmt s;
    s.revoke = revoke;
    // Grants and revokes share one grammar apart from this word, which both ends the privilege
    // list and is required before the grantees.
    const QString target = revoke ? QStringLiteral("FROM") : QStringLiteral("TO");
    do {
        // Collects the words of one privilege up to a comma, ON or the target word. A column list
        // is skipped as a group, so its commas do not split the privilege: "CREATE SESSION, INSERT
        // (a, b) ON t" gives "CREATE SESSION" and "INSERT".
        QStringList words;
        // ON COMMIT REFRESH is a privilege, not the object clause.
        while (!atEnd() && !isOp(u",") && !(isKw(u"ON") && !isKw(u"COMMIT", 1)) && !isKw(target)) {
            if (isOp(u"(")) {
                skipBalanced(); // column list
                continue;
            }
            if (peek().type != Tok::Ident && peek().type != Tok::QuotedIdent) raiseOra(ora::invalidPrivilege);
            words << next().text;
        }
        // Catches a missing privilege, as in "GRANT TO u" or after a trailing comma.
        if (words.isEmpty()) raiseOra(ora::invalidPrivilege);
        // ALL PRIVILEGES is reduced to ALL, so both spellings reach later code as one.
        if (words == QStringList{QStringLiteral("ALL"), QStringLiteral("PRIVILEGES")}) words.removeLast();
        s.privileges << words.join(u' ');
    } while (acceptOp(u","));
    // ON is optional, since system privileges and roles are granted without an object.
    if (acceptKw(u"ON")) s.object = dottedName();
    if (!acceptKw(target)) raiseOra(ora::missingKeyword);
    do {
        if (acceptKw(u"PUBLIC"))
            s.grantees.push_back(Ident{QStringLiteral("PUBLIC"), false, 0});
        else
            s.grantees.push_back(ident(ora::invalidUsernames));
    } while (acceptOp(u","));
    if (acceptKw(u"WITH")) {
        if (!acceptKw(u"ADMIN") && !acceptKw(u"GRANT")) raiseOra(ora::missingKeyword);
        expectKw(u"OPTION");
        // ADMIN and GRANT set the same flag; the tree does not say which was written.
        s.withOption = true;
    }
    // These trailing words are accepted in any order and dropped; anything else left over fails in
    // expectEnd().
    while (acceptKw(u"CASCADE") || acceptKw(u"CONSTRAINTS") || acceptKw(u"FORCE")) {
    }
    expectEnd();
    return s;
}

} // namespace zu::db::embedded
