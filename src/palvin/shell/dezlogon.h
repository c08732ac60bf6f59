#pragma once

#include "logon/logon.h"

namespace zu::palvin {

class DezContext;

// Palvin's side of the log-on dialog ("Connect", with "Shrani nastavitev"), over the run state: the
// connection and its log-on values, the automatic log-on, saving the settings and the password, and the
// bookkeeping probe that switches recording. The run state owns it; the dialog and the log-on run at once
// take it.
class DezLogOn final : public TConnectOnOpener {
public:
    explicit DezLogOn(DezContext& context) : m_context(context) {}

    db::TOracleSession& session() override;
    QString user() const override;
    QString password() const override;
    QString server() const override;
    void setUser(const QString& user) override;
    void setPassword(const QString& password) override;
    void setServer(const QString& server) override;
    LogOnOptions logOnOptions() const override;
    // The run state's p_autoConnect, whatever the dialog was asked.
    bool autoConnect(bool dialogAsked) const override;
    // The settings with the log-on's user and database (ShraniNastavitev), and its password in the vault.
    void saveLogOn(const QString& user, const QString& password, const QString& database) override;
    // Opens and closes the probe quPALVIN: recording (p_dezShrani) is on when it could.
    void loggedOn(const QString& user) override;

    // The log-on of the dialog, run at once without showing it; true when connected. Why it failed goes
    // to the log: a nightly log must tell a wrong password from an unknown or a broken database.
    bool logOnAtOnce(const QString& user, const QString& password, const QString& database);

private:
    DezContext& m_context;
};

} // namespace zu::palvin
