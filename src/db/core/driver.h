#pragma once

#include "db/core/value.h"

#include <QStringList>
#include <memory>
#include <vector>

// The seam between the access layer and a driver (the embedded instance, the installed Oracle client).
// Statement texts pass through untouched; variables are bound by name; rows come back as values.
namespace zu::db::driver {

enum class ConnectMode { Normal, SysDba };

struct LogonParams {
    QString user;
    QString password;
    QString service;
    ConnectMode mode = ConnectMode::Normal;
};

// A result column: its label (upper case unless the statement quoted it) and Oracle type.
struct Column {
    QString name;
    DataType type = DataType::Unknown;
    int size = 0;       // characters for text, 22 for NUMBER, 7 for DATE
    int precision = -1; // NUMBER precision, -1 when not given
    int scale = -1;
    bool nullable = true;
};

enum class StatementKind { Query, Dml, Ddl, Block, Other };

// A variable handed to a statement; the driver writes back what the statement assigns.
struct Bind {
    QString name; // as declared; names compare without regard to letter case
    TVarType type = otString;
    Value value;
};

class Cursor {
public:
    virtual ~Cursor() = default;
    // Runs the statement. Variables the text does not use are ignored; a variable the text uses that is
    // not among binds raises ORA-01008. Out values (PL/SQL assignments, RETURNING ... INTO) are written
    // back into binds.
    virtual void execute(std::vector<Bind>& binds) = 0;
    virtual StatementKind kind() const = 0;
    virtual const std::vector<Column>& columns() const = 0;
    // The next row of a query into row (one value per column); false after the last row.
    virtual bool fetch(std::vector<Value>& row) = 0;
    virtual qint64 rowsProcessed() const = 0;
    virtual void close() = 0;
    // How many rows a driver that fetches in arrays asks the server for at once.
    virtual void setFetchSize(int /*rows*/) {}
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Cursor> open(const QString& sql) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Ends the session; a normal log-off commits.
    virtual void logOff() = 0;
    // The log-on user as the server names it (SYS for SYSDBA).
    virtual QString user() const = 0;
    // Breaks the call the session is running in another thread: that call ends with ORA-01013. Called from
    // any thread; nothing happens when no call runs or the driver cannot break one.
    virtual void cancel() {}
    // Whether the server still answers.
    virtual bool ping() { return true; }
};

class Driver {
public:
    virtual ~Driver() = default;
    // Net service names this driver knows.
    virtual QStringList serviceNames() = 0;
    virtual bool serves(const QString& service) = 0;
    // Raises EOracleError with the server's text when the log-on fails.
    virtual std::unique_ptr<Connection> logOn(const LogonParams& params) = 0;
};

} // namespace zu::db::driver
