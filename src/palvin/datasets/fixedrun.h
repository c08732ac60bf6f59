#pragma once

#include "ground/dialogs.h"
#include "palvin/general/preparedfrom.h"
#include "palvin/shell/datasetregistry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace zu {
class TXBase;
}
namespace zu::db {
class TOracleSession;
}

namespace zu::palvin {

class DezContext;

// What a dataset's refresh says, each in its own words.
struct FixedRunTexts {
    QString kind;          // the run record's kind; the results file is rezultati/<kind>.rez
    QString title;         // first line of the results file
    QString errorNotice;   // shown (or logged) when a statement failed
    QString endCheck;      // "... PREGLED?" after a check-only run
    QString endRefresh;    // "... PREGLED?" after a refresh
    QString closingNotice; // a run that found nothing to change
};

// The counters of one table, as the page's boxes show them (counterText: empty while zero).
struct FixedCounter {
    QString table; // as the log line names it: "ZULA.KA000HED"
    bool hasUpdates = true;
    int read = 0;
    int inserted = 0;
    int updated = 0;
    int errors = 0;
    int skipped = 0; // rows that could not be carried (a missing detail or look-up value)
};

// How a page follows a run: it shows the counters and lets "Prekini" work (onProgress), says whether the
// "brez sporočil" box is ticked (read at each error) and shows the results file ("PREGLED?" answered Yes).
struct FixedRunHooks {
    std::function<void(const std::vector<FixedCounter>&)> onProgress;
    std::function<bool()> noMessages;
    std::function<void(const QString& path)> showResults;
};

// The frame every fixed dataset's refresh runs in: the results file, the counters, check-only, the stop
// request, the statements written one by one and committed, failures counted and asked about, and the
// finish (notice, run record, log line, results file closed, review question).
//
// A failing statement is undone to its savepoint (nothing half-written waits for a later commit), counted,
// written into the results file with the server's reason, and asked about with Yes/No unless "brez
// sporočil" is ticked. An unattended run never waits: the question goes to the log and the run goes on
// (Yes; every row is its own unit, so going on leaves nothing half done), the failure makes the exit code.
class FixedRun {
public:
    FixedRun(DezContext& context, FixedRunTexts texts, const QStringList& tables, bool checkOnly,
             FixedRunHooks hooks = {});
    ~FixedRun();
    FixedRun(const FixedRun&) = delete;
    FixedRun& operator=(const FixedRun&) = delete;

    // Clears the stop request, starts the clock, creates rezultati/ under folder and the results file with
    // its title. False (with the message) when the file cannot be made; nothing is recorded then.
    bool begin(const QString& folder);
    // The source's time the files were read from (the .CAS file beside the first DBF file); a file from a
    // stopped preparation makes the run incomplete.
    void preparedFrom(const std::optional<PreparedFrom>& from) { m_from = from; }

    bool checkOnly() const { return m_checkOnly; }
    // Neither "No" to an error question nor "Prekini" so far: the loops go on.
    bool goOn() const;
    db::TOracleSession& session();
    // A statement text with the schema of the installation served.
    QString sql(const QString& text) const;

    FixedCounter& counter(int table) { return m_counters.at(size_t(table)); }
    void read(int table);
    void inserted(int table);
    void updated(int table);
    void progress();

    // A row that cannot be carried: counted (it fails the run like a refused write), listed.
    void skipped(int table, const QString& text);
    // A line of the results file; changed() also marks that the run found something to change.
    void line(const QString& text);
    void changed(const QString& text);

    enum class Unit {
        Statement, // its own savepoint, committed at once
        Group,     // part of the group begun by beginGroup: a failure undoes the whole group
    };
    // Runs the statements of one write. On an error: undone (the statement or the group), counted for
    // table, "errorLine  reason" in the results file (and the log of an unattended run), the question
    // (questionPrefix + reason) asked unless "brez sporočil"; "No" ends the loops. True when written.
    bool write(int table, const QString& errorLine, const QString& questionPrefix, DlgKind icon,
               const std::function<void()>& statements, Unit unit = Unit::Statement);
    void beginGroup();
    void commitGroup();
    void rollbackGroup();

    // Runs the loops; an error escaping them (a look-up, a file that cannot be read) ends them, is reported
    // and makes the run incomplete; the finish follows in any case.
    void loops(const std::function<void()>& body);
    // Notice, run record, log line, results file, review question; the result for the command list.
    TransferResult finish();

    QString resultsFile() const { return m_resultsPath; }
    QString status() const { return m_status; }

private:
    class Results;
    void failed(int table, const QString& errorLine, const QString& questionPrefix, DlgKind icon,
                const QString& reason);
    bool anyErrors() const;

    DezContext& m_context;
    FixedRunTexts m_texts;
    bool m_checkOnly;
    FixedRunHooks m_hooks;
    std::vector<FixedCounter> m_counters;
    std::unique_ptr<Results> m_results;
    QString m_resultsPath;
    std::optional<PreparedFrom> m_from;
    bool m_continue = true;
    bool m_changes = false;
    bool m_completed = true;
    QString m_status = QStringLiteral("N");
};

// The folder of a dataset's files for the time of a transfer: the item's folder when the command line
// names one, else the save folder (which the transfer then uses throughout).
class DatasetFolder {
public:
    DatasetFolder(DezContext& context, const DatasetItem& item);
    ~DatasetFolder();
    DatasetFolder(const DatasetFolder&) = delete;
    DatasetFolder& operator=(const DatasetFolder&) = delete;

private:
    DezContext& m_context;
    QString m_saved;
};

// Opens name.DBF of the save folder into table (searchField when given). False, with the message, when
// the file is not there ("Datoteka ... ne obstaja") or cannot be opened.
bool openDatasetFile(DezContext& context, int table, const QString& name, const QString& searchField = {});

// Closes a transfer's tables however it ends (a failed open, an error, a stop).
class ClosingTables {
public:
    ClosingTables(std::initializer_list<TXBase*> tables) : m_tables(tables) {}
    ~ClosingTables() { close(); }
    ClosingTables(const ClosingTables&) = delete;
    ClosingTables& operator=(const ClosingTables&) = delete;
    // Before the end, where the files must be closed (written out) first.
    void close() const;

private:
    std::vector<TXBase*> m_tables;
};

} // namespace zu::palvin
