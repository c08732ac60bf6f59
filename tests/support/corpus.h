#pragma once

// A statement corpus: the statements a program's windows send, as they send them, in a file of the source
// tree with a few tag lines before each (see tests/fixtures/db/kestor_monitor.sql for the tags), and what
// running one entry on a session means for a test.
#include "db/oracle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zu::test::corpus {

struct Execution {
    QList<std::pair<QString, QString>> binds; // name, value as written
};

struct Entry {
    QString title;
    QStringList lines;
    QHash<QString, db::TVarType> types; // upper-case names
    QList<Execution> runs;
    QString error;
    QStringList awaits;
    QStringList users; // empty: every user the test runs it as
    int line = 0;

    QString text() const { return lines.join(u'\n'); }
    bool runsAs(const QString& user) const { return users.isEmpty() || users.contains(user); }
};

// The entries of a corpus file given relative to the source tree.
QList<Entry> read(const QString& path);

// The text with each $NAME of the values replaced (longest names first).
QString substituted(QString text, const QHash<QString, QString>& values);

enum class Binding { AsWritten, AllText, AllNull };

// Runs one execution and reads its rows to the end; empty when it succeeded, else the error's text.
QString runOnce(db::TOracleSession& s, const Entry& e, const Execution& r,
                const QHash<QString, QString>& values, Binding binding = Binding::AsWritten);

// Checks one execution's outcome against the entry's tags (gtest expectations): an awaited view, routine,
// tablespace or statement form must be what it fails on (an awaited refusal: it must still run); an
// expected error must be that error; anything
// else must succeed, and again with every value bound as text and with every variable NULL. True when the
// entry ran as a success. sys is a SYS session, to tell whether an awaited view has arrived.
bool check(db::TOracleSession& s, db::TOracleSession& sys, const Entry& e, const Execution& r,
           const QHash<QString, QString>& values, const QString& error);

} // namespace zu::test::corpus
