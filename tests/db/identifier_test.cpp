/*
 * Pins down which names may go into SQL text unquoted, and how other names are quoted or refused.
 * The checks start with the plain-name rule and its two length limits, then go on to
 * checkedIdentifier, which turns a refusal into an error. ObjectName splits owner from name and
 * builds one form for statements and another for display. The last two tests cover order-by lists
 * and the exchange of a schema prefix inside a statement. The functions are called directly,
 * without a database session.
 */
#include "db/identifier.h"
#include "ground/error.h"

#include <gtest/gtest.h>

using namespace zu::db;

TEST(Identifier, PlainNamesWithinTheLengthOfTheCaller) {
    // The flags say whether the name passes with the limit of 30 and with the limit of 128
    // characters.
    struct Case {
        QString name;
        bool short30, long128;
    };
    // A plain name starts with an ASCII letter and goes on with letters, digits, _, $ or #. The
    // runs of A sit on both sides of each limit: 30 and 31, 128 and 129.
    const Case cases[] = {
        {"ZULA", true, true},
        {"a_1$#", true, true},
        {"PR908CXR", true, true},
        {QString(30, u'A'), true, true},
        {QString(31, u'A'), false, true},
        {QString(128, u'A'), false, true},
        {QString(129, u'A'), false, false},
        {"", false, false},
        {"1A", false, false},
        {"_A", false, false},
        {"A B", false, false},
        {"A;DROP", false, false},
        {"\"A\"", false, false},
        {"A.B", false, false},
        {"A-B", false, false},
        {QString::fromUtf8("Č"), false, false},
        {QString::fromUtf8("AČ"), false, false},
    };
    for (const Case& c : cases) {
        // Without a limit argument the short one applies.
        EXPECT_EQ(isPlainIdentifier(c.name), c.short30) << c.name.toStdString();
        EXPECT_EQ(isPlainIdentifier(c.name, kShortIdentifier), c.short30) << c.name.toStdString();
        EXPECT_EQ(isPlainIdentifier(c.name, kLongIdentifier), c.long128) << c.name.toStdString();
        // Here the default is the long limit, so 31 characters pass; accepted names come back
        // unchanged.
        if (c.long128) {
            EXPECT_EQ(checkedIdentifier(c.name, "lastnik"), c.name);
        } else {
            try {
                checkedIdentifier(c.name, "lastnik");
                ADD_FAILURE() << "accepted " << c.name.toStdString();
            } catch (const zu::Error& e) {
                // The message carries the caller's label and the refused name, so both are part of
                // what callers may rely on.
                EXPECT_EQ(e.message(), "Neveljavno ime (lastnik): " + c.name);
            }
        }
    }
    EXPECT_THROW(checkedIdentifier(QString(31, u'A'), "tabela", kShortIdentifier), zu::Error);
}

TEST(Identifier, OwnerAndNameForStatementsAndForPeople) {
    struct Case {
        QString text, owner, name, sql, display, prefix;
    };
    // The split is at the first dot, so ZULA.T.X has the name T.X. In the SQL form each part is
    // quoted on its own, and just where it is not plain; the display form adds no quotes.
    const Case cases[] = {
        {"ZULA.T", "ZULA", "T", "ZULA.T", "ZULA.T", "ZULA."},
        {"T", "", "T", "T", "T", ""},
        {"zula.t1", "zula", "t1", "zula.t1", "zula.t1", "zula."},
        {"ZULA.T.X", "ZULA", "T.X", "ZULA.\"T.X\"", "ZULA.T.X", "ZULA."},
        {"My Schema.a\"b", "My Schema", "a\"b", "\"My Schema\".\"a\"\"b\"", "My Schema.a\"b", "My Schema."},
    };
    for (const Case& c : cases) {
        const ObjectName o = ObjectName::parse(c.text);
        EXPECT_EQ(o.owner, c.owner) << c.text.toStdString();
        EXPECT_EQ(o.name, c.name) << c.text.toStdString();
        EXPECT_EQ(o.sql(), c.sql) << c.text.toStdString();
        EXPECT_EQ(o.display(), c.display) << c.text.toStdString();
        EXPECT_EQ(o.ownerPrefix(), c.prefix) << c.text.toStdString();
    }
    // quoteName adds quotes even to a plain name, and doubles each quote inside: two become four.
    EXPECT_EQ(quoteName("x"), "\"x\"");
    EXPECT_EQ(quoteName("a\"\"b"), "\"a\"\"\"\"b\"");
}

TEST(Identifier, OrderByIsColumnNamesWithAscOrDesc) {
    // An empty or blank list is accepted. A column may have one qualifier, and ASC or DESC in
    // either case.
    for (const char* order : {"SID", "", "  ", "sid desc", "USERNAME, SID ASC", "s.sid,S.SERIAL# DESC",
                              "LOGON_TIME desc ,  SID", "MACHINE$1"})
        EXPECT_TRUE(isColumnOrderList(order)) << order;
    // Positions, expressions, comments, NULLS FIRST, a second qualifier and empty list entries are
    // all refused.
    for (const char* order : {"SID; DROP TABLE X", "SID --", "1", "SID DESC DESC", "SID,", "(SELECT 1)",
                              "SID'", "SID NULLS FIRST", "a.b.c", ",SID"})
        EXPECT_FALSE(isColumnOrderList(order)) << order;
}

TEST(Identifier, ReplaceSchemaPrefixWhereAWordStarts) {
    // The prefix matches in either case, but a character that ends a word must precede it: a
    // blank, comma, bracket, operator or dot. At the very start of the text nothing precedes it,
    // so zula.t1 stays as it is.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"select * from zula.t1,ZULA.t2 where x=zula.f(1)", "select * from ABC.t1,ABC.t2 where x=ABC.f(1)"},
        {"zula.t1", "zula.t1"},
        {"xzula.t1", "xzula.t1"},
        {"select (zula.a)+*zula.b from dual where 1<zula.c and 2>zula.d and q.zula.e",
         "select (ABC.a)+*ABC.b from dual where 1<ABC.c and 2>ABC.d and q.ABC.e"},
        {"select a\nfrom\tZULA.T", "select a\nfrom\tABC.T"}, // lines and tabs separate words as well
        {"insert into zula_x.t", "insert into zula_x.t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceSchemaPrefix(QString::fromUtf8(c.text), "ZULA.", "ABC.").toStdString(), c.result);
    // An empty prefix would match everywhere, so it leaves the text alone.
    EXPECT_EQ(replaceSchemaPrefix(" zula.t", "", "ABC."), " zula.t");
}
