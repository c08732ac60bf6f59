#pragma once

#include "logon/logon.h"

namespace zu::test {

// The two main windows as the log-on sees them: their session and current fields, and what they do
// when told of a log-on.
template <class Opener> class FieldsOpener : public Opener {
public:
    db::TOracleSession osOracle;
    QString currUser, currPassword, currServer;

    db::TOracleSession& session() override { return osOracle; }
    QString user() const override { return currUser; }
    QString password() const override { return currPassword; }
    QString server() const override { return currServer; }
    void setUser(const QString& v) override { currUser = v; }
    void setPassword(const QString& v) override { currPassword = v; }
    void setServer(const QString& v) override { currServer = v; }
};

class KestorOpener : public FieldsOpener<TKestorConnectOpener> {
public:
    QString logUser;
    int openButtonsCalls = 0;

    void setLogUser(const QString& v) override { logUser = v; }
    void openButtons() override { ++openButtonsCalls; }
};

class PalvinOpener : public FieldsOpener<TPalvinConnectOpener> {
public:
    PalvinOpener() { probe.SQL = {QStringLiteral("select * from arda_util.palvin")}; }

    db::TOracleDataSet probe{&osOracle};
    bool p_autoConnect = false;
    bool p_dezShrani = false;
    int settingsSaved = 0;

    bool autoConnect() const override { return p_autoConnect; }
    void ShraniNastavitev() override { ++settingsSaved; }
    db::TOracleDataSet& quPALVIN() override { return probe; }
    void setDezShrani(bool on) override { p_dezShrani = on; }
};

} // namespace zu::test
