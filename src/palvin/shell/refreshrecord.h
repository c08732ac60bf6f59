#pragma once

#include "db/dataset.h"
#include "palvin/shell/lastrefresh.h"
#include "palvin/shell/runlog.h"

#include <QDateTime>
#include <QString>

namespace zu::palvin {

class DezConnection;

// The record of refreshes in ARDA_UTIL.PALVIN, the run clock that times a refresh, and the last error-free
// refreshes that replication prepares from.
class RefreshRecord {
public:
    explicit RefreshRecord(DezConnection& connection);
    RefreshRecord(const RefreshRecord&) = delete;
    RefreshRecord& operator=(const RefreshRecord&) = delete;

    // Recording: on when the log-on found the table (quPALVIN, a probe that reads no rows).
    bool p_dezShrani = false;
    db::TOracleDataSet& quPALVIN() { return m_quPALVIN; }

    RunClock clock;
    void uraStart() { clock.uraStart(); }
    int uraKonec() const { return clock.uraKonec(); }

    // Records a refresh when recording is on; errors reach the caller. napaka: "N" error-free (the
    // last-refresh list takes only these), "D" errors or not all rows carried, "P" a check that wrote
    // nothing. datumrfs: the source's time the refreshed rows were read from; without it the server's time
    // now. Cut to the minute.
    void shranivPALVIN(const QString& vrsta, const QString& napaka, const QDateTime& datumrfs = {});

    // The last error-free refresh of every kind, read when recording is on (REPLIKACIJA).
    LastRefreshes lastRefreshes;
    void loadLastRefreshes();
    QString najdizadnjiRefresh(const QString& vrsta) const { return lastRefreshes.najdizadnjiRefresh(vrsta); }

private:
    DezConnection& m_connection;
    db::TOracleDataSet m_quPALVIN;
};

} // namespace zu::palvin
