#include "kestor/core/kestorsession.h"

#include "kestor/core/rules.h"

namespace zu::kestor {

KestorSession::KestorSession() : quVersion(&osOracle) {
    osOracle.setObjectName(QStringLiteral("osOracle"));
    osOracle.ConnectAs = db::caSYSDBA;
    quVersion.setObjectName(QStringLiteral("quVersion"));
    quVersion.SQL = {QStringLiteral("select value from v$parameter where name='compatible'")};
}

void KestorSession::readOracleVersion() {
    current.oracleVersionDod = kestor::readOracleVersion(quVersion);
}

KestorLogOnOpener::KestorLogOnOpener(KestorSession& session, std::function<void()> openButtons)
    : m_session(session), m_openButtons(std::move(openButtons)) {}

} // namespace zu::kestor
