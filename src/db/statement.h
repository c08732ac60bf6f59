#pragma once

#include "db/core/driver.h"
#include "db/core/value.h"
#include "db/lob.h"
#include "db/session.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

namespace zu::db {

// What data sets and statements share: the session, the SQL as lines, the declared variables, the
// statement display switch, and the driver's cursor.
class TOracleStatement : public QObject {
    Q_OBJECT
public:
    explicit TOracleStatement(TOracleSession* session = nullptr, QObject* parent = nullptr);
    ~TOracleStatement() override;

    // The SQL as lines; callers may replace single lines (SQL[3] = ...). The lines are joined with line
    // breaks when the statement runs.
    QStringList SQL;
    // Show each statement with its variables before it runs (the platform's Debug).
    bool Debug = false;

    TOracleSession* Session() const { return m_session; }
    void SetSession(TOracleSession* session);

    // Variables: names compare without regard to letter case. Declaring a name again changes its type.
    void DeclareVariable(const QString& name, TVarType type);
    void DeleteVariable(const QString& name);
    void DeleteVariables();
    // Raises zu::Error for a name that was not declared. Values are converted to the declared type; an
    // empty text is NULL, as Oracle has it.
    void SetVariable(const QString& name, const Value& value);
    Value GetVariable(const QString& name) const;
    // A CLOB locator: after the statement ran, the locator reads and writes the LOB it returned.
    void SetComplexVariable(const QString& name, TLOBLocator* locator);
    int VariableCount() const { return static_cast<int>(m_vars.size()); }
    QString VariableName(int i) const { return m_vars.at(static_cast<size_t>(i)).bind.name; }
    TVarType VariableType(int i) const { return m_vars.at(static_cast<size_t>(i)).bind.type; }
    bool VariableExists(const QString& name) const { return find(name) != nullptr; }

    QString sqlText() const { return SQL.join(u'\n'); }

protected:
    // Runs the text with the variables (display first when Debug is on); the cursor stays for reading.
    driver::Cursor& run();
    driver::Cursor* cursor() const { return m_cursor.get(); }
    void dropCursor();
    virtual void sessionEnding() {}

private:
    struct Var {
        driver::Bind bind;
        QPointer<TLOBLocator> lob;
    };
    Var* find(const QString& name);
    const Var* find(const QString& name) const;

    QPointer<TOracleSession> m_session;
    QMetaObject::Connection m_ending;
    std::vector<Var> m_vars;
    std::unique_ptr<driver::Cursor> m_cursor;
    QString m_cursorText;
    QStringList m_cursorLines;
    driver::Connection* m_cursorConnection = nullptr;
};

// Converts a value to a variable's type (zu::Error when it cannot be).
Value coerceToVariable(const Value& value, TVarType type);

} // namespace zu::db
