#include "logon/logon.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/kript.h"

namespace zu {

QString accessDeniedText(const QString& detail) {
    const QString head = QStringLiteral("NEDOVOLJEN DOSTOP");
    return detail.isEmpty() ? head : head + QStringLiteral("\n\n") + detail;
}

QString userHasNoRightText(const QString& user) {
    return accessDeniedText(QStringLiteral("Uporabnik %1 nima pravice za dostop.").arg(user));
}

TLogOn::TLogOn(TKestorConnectOpener& opener)
    : qryUsers(&opener.session()), m_opener(opener), m_kestor(&opener), m_variant(Variant::Kestor) {
    qryUsers.setObjectName(QStringLiteral("qryUsers"));
    qryUsers.SQL = {
        QStringLiteral("select ROWID,USER__ID, USERNAME, USERPSWD, USERDEF1, USERDEF2, USERLACC, USERACCC, "
                       "USERENAB,USERADMI, ZULA.PCKARDALOG.USERISVALID(USERDEF1) as UserIsValid "),
        QStringLiteral("from ZULA.ISEC_USERS "),
        QStringLiteral("where UPPER(USERNAME)=UPPER(:USERNAME)"),
        QString(),
    };
    qryUsers.DeclareVariable(QStringLiteral("USERNAME"), db::otString);
}

TLogOn::TLogOn(TPalvinConnectOpener& opener)
    : qryUsers(&opener.session()), m_opener(opener), m_palvin(&opener), m_variant(Variant::Palvin) {}

bool TLogOn::alwaysAdmitted(const QString& user) {
    const QString u = user.toUpper();
    return u == u"SYS" || u == u"SYSTEM" || u == u"ARDA_SERVIS";
}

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

bool TLogOn::wantsAutoLogOn(const QString& password, bool kestorAutoConnect) const {
    if (password.isEmpty()) return false;
    return m_palvin ? m_palvin->autoConnect() : kestorAutoConnect;
}

// USERADMI is NUMBER(1) in ZULA.ISEC_USERS, 1 for an administrator; the value reads as true when it is a
// non-zero number, or a text that begins with 1, D, Y or T. No row: not an administrator.
bool TLogOn::admittedByUserTable(const QString& user) {
    qryUsers.Close();
    qryUsers.SetVariable(QStringLiteral("USERNAME"), user);
    qryUsers.Open();
    const bool admitted = !qryUsers.IsEmpty() && qryUsers.FieldByName(QStringLiteral("USERADMI")).AsBoolean();
    qryUsers.Close();
    return admitted;
}

void TLogOn::failed(const QString& error) {
    m_lastError = error;
    // Palvin tells no more than that the log-on failed.
    showMessage(m_kestor ? accessDeniedText(error) : accessDeniedText());
}

bool TLogOn::logOn(const Entry& entry) {
    m_lConnect = false;
    m_lastError.clear();
    db::TOracleSession& session = m_opener.session();
    if (m_kestor) session.ConnectAs = entry.sysdba ? db::caSYSDBA : db::caNormal;
    try {
        session.LogOff();
        session.LogonUsername = entry.user;
        session.LogonPassword = entry.password;
        session.LogonDatabase = entry.database;
        session.LogOn();
        m_lConnect = true;
        m_opener.setPassword(entry.password);
        m_opener.setServer(entry.database);
        if (m_palvin) m_opener.setUser(entry.user);

        if (m_kestor && !alwaysAdmitted(entry.user)) {
            bool admitted = false;
            try {
                admitted = admittedByUserTable(entry.user);
            } catch (const std::exception&) {
                // Without a readable user table nobody is known to be an administrator.
                m_lConnect = false;
                session.LogOff();
                throw;
            }
            if (!admitted) {
                showMessage(userHasNoRightText(entry.user));
                m_lConnect = false;
                session.LogOff();
            }
        }
        if (m_palvin && entry.shraniNastavitev) {
            m_palvin->ShraniNastavitev();
            TKript::shraniGeslo(entry.database, entry.user, entry.user, entry.password);
        }
    } catch (const zu::Error& e) {
        failed(e.message());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
    if (!m_lConnect) return false;

    m_opener.setUser(entry.user);
    m_opener.setServer(entry.database);
    if (m_kestor) {
        m_kestor->setLogUser(entry.user);
        m_kestor->openButtons();
    } else {
        db::TOracleDataSet& probe = m_palvin->quPALVIN();
        bool recording = false;
        try {
            probe.Close();
            probe.Open();
            probe.Close();
            recording = true;
        } catch (const std::exception&) {
            // Without the bookkeeping table refreshes are simply not recorded.
        }
        m_palvin->setDezShrani(recording);
    }
    return true;
}

} // namespace zu
