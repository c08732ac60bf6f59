#pragma once

#include <QString>
#include <QStringList>

namespace zu::palvin {

class DezContext;

// The triggers of a table switched off for a refresh in replication mode, and on again when the object
// goes, also when the refresh failed. Owner and table must be plain identifiers.
class TriggersOff {
public:
    TriggersOff(DezContext& context, const QString& owner, const QString& table);
    ~TriggersOff();
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;
    const QStringList& disabled() const { return m_disabled; }

private:
    void switchTrigger(const QString& name, bool enable);
    void enableAgain();
    DezContext& m_context;
    QStringList m_disabled;
};

} // namespace zu::palvin
