/*
 * Reads a text file of SQL statements with tagged comment headers, runs them and judges the
 * outcome. read() turns the file into entries, runOnce() executes one entry with one set of bind
 * values and returns the error text, and check() compares that text with what the header promises.
 * An empty error text means success throughout. check() calls runOnce() again with other bindings
 * once the normal run has succeeded, so callers run the entry first and pass the result in.
 */
#include "support/corpus.h"

#include "ground/error.h"
#include "support/testfiles.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace zu::test::corpus {

using namespace zu::db;

// An entry is a header of "-- " lines, then the statement, then a line holding only a slash.
// Throws when the file cannot be opened.
QList<Entry> read(const QString& path) {
    QFile f(sourcePath(path));
    if (!f.open(QIODevice::ReadOnly)) throw zu::Error(QStringLiteral("cannot read ") + f.fileName());
    QList<Entry> out;
    Entry e;
    bool inBody = false;
    int n = 0;
    // A value is either quoted, and may then hold blanks, or runs to the next blank. From n=5 s='A
    // B' come the pairs n, 5 and s, 'A B', with the quotes kept for runOnce() to interpret.
    static const QRegularExpression bindRe(QStringLiteral(R"((\w+)=('[^']*'|\S+))"));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        ++n;
        // Only this line stores an entry, so the last statement needs its slash as well. The
        // comparison takes the whole line, without trimming.
        if (line == u"/") {
            out << e;
            e = Entry{};
            inBody = false;
            continue;
        }
        if (!inBody && line.startsWith(QLatin1String("-- "))) {
            const QString text = line.mid(3);
            if (text.startsWith(QLatin1String("types:"))) {
                for (const auto& m : bindRe.globalMatch(text.mid(6))) {
                    const QString t = m.captured(2);
                    // Names are stored in upper case because runOnce() looks them up that way. A
                    // written type other than int counts as a float, and a name not listed is
                    // bound as text.
                    e.types.insert(m.captured(1).toUpper(), t == u"int" ? otInteger : otFloat);
                }
            } else if (text.startsWith(QLatin1String("run:"))) {
                // Each run line is one execution; one without pairs still counts, as a run with no
                // binds.
                Execution r;
                for (const auto& m : bindRe.globalMatch(text.mid(4)))
                    r.binds << std::pair{m.captured(1), m.captured(2)};
                e.runs << r;
            } else if (text.startsWith(QLatin1String("error:"))) {
                e.error = text.mid(6).trimmed();
            } else if (text.startsWith(QLatin1String("awaits:"))) {
                e.awaits = text.mid(7).split(u' ', Qt::SkipEmptyParts);
            } else if (text.startsWith(QLatin1String("users:"))) {
                e.users = text.mid(6).split(u' ', Qt::SkipEmptyParts);
            } else if (e.title.isEmpty()) {
                // The first untagged comment becomes the title and gives the entry its line
                // number; later ones are skipped.
                e.title = text;
                e.line = n;
            }
            continue;
        }
        if (!inBody && line.trimmed().isEmpty()) continue;
        if (!inBody && line.startsWith(QLatin1String("--"))) continue;
        // From here to the slash everything belongs to the statement, including blank lines and
        // comments that would have been skipped or read as tags in the header.
        inBody = true;
        e.lines << line;
    }
    return out;
}

QString substituted(QString text, const QHash<QString, QString>& values) {
    // Longest names first ($SID inside $VICTIM_SID).
    QStringList keys = values.keys();
    // The keys come out of a hash in no fixed order, so the sort makes the longer name win where
    // one contains the other. Text already put in is searched again for the shorter names that
    // follow.
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& k : keys)
        text.replace(k, values.value(k));
    return text;
}

QString runOnce(TOracleSession& s, const Entry& e, const Execution& r, const QHash<QString, QString>& values,
                Binding binding) {
    TOracleQuery q(&s);
    for (const QString& line : e.lines)
        q.SQL << substituted(line, values);
    for (const auto& [name, written] : r.binds) {
        // AllText overrides the declared types, while AllNull keeps them and replaces only the
        // values.
        const TVarType type =
            binding == Binding::AllText ? otString : e.types.value(name.toUpper(), otString);
        q.DeclareVariable(name, type);
        QString value = substituted(written, values);
        if (binding == Binding::AllNull) value = QStringLiteral("null");
        // Bare text gets quotes so that the branches below see one form: under AllText a written 5
        // becomes '5' and is bound as the text 5. An unquoted null stays a real NULL, whereas
        // 'null' in quotes is the word.
        if (type == otString && !value.startsWith(u'\'') && value != u"null") value = u'\'' + value + u'\'';
        if (value == u"null")
            q.SetVariable(name, Value());
        else if (value.startsWith(u'\''))
            q.SetVariable(name, value.mid(1, value.size() - 2));
        else if (type == otFloat)
            q.SetVariable(name, value.toDouble());
        else
            q.SetVariable(name, value.toLongLong());
    }
    try {
        q.Execute();
        // All rows are fetched because an error may arise only while reading them, after Execute()
        // has succeeded.
        while (!q.Eof())
            q.Next();
        q.Close();
    } catch (const EOracleError& err) {
        return err.message();
    }
    return {};
}

namespace {

// Whether SYS has a view or table of that name.
bool present(TOracleSession& sys, const QString& name) {
    TOracleDataSet ds(&sys);
    // The query does not ask for the object type, so any SYS object of that name counts. The
    // comparison is exact, so names must be spelled as the dictionary stores them.
    ds.SQL =
        QStringList{QStringLiteral("select 1 from dba_objects where owner = 'SYS' and object_name = :n")};
    ds.DeclareVariable(QStringLiteral("n"), otString);
    ds.SetVariable(QStringLiteral("n"), name);
    ds.Open();
    return !ds.Eof();
}

} // namespace

// Returns true only for an entry that was expected to succeed and did; expected errors and awaited
// features give false even when their checks pass.
bool check(TOracleSession& s, TOracleSession& sys, const Entry& e, const Execution& r,
           const QHash<QString, QString>& values, const QString& error) {
    const std::string shown = error.toStdString();
    // The awaits tag is looked at before the error line, so an entry carrying both is judged by
    // the tag alone.
    if (!e.awaits.isEmpty()) {
        // One kind per entry: views (ORA-00942), a routine (PLS-00201/PLS-00302), a tablespace still to be
        // made (TABLESPACE=NAME: ORA-00959), a statement form the engine refuses (DDL=CREATE_TABLESPACE:
        // ORA-03001) or Oracle's refusal the engine does not give yet (REFUSAL=ORA-02224: runs today). Once
        // it arrives the entry fails here, and the tag must go.
        const QString& first = e.awaits[0];
        // The numbers given to mid() are the prefix lengths: 11 characters for TABLESPACE= and 8
        // for REFUSAL=, leaving the name or the error code.
        if (first.startsWith(QLatin1String("TABLESPACE="))) {
            EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00959:")) && error.contains(first.mid(11)))
                << shown;
        } else if (first.startsWith(QLatin1String("REFUSAL="))) {
            EXPECT_FALSE(error.startsWith(first.mid(8) + u':')) << "refused now: make the tag an error line";
            EXPECT_EQ(shown, std::string());
        } else if (first.startsWith(QLatin1String("DDL="))) {
            EXPECT_TRUE(error.startsWith(QLatin1String("ORA-03001:"))) << shown;
        } else if (first.contains(u'.')) {
            // Only the part after the last dot is searched for, so A.B.C looks for C in the
            // message.
            const QString routine = first.section(u'.', -1);
            const bool missing =
                (error.contains(QLatin1String("PLS-00201")) || error.contains(QLatin1String("PLS-00302"))) &&
                error.contains(routine);
            EXPECT_TRUE(missing) << shown;
        } else {
            // Both sides are checked: none of the names may exist yet, and the statement must fail
            // for want of a table or view.
            for (const QString& name : e.awaits)
                EXPECT_FALSE(present(sys, name)) << name.toStdString() << " is there: drop the tag";
            EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00942:"))) << shown;
        }
        return false;
    }
    if (!e.error.isEmpty()) {
        // The colon ends the code, so a shorter code cannot match the beginning of a longer one.
        EXPECT_TRUE(error.startsWith(e.error + u':')) << shown;
        return false;
    }
    EXPECT_EQ(shown, std::string()) << e.text().toStdString();
    if (!error.isEmpty()) return false;
    // Having run with its declared types, the statement must also accept all its binds as text and
    // all as NULL. A failure here is reported by the check but does not change the return value.
    for (Binding b : {Binding::AllText, Binding::AllNull}) {
        if (r.binds.isEmpty()) break;
        EXPECT_EQ(runOnce(s, e, r, values, b).toStdString(), std::string())
            << (b == Binding::AllText ? "as text" : "as NULL");
    }
    return true;
}

} // namespace zu::test::corpus
