/*
 * Runs a log-on on the opener's session: connect with the entered data, ask the opener's admit(),
 * then save and report back. m_lConnect is raised as soon as the session is on and dropped again
 * if admit() refuses or throws; logOn() decides by it at the end. Errors become a message in
 * failed(), which keeps the full reason in m_lastError.
 */
#include "logon/logon.h"

#include "ground/dialogs.h"
#include "ground/error.h"

namespace zu {

QString accessDeniedText(const QString& detail) {
    const QString head = QStringLiteral("NEDOVOLJEN DOSTOP");
    return detail.isEmpty() ? head : head + QStringLiteral("\n\n") + detail;
}

TLogOn::TLogOn(TConnectOnOpener& opener) : m_opener(opener), m_options(opener.logOnOptions()) {}

TLogOn::Shown TLogOn::activate() {
    m_lConnect = false;
    Shown shown;
    shown.user = m_opener.user();
    shown.password = m_opener.password();
    shown.databases = db::TOracleSession::NetServiceNames();
    const QString server = m_opener.server();
    for (int i = 0; i < shown.databases.size(); ++i)
        if (shown.databases[i].compare(server, Qt::CaseInsensitive) == 0) {
            shown.selected = i;
            break;
        }
    return shown;
}

bool TLogOn::wantsAutoLogOn(const QString& password, bool dialogAutoConnect) const {
    if (password.isEmpty()) return false;
    return m_opener.autoConnect(dialogAutoConnect);
}

void TLogOn::failed(const QString& error) {
    m_lastError = error;
    // With failureReason off the message is the bare heading; the reason is still in lastError().
    showMessage(m_options.failureReason ? accessDeniedText(error) : accessDeniedText());
}

bool TLogOn::logOn(const Entry& entry) {
    m_lConnect = false;
    m_lastError.clear();
    db::TOracleSession& session = m_opener.session();
    if (m_options.sysdbaChoice) session.ConnectAs = entry.sysdba ? db::caSYSDBA : db::caNormal;
    try {
        session.LogOff();
        session.LogonUsername = entry.user;
        session.LogonPassword = entry.password;
        session.LogonDatabase = entry.database;
        session.LogOn();
        m_lConnect = true;
        // The opener has the password and database before admit() runs, but gets the user only
        // once the log-on stands.
        m_opener.setPassword(entry.password);
        m_opener.setServer(entry.database);

        bool admitted = false;
        try {
            admitted = m_opener.admit(entry.user);
        } catch (const std::exception&) {
            // Logs off before rethrowing, so the handlers below show their message with the
            // session already closed.
            m_lConnect = false;
            session.LogOff();
            throw;
        }
        // A refusal is not an error: nothing is shown here and lastError() stays empty.
        if (!admitted) {
            m_lConnect = false;
            session.LogOff();
        } else if (entry.shraniNastavitev) {
            m_opener.saveLogOn(entry.user, entry.password, entry.database);
        }
    } catch (const zu::Error& e) {
        failed(e.message());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
    if (!m_lConnect) return false;

    m_opener.setUser(entry.user);
    m_opener.setServer(entry.database);
    m_opener.loggedOn(entry.user);
    return true;
}

} // namespace zu
