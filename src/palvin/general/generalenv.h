#pragma once

#include <QString>
#include <QStringList>

namespace zu::db {
class TOracleSession;
}

namespace zu::palvin {

// What the general transfers take from the main window's run state: the session, the save folder, the
// run flags, the schema substitution, the log and the run record.
class GeneralEnv {
public:
    virtual ~GeneralEnv() = default;

    virtual db::TOracleSession& session() = 0;
    // currSaveDir: structure, DBF and results files.
    virtual QString saveDir() const = 0;
    // currUser: owner of a table named without one, and the user of the log line.
    virtual QString user() const = 0;
    virtual QString zamenjave(const QString& niz) const = 0;
    // pAutomatika: no question waits for a person, notices go to the log.
    virtual bool unattended() const = 0;
    // pKonec: the stop request of "Prekini".
    virtual bool& stopFlag() = 0;
    // p_replikacija: a preparation takes only the rows changed since the last error-free refresh.
    virtual bool replikacija() const = 0;
    // najdizadnjiRefresh: "DD.MM.YYYY HH24:MI" of the last error-free refresh of the kind, else "1.1.1900".
    virtual QString lastRefresh(const QString& vrsta) const = 0;
    // The run clock (uraStart) and the record of a finished refresh (shranivPALVIN); errors of the
    // latter reach the caller.
    virtual void uraStart() = 0;
    virtual void shranivPALVIN(const QString& vrsta, const QString& napaka) = 0;
    // DajVLog: appends the lines to the log file (a failure is reported there, the transfer goes on).
    virtual void DajVLog(const QStringList& lines) = 0;
};

} // namespace zu::palvin
