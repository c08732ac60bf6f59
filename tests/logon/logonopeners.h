#pragma once

#include "kestor/core/kestorsession.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/dezlogon.h"

namespace zu::test {

// Kestor's log-on opener on a session of its own, as the main window has them, with the session's fields
// under their short names; counts how often the menus would be enabled.
struct KestorSessionFields {
    kestor::KestorSession kestorSession;
    int openButtonsCalls = 0;
};

class KestorOpener : public KestorSessionFields, public kestor::KestorLogOnOpener {
public:
    KestorOpener() : KestorLogOnOpener(kestorSession, [this] { ++openButtonsCalls; }) {}

    db::TOracleSession& osOracle = kestorSession.osOracle;
    QString& currUser = kestorSession.current.currUser;
    QString& currPassword = kestorSession.current.currPassword;
    QString& currServer = kestorSession.current.currServer;
    QString& logUser = kestorSession.current.logUser;
};

// Palvin's run state with the log-on dialog's adapter over it, which is what the log-on steps take; the
// fields the tests look at under their short names.
class PalvinOpener : public palvin::DezContext {
public:
    operator TConnectOnOpener&() { return logOn(); }

    db::TOracleSession& osOracle = connection.osOracle;
    QString& currUser = connection.currUser;
    QString& currPassword = connection.currPassword;
    QString& currServer = connection.currServer;
    bool& p_autoConnect = connection.p_autoConnect;
    bool& p_dezShrani = record.p_dezShrani;
    db::TOracleDataSet& probe = record.quPALVIN();
};

} // namespace zu::test
