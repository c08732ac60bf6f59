/*
 * Disables the triggers of one table for the lifetime of an object and enables them again
 * afterwards. The constructor reads the trigger names from dba_triggers, then switches them off
 * one by one and notes each success in m_disabled; enableAgain works from that list alone.
 */
#include "palvin/shell/triggersoff.h"

#include "db/identifier.h"
#include "db/oracle.h"
#include "ground/dialogs.h"
#include "palvin/shell/dezcontext.h"

namespace zu::palvin {

TriggersOff::TriggersOff(DezContext& context, const QString& owner, const QString& table)
    : m_context(context) {
    if (!context.folders.replicationOn()) return;
    // Upper case, because the dictionary stores plain identifiers so and the query compares
    // exactly.
    const QString o = db::checkedIdentifier(owner.toUpper(), QStringLiteral("lastnik"));
    const QString t = db::checkedIdentifier(table.toUpper(), QStringLiteral("tabela"));
    QStringList names;
    db::TOracleDataSet quTmp(&context.connection.osOracle);
    quTmp.ReadOnly = true;
    quTmp.SQL = QStringList{QStringLiteral(
        "select owner,trigger_name from dba_triggers where table_owner=:owner and table_name=:tabela")};
    quTmp.DeclareVariable(QStringLiteral("owner"), db::otString);
    quTmp.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quTmp.SetVariable(QStringLiteral("owner"), o);
    quTmp.SetVariable(QStringLiteral("tabela"), t);
    try {
        quTmp.Open();
        for (; !quTmp.Eof(); quTmp.Next())
            names << db::ObjectName{db::checkedIdentifier(
                                        quTmp.FieldByName(QStringLiteral("owner")).AsString(),
                                        QStringLiteral("lastnik")),
                                    db::checkedIdentifier(
                                        quTmp.FieldByName(QStringLiteral("trigger_name")).AsString(),
                                        QStringLiteral("sprožilec"))}
                         .sql();
        quTmp.Close();
    } catch (const Error& e) {
        showMessage(quTmp.sqlText() + u'\n' + e.message());
        // When the names cannot be read, the object exists with an empty list and the triggers
        // stay on.
        return;
    }
    try {
        for (const QString& name : names) {
            switchTrigger(name, false);
            // Noted after the switch succeeded, so a trigger whose DISABLE failed is not touched
            // later.
            m_disabled << name;
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the triggers already off must be
        // enabled here.
        enableAgain();
        throw;
    }
}

TriggersOff::~TriggersOff() {
    enableAgain();
}

void TriggersOff::switchTrigger(const QString& name, bool enable) {
    db::TOracleQuery quTemporary(&m_context.connection.osOracle);
    // DDL takes no bind variables, so the name is part of the text; that is why its parts went
    // through checkedIdentifier. Oracle commits the session's open transaction with such a
    // statement.
    quTemporary.SQL = QStringList{QStringLiteral("alter trigger ") + name +
                                  (enable ? QStringLiteral(" ENABLE") : QStringLiteral(" DISABLE"))};
    quTemporary.Execute();
}

void TriggersOff::enableAgain() {
    for (const QString& name : std::as_const(m_disabled)) {
        // Caught for each trigger, so that one failure does not leave the rest off and no Error
        // leaves the destructor.
        try {
            switchTrigger(name, true);
        } catch (const Error& e) {
            showMessage(
                QStringLiteral("Sprožilca %1 ni bilo mogoče znova vklopiti:\n%2").arg(name, e.message()));
        }
    }
    m_disabled.clear();
}

} // namespace zu::palvin
