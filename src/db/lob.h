#pragma once

#include "db/core/value.h"

#include <QObject>
#include <memory>

namespace zu::db {

class TOracleSession;

// A CLOB or BLOB locator (the platform's TLOBLocator): handed to a statement with SetComplexVariable,
// it points after Execute at the LOB the statement returned (RETURNING ... INTO). Writing goes into the
// session's transaction; Commit makes it stay.
class TLOBLocator : public QObject {
    Q_OBJECT
public:
    explicit TLOBLocator(TOracleSession* session = nullptr, TVarType type = otCLOB,
                         QObject* parent = nullptr);

    TVarType LobType() const { return m_type; }
    // False until a statement has handed it a LOB.
    bool IsNull() const { return !m_handle; }
    QString AsString() const;
    // Replaces the whole content. Raises ORA-22275 when the locator points at no LOB.
    void SetAsString(const QString& text);
    qint64 Size() const;

    void setHandle(std::shared_ptr<LobHandle> handle) { m_handle = std::move(handle); }

private:
    LobHandle& handle() const;

    TVarType m_type;
    std::shared_ptr<LobHandle> m_handle;
};

} // namespace zu::db
