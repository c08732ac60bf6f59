#pragma once

#include "db/dataset.h"
#include "db/session.h"

#include <QString>
#include <QStringList>

namespace zu {

// What the log-on dialog needs of the window that opens it: the program's one session and the current
// user, password and database, which the dialog shows and sets.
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
};

// Kestor's main window: it learns who was admitted and enables its menus.
class TKestorConnectOpener : public TConnectOnOpener {
public:
    virtual void setLogUser(const QString& user) = 0;
    virtual void openButtons() = 0;
};

// Palvin's main window: automatic log-on, saving its settings, and the bookkeeping table probe.
class TPalvinConnectOpener : public TConnectOnOpener {
public:
    // p_autoConnect: log on by itself when a password is present.
    virtual bool autoConnect() const = 0;
    virtual void ShraniNastavitev() = 0;
    // quPALVIN (a query on arda_util.palvin that reads no rows): opened and closed again after each log-on.
    virtual db::TOracleDataSet& quPALVIN() = 0;
    // p_dezShrani: whether the probe could be opened.
    virtual void setDezShrani(bool on) = 0;
};

// The log-on steps of both programs' dialog, without the window.
class TLogOn {
public:
    enum class Variant { Kestor, Palvin };

    explicit TLogOn(TKestorConnectOpener& opener);
    explicit TLogOn(TPalvinConnectOpener& opener);

    Variant variant() const { return m_variant; }

    // What the person typed and chose.
    struct Entry {
        QString user;
        QString password;
        QString database;
        bool sysdba = false;           // Kestor's "Sysdba"
        bool shraniNastavitev = false; // Palvin's "Shrani nastavitev"
    };
    // Logs the opener's session on, applies Kestor's access rule or Palvin's saving and probe, and tells
    // the opener. Messages go through the dialog seam. True when the log-on stands (lConnect); on false
    // the session is logged off.
    bool logOn(const Entry& entry);
    bool lConnect() const { return m_lConnect; }
    // The server's reason when the last logOn failed with an error (Palvin's message does not show it).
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

    // Whether to log on without a click: a password must be present, and Kestor's opener must have asked
    // (autoConnect) or Palvin's main window's p_autoConnect must be set.
    bool wantsAutoLogOn(const QString& password, bool kestorAutoConnect) const;

    // SYS, SYSTEM and ARDA_SERVIS, in any letter case, need no row in the user table.
    static bool alwaysAdmitted(const QString& user);

    // Kestor's access rule query on the opener's session.
    db::TOracleDataSet qryUsers;

private:
    bool admittedByUserTable(const QString& user);
    void failed(const QString& error);

    TConnectOnOpener& m_opener;
    TKestorConnectOpener* m_kestor = nullptr;
    TPalvinConnectOpener* m_palvin = nullptr;
    Variant m_variant;
    bool m_lConnect = false;
    QString m_lastError;
};

// "NEDOVOLJEN DOSTOP" and the texts that follow it.
QString accessDeniedText(const QString& detail = {});
QString userHasNoRightText(const QString& user);

} // namespace zu
