/*
 * Sets up the program's database session and decides who may use it after logging on.
 * KestorSession owns the connection and the current values; KestorLogOnOpener lends them to the
 * log-on dialog, answers through admit whether the user may stay, and in loggedOn records the name
 * and lets the main window open its menus. Both data sets run on the same osOracle.
 */
#include "kestor/core/kestorsession.h"

#include "ground/dialogs.h"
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

// qryUsers is declared before m_session and so is initialised first; it must take the session from
// the parameter, not from m_session. The opener keeps a reference, so the session has to outlive
// it.
KestorLogOnOpener::KestorLogOnOpener(KestorSession& session, std::function<void()> openButtons)
    : qryUsers(&session.osOracle), m_session(session), m_openButtons(std::move(openButtons)) {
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

LogOnOptions KestorLogOnOpener::logOnOptions() const {
    LogOnOptions options;
    options.title = QStringLiteral("Prijava");
    options.sysdbaChoice = true;
    return options;
}

bool KestorLogOnOpener::alwaysAdmitted(const QString& user) {
    const QString u = user.toUpper();
    return u == u"SYS" || u == u"SYSTEM" || u == u"ARDA_SERVIS";
}

// USERADMI is NUMBER(1) in ZULA.ISEC_USERS, 1 for an administrator; the value reads as true when it is a
// non-zero number, or a text that begins with 1, D, Y or T. No row: not an administrator.
bool KestorLogOnOpener::admittedByUserTable(const QString& user) {
    // Closes first, since an earlier call whose Open threw would have skipped the Close below.
    qryUsers.Close();
    qryUsers.SetVariable(QStringLiteral("USERNAME"), user);
    qryUsers.Open();
    const bool admitted = !qryUsers.IsEmpty() && qryUsers.FieldByName(QStringLiteral("USERADMI")).AsBoolean();
    qryUsers.Close();
    return admitted;
}

bool KestorLogOnOpener::admit(const QString& user) {
    // The fixed names are tested first, so they get in without the query, even where the user
    // table does not exist. An error from the query passes through to the caller.
    if (alwaysAdmitted(user) || admittedByUserTable(user)) return true;
    showMessage(userHasNoRightText(user));
    return false;
}

void KestorLogOnOpener::loggedOn(const QString& user) {
    // Set before the callback runs, so that it already finds the new logUser.
    m_session.current.logUser = user;
    m_openButtons();
}

QString userHasNoRightText(const QString& user) {
    return accessDeniedText(QStringLiteral("Uporabnik %1 nima pravice za dostop.").arg(user));
}

} // namespace zu::kestor
