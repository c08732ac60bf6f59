#pragma once

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace zu::db::embedded {

// A prepared SQLite statement, finalized with the object. Errors raise zu::Error with SQLite's text;
// callers that talk to the person translate them first.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const char* sql);
    Stmt(sqlite3* db, const QString& sql);
    ~Stmt();
    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    bool step(); // true while a row is there
    void exec(); // steps to the end
    void reset();

    Stmt& bind(int i, const QString& v);
    Stmt& bind(int i, qint64 v);
    Stmt& bindNull(int i);

    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs statements without results (DDL, BEGIN, COMMIT); raises zu::Error with SQLite's text.
void execSql(sqlite3* db, const QString& sql);
QString sqliteError(sqlite3* db);

} // namespace zu::db::embedded
