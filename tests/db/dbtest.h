#pragma once

#include "db/embedded/instance.h"
#include "db/oracle.h"
#include "support/testinstance.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace zu::test {

// Runs SQL on an instance's file below the engine, to make it look as an earlier engine left it.
// Empty on success, else SQLite's message.
inline std::string rewriteInstanceFile(const TestInstance& db, const char* sql) {
    sqlite3* raw = nullptr;
    const QString path = db::embedded::instanceFile(TestInstance::folder(), db.name());
    std::string error;
    if (sqlite3_open(path.toUtf8().constData(), &raw) != SQLITE_OK ||
        sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        error = raw ? sqlite3_errmsg(raw) : "cannot open";
    sqlite3_close(raw);
    return error;
}

// The rows of a query, each as its values' texts joined by "|" (NULL as empty), the header first.
inline QStringList queryRows(db::TOracleSession& s, const QString& sql, bool header = false) {
    db::TOracleDataSet ds(&s);
    ds.SQL = QStringList{sql};
    ds.Open();
    QStringList out;
    if (header) out << ds.FieldNames().join(u'|');
    for (; !ds.Eof(); ds.Next()) {
        QStringList cells;
        for (int i = 0; i < ds.FieldCount(); ++i)
            cells << ds.Fields(i).AsString();
        out << cells.join(u'|');
    }
    return out;
}

inline void execute(db::TOracleSession& s, const QString& sql) {
    db::TOracleQuery q(&s);
    q.SQL = QStringList{sql};
    q.Execute();
}

// The error a statement of any kind (DDL, DML, a block) fails with; empty when it runs.
inline QString failure(db::TOracleSession& s, const QString& sql) {
    try {
        execute(s, sql);
    } catch (const db::EOracleError& e) {
        return e.message();
    }
    return {};
}

// The ORA code and text a statement fails with; empty when it does not fail.
inline QString errorOf(db::TOracleSession& s, const QString& sql) {
    try {
        db::TOracleDataSet ds(&s);
        ds.SQL = QStringList{sql};
        ds.Open();
    } catch (const db::EOracleError& e) {
        return e.message();
    }
    return {};
}

} // namespace zu::test
