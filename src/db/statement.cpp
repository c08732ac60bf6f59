/*
 * Keeps one SQL text with its bind variables and runs it through a driver cursor on the session's
 * connection. A run joins the lines, reuses the open cursor when text and connection are
 * unchanged, executes with copies of the binds and writes the results back into the variables.
 * Values pass through one conversion function when they are set, when a variable is redeclared and
 * when they come back from the server. The cursor never outlives its connection: changing the
 * session or logging off drops it.
 */
#include "db/statement.h"

#include "db/core/display.h"
#include "db/core/error.h"
#include "db/lob.h"

namespace zu::db {

TOracleStatement::TOracleStatement(TOracleSession* session, QObject* parent) : QObject(parent) {
    SetSession(session);
}

TOracleStatement::~TOracleStatement() {
    dropCursor();
}

void TOracleStatement::SetSession(TOracleSession* session) {
    if (m_session == session) return;
    dropCursor();
    // Without this, the log-off of the former session would still drop a cursor opened on the new
    // one.
    disconnect(m_ending);
    m_session = session;
    if (session)
        m_ending = connect(session, &TOracleSession::aboutToLogOff, this, [this] {
            // The hook runs while the cursor still exists, so a derived class can finish with it
            // first.
            sessionEnding();
            dropCursor();
        });
}

// The four fields change together; run() trusts the text, lines and connection only as a
// description of the open cursor.
void TOracleStatement::dropCursor() {
    m_cursor.reset();
    m_cursorText.clear();
    m_cursorLines.clear();
    m_cursorConnection = nullptr;
}

TOracleStatement::Var* TOracleStatement::find(const QString& name) {
    // ":id", " ID " and "Id" all find a variable stored as ID. The returned pointer is good only
    // until a variable is added or deleted.
    QString n = name.trimmed();
    if (n.startsWith(u':')) n.remove(0, 1);
    for (Var& v : m_vars)
        if (v.bind.name.compare(n, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

const TOracleStatement::Var* TOracleStatement::find(const QString& name) const {
    return const_cast<TOracleStatement*>(this)->find(name);
}

void TOracleStatement::DeclareVariable(const QString& name, TVarType type) {
    if (Var* v = find(name)) {
        v->bind.type = type;
        // A value set earlier survives the redeclaration, converted to the new type.
        v->bind.value = coerceToVariable(v->bind.value, type);
        return;
    }
    Var v;
    v.bind.name = name.trimmed();
    if (v.bind.name.startsWith(u':')) v.bind.name.remove(0, 1);
    v.bind.type = type;
    m_vars.push_back(std::move(v));
}

void TOracleStatement::DeleteVariable(const QString& name) {
    std::erase_if(m_vars, [&](const Var& v) { return v.bind.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void TOracleStatement::DeleteVariables() {
    m_vars.clear();
}

void TOracleStatement::SetVariable(const QString& name, const Value& value) {
    Var* v = find(name);
    if (!v) throw zu::Error(QStringLiteral("Variable \"%1\" does not exist").arg(name));
    v->bind.value = coerceToVariable(value, v->bind.type);
}

Value TOracleStatement::GetVariable(const QString& name) const {
    const Var* v = find(name);
    if (!v) throw zu::Error(QStringLiteral("Variable \"%1\" does not exist").arg(name));
    return v->bind.value;
}

void TOracleStatement::SetComplexVariable(const QString& name, TLOBLocator* locator) {
    Var* v = find(name);
    if (!v) throw zu::Error(QStringLiteral("Variable \"%1\" does not exist").arg(name));
    // The locator is not owned. If it is destroyed first, the guarded pointer turns null and run()
    // stores the LOB in the variable itself.
    v->lob = locator;
}

namespace {

QString displayValue(const QString& name, const Value& v) {
    // NULL is tested before the password check, so an unset password shows as NULL and a set one
    // as asterisks.
    if (v.IsNull()) return QStringLiteral("NULL");
    if (isPasswordVariable(name)) return QStringLiteral("********");
    switch (v.kind()) {
    case Value::Kind::Text:
        return u'\'' + v.text() + u'\'';
    case Value::Kind::Date:
        return u'\'' + v.AsString() + u'\'';
    case Value::Kind::Lob:
        return QStringLiteral("<LOB>");
    default:
        return v.AsString();
    }
}

} // namespace

driver::Cursor& TOracleStatement::run() {
    if (!m_session) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
    driver::Connection& connection = m_session->connection();
    // The joined text is kept while the lines stay the same (a statement run again with new values).
    const QString text = m_cursor && SQL == m_cursorLines ? m_cursorText : sqlText();
    if (Debug) {
        // Shown before the cursor is opened, so a statement that then fails has already been
        // displayed.
        StatementDisplay d;
        d.sql = maskPasswords(text);
        for (const Var& v : m_vars)
            d.variables.append({v.bind.name, displayValue(v.bind.name, v.bind.value)});
        showStatement(d);
    }
    // The same insert run again with new values passes all three tests and goes straight to
    // execute.
    if (!m_cursor || m_cursorText != text || m_cursorConnection != &connection) {
        dropCursor();
        m_cursor = connection.open(text);
        // Recorded only after open() succeeded; if it throws, no cursor is left and the next run
        // opens afresh.
        m_cursorText = text;
        m_cursorLines = SQL;
        m_cursorConnection = &connection;
    }
    // Execution works on copies, so the variables keep their values when it throws.
    std::vector<driver::Bind> binds;
    binds.reserve(m_vars.size());
    for (const Var& v : m_vars)
        binds.push_back(v.bind);
    m_cursor->execute(binds);
    // A LOB goes to the locator when there is one, leaving the variable's value alone; otherwise
    // it is stored as it came. Other results are converted to the declared type.
    for (size_t i = 0; i < m_vars.size(); ++i) {
        Var& v = m_vars[i];
        if (v.lob && binds[i].value.kind() == Value::Kind::Lob)
            v.lob->setHandle(binds[i].value.lob());
        else if (binds[i].value.kind() == Value::Kind::Lob)
            v.bind.value = binds[i].value;
        else
            v.bind.value = coerceToVariable(binds[i].value, v.bind.type);
    }
    return *m_cursor;
}

Value coerceToVariable(const Value& value, TVarType type) {
    if (value.IsNull()) return {};
    switch (type) {
    case otString:
    case otCLOB:
        if (value.kind() == Value::Kind::Lob) return value;
        return Value(value.AsString());
    case otInteger:
        // Blank text such as "  " counts as NULL for numbers and dates instead of failing the
        // conversion.
        if (value.kind() == Value::Kind::Text && value.text().trimmed().isEmpty()) return {};
        // A float keeps its fraction even in an integer variable: 2.5 stays 2.5.
        if (value.kind() == Value::Kind::Float) return value;
        return Value(value.AsInteger());
    case otFloat:
        if (value.kind() == Value::Kind::Text && value.text().trimmed().isEmpty()) return {};
        if (value.isNumber()) return value;
        return Value(value.AsFloat());
    case otDate:
        if (value.kind() == Value::Kind::Text && value.text().trimmed().isEmpty()) return {};
        return Value(value.AsDateTime());
    case otBoolean:
        return Value::fromBool(value.AsBoolean());
    case otBLOB:
        return value;
    }
    return value;
}

} // namespace zu::db
