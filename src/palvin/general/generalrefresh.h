#pragma once

#include "palvin/general/structure.h"
#include "palvin/shell/dezcontext.h"

#include <functional>

namespace zu::palvin {

// The counters of a refresh, as its boxes show them.
struct RefreshCounters {
    int zapisov = 0;      // DBF records read
    int novih = 0;        // keys not in the table
    int dodanih = 0;      // rows inserted and committed
    int razlicnih = 0;    // existing rows with a difference
    int popravljenih = 0; // rows updated and committed
    int napak = 0;        // failed inserts and updates
    int preskocenih = 0;  // records skipped because a master lookup failed
};
// The text of a counter box: empty while nothing was counted.
QString counterText(int n);

// The general refresh (refreshGeneralTable): brings the structure's table in line with its DBF file. New
// keys are inserted (with the next auto number), existing rows updated in the columns marked for update
// that differ; every written row is committed on its own. Records without the mark "*" in POPRAVI, and
// every record in check-only mode, are compared and reported but not written. New and changed rows are
// listed in the results file "rezultati/<table>.rez" of the save folder; the run ends with a log line and
// a row in ARDA_UTIL.PALVIN, timed by the source's clock when the file carries its preparation time
// (PreparedFrom). A key that no index serves is said once in the log.
class GeneralRefresh {
public:
    GeneralRefresh(DezContext& context, const Struktura& structure);
    ~GeneralRefresh();

    // Every 100 records and at the end; a window shows the counters and lets "Prekini" work here.
    std::function<void(const RefreshCounters&)> onProgress;
    // The answer "Yes" to "... PREGLED?": shows the results file.
    std::function<void(const QString& path)> showResults;

    struct Result {
        bool started = false; // past the checks before the first record; then the run is logged and recorded
        bool completed = false; // went through every record
        RefreshCounters counters;
        // As recorded: "N" every row of a whole preparation carried; "D" a failed write, a skipped record,
        // an error, a stop, or a file from a stopped preparation; "P" a check-only run without errors.
        QString status = QStringLiteral("N");
        QString resultsFile;
        QString error; // what ended the run early
        int failures() const { return counters.napak + counters.preskocenih + (error.isEmpty() ? 0 : 1); }
    };
    // dbfPath: the DBF file (dbfPathOf the structure file).
    Result run(const QString& dbfPath, bool samoPreverjanje);

private:
    class Run;
    DezContext& m_context;
    const Struktura& m_structure;
};

} // namespace zu::palvin
