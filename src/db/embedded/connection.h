#pragma once

#include "db/core/driver.h"
#include "db/embedded/session.h"

#include <memory>

namespace zu::db::embedded {

// A log-on as the access layer sees it: opens cursors of its session and ends the session with it.
class EmbeddedConnection : public driver::Connection {
public:
    explicit EmbeddedConnection(std::shared_ptr<EmbeddedSession> s) : m_session(std::move(s)) {}
    ~EmbeddedConnection() override;
    std::unique_ptr<driver::Cursor> open(const QString& sql) override;
    void commit() override;
    void rollback() override;
    void logOff() override;
    QString user() const override { return m_session->user(); }

private:
    std::shared_ptr<EmbeddedSession> m_session;
};

} // namespace zu::db::embedded
