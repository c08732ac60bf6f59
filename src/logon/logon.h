#pragma once

#include "db/session.h"

#include <QString>
#include <QStringList>

namespace zu {

// What the log-on dialog offers besides user, password and database, and how it logs on by itself.
struct LogOnOptions {
    QString title;
    // A "Sysdba" box; its tick decides how the session connects (as SYSDBA or normally).
    bool sysdbaChoice = false;
    // A "Shrani nastavitev" box; its tick has the opener save the log-on (saveLogOn).
    bool saveChoice = false;
    // A log-on without a click closes the dialog at once and follows 500 ms later; otherwise it is made in
    // the open dialog.
    bool logOnAfterClosing = false;
    // The message of a failed log-on carries the server's reason.
    bool failureReason = true;
};

// What the log-on needs of the program that opens it: the program's one session and the current user,
// password and database, which the dialog shows and sets, and the program's own steps. The steps' defaults
// do nothing, so a program overrides only what it has.
class TConnectOnOpener {
public:
    virtual ~TConnectOnOpener() = default;
    virtual db::TOracleSession& session() = 0;
    virtual QString user() const = 0;
    virtual QString password() const = 0;
    virtual QString server() const = 0;
    virtual void setUser(const QString& user) = 0;
    virtual void setPassword(const QString& password) = 0;
    virtual void setServer(const QString& server) = 0;

    virtual LogOnOptions logOnOptions() const = 0;
    // Whether to log on without a click when a password is present; dialogAsked is the dialog's autoConnect.
    virtual bool autoConnect(bool dialogAsked) const { return dialogAsked; }
    // The program's access rule, right after the session logged on: false refuses the user (the rule shows
    // its own message); an exception is a failed log-on. Either way the session is logged off.
    virtual bool admit(const QString& /*user*/) { return true; }
    // An admitted log-on with the save box ticked.
    virtual void saveLogOn(const QString& /*user*/, const QString& /*password*/,
                           const QString& /*database*/) {}
    // The log-on stands; the opener's user and database are set.
    virtual void loggedOn(const QString& /*user*/) {}
};

// The log-on steps of both programs' dialog, without the window.
class TLogOn {
public:
    explicit TLogOn(TConnectOnOpener& opener);

    const LogOnOptions& options() const { return m_options; }

    // What the person typed and chose.
    struct Entry {
        QString user;
        QString password;
        QString database;
        bool sysdba = false;           // "Sysdba"
        bool shraniNastavitev = false; // "Shrani nastavitev"
    };
    // Logs the opener's session on, applies the opener's access rule and saving, and tells the opener.
    // Messages go through the dialog seam. True when the log-on stands (lConnect); on false the session is
    // logged off.
    bool logOn(const Entry& entry);
    bool lConnect() const { return m_lConnect; }
    // The server's reason when the last logOn failed with an error (the message may not show it).
    const QString& lastError() const { return m_lastError; }

    // What the dialog shows when it becomes active: the opener's user and password, the net service
    // names, and the index of the opener's database in them (-1 when it is not listed).
    struct Shown {
        QString user;
        QString password;
        QStringList databases;
        int selected = -1;
    };
    Shown activate();

    // Whether to log on without a click: a password must be present, and the opener must want it (asked
    // with the dialog's autoConnect).
    bool wantsAutoLogOn(const QString& password, bool dialogAutoConnect) const;

private:
    void failed(const QString& error);

    TConnectOnOpener& m_opener;
    LogOnOptions m_options;
    bool m_lConnect = false;
    QString m_lastError;
};

// "NEDOVOLJEN DOSTOP" and the text that follows it.
QString accessDeniedText(const QString& detail = {});

} // namespace zu
