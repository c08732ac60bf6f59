#pragma once

#include "db/statement.h"

namespace zu::db {

// A statement (the platform's TOracleQuery): Execute runs DML, DDL, PL/SQL blocks and queries; out
// variables are read with GetVariable afterwards. A query's rows can be walked one by one.
class TOracleQuery : public TOracleStatement {
    Q_OBJECT
public:
    explicit TOracleQuery(TOracleSession* session = nullptr, QObject* parent = nullptr);

    void Execute();
    // Rows inserted, updated or deleted by the last DML statement; rows fetched so far for a query.
    int RowsProcessed() const { return m_rowsProcessed; }

    // Query results: the current row after Execute, Next to advance.
    bool Eof() const { return m_eof; }
    void Next();
    void Close();
    int FieldCount() const { return static_cast<int>(m_columns.size()); }
    QString FieldName(int index) const;
    int FieldIndex(const QString& name) const;
    Value Field(int index) const;
    Value Field(const QString& name) const;

protected:
    void sessionEnding() override { Close(); }

private:
    int m_rowsProcessed = 0;
    bool m_eof = true;
    std::vector<driver::Column> m_columns;
    std::vector<Value> m_row;
};

} // namespace zu::db
