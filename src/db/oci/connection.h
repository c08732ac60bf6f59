#pragma once

#include "db/core/driver.h"
#include "db/oci/client.h"

#include <memory>

namespace zu::db::oci {

// The handles of one session: environment, error, server, service context and user session. Cursors and
// LOB locators share it, so none of them outlives the handles it uses.
struct Handles;

class OciConnection : public driver::Connection {
public:
    // Attaches to the server of params.service and begins the session (SYSDBA when asked for).
    static std::unique_ptr<OciConnection> logOn(std::shared_ptr<ClientLibrary> client,
                                                const driver::LogonParams& params);
    ~OciConnection() override; // ends the session without committing

    std::unique_ptr<driver::Cursor> open(const QString& sql) override;
    void commit() override;
    void rollback() override;
    void logOff() override;
    QString user() const override { return m_user; }

    void cancel() override;
    bool ping() override;

private:
    explicit OciConnection(std::shared_ptr<Handles> handles) : m_h(std::move(handles)) {}
    std::shared_ptr<Handles> m_h;
    QString m_user;
};

// The names of the bind variables a statement text uses (":name", outside literals and comments), upper case.
QStringList placeholders(const QString& sql);

} // namespace zu::db::oci
