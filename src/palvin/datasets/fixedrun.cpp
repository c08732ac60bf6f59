/*
 * Carries the common course of a dataset refresh, from opening the files to reporting the outcome.
 * A caller opens its tables, calls begin, runs its rows inside loops, and ends with finish, which
 * turns the counters and flags gathered meanwhile into a status, a log entry and a result.
 * Database writes pass through write, which uses one of two savepoints: one for a single write,
 * one for a group that the caller begins and commits itself. An error inside write costs that unit
 * only, whereas an error that escapes to loops ends the loops and rolls back the open transaction.
 */
#include "palvin/datasets/fixedrun.h"

#include "db/query.h"
#include "db/session.h"
#include "ground/codepage.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/shell/dezcontext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zu::palvin {

namespace {

const QString crlf = QStringLiteral("\r\n");

// CR LF pairs are replaced first, so that a pair becomes one blank and not two. The server's
// messages can span several lines, but an entry in the results file takes one.
QString oneLine(QString text) {
    text.replace(crlf, QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return text.trimmed();
}

void runSql(db::TOracleSession& session, const QString& text) {
    db::TOracleQuery q(&session);
    q.SQL = QStringList{text};
    q.Execute();
}

// Back to the savepoint; when even that fails, the whole transaction (nothing of it may reach a commit).
void undoTo(db::TOracleSession& session, const QString& savepoint) {
    try {
        runSql(session, QStringLiteral("rollback to savepoint ") + savepoint);
    } catch (const Error&) {
        // A failure of this rollback is dropped, because the caller is already reporting the error
        // that led here.
        try {
            session.Rollback();
        } catch (const Error&) {
        }
    }
}

} // namespace

// The results file, in the Windows-1250 code page with CR LF line ends.
class FixedRun::Results {
public:
    // Makes the folder when it is missing and empties a results file left by an earlier run of the
    // same kind.
    explicit Results(const QString& path) : m_file(path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Datoteke rezultatov %1 ni mogoče ustvariti: %2")
                            .arg(path, m_file.errorString()));
    }
    void line(const QString& text) { m_file.write(m_codePage.encode(text + crlf)); }
    // The error state is read after closing, since buffered text may reach the disk only then. A
    // file already closed counts as success.
    bool close() {
        if (!m_file.isOpen()) return true;
        m_file.close();
        return m_file.error() == QFileDevice::NoError;
    }

private:
    QFile m_file;
    CodePage m_codePage;
};

// The order of tables fixes the index that read, inserted, updated, skipped and write take;
// counter() throws for an index outside it.
FixedRun::FixedRun(DezContext& context, FixedRunTexts texts, const QStringList& tables, bool checkOnly,
                   FixedRunHooks hooks)
    : m_context(context), m_texts(std::move(texts)), m_checkOnly(checkOnly), m_hooks(std::move(hooks)) {
    for (const QString& table : tables)
        m_counters.push_back({table});
}

// Defined here because unique_ptr needs the complete Results type to delete it, and the header
// only declares that type.
FixedRun::~FixedRun() = default;

bool FixedRun::begin(const QString& folder) {
    // A stop request left from an earlier run would otherwise end the loops before their first
    // row.
    m_context.flags.pKonec = false;
    m_context.record.uraStart();
    m_resultsPath =
        joinPath(joinPath(folder, QStringLiteral("rezultati")), m_texts.kind + QStringLiteral(".rez"));
    try {
        m_results = std::make_unique<Results>(m_resultsPath);
    } catch (const Error& e) {
        showMessage(e.message());
        return false;
    }
    m_results->line(m_texts.title);
    progress();
    return true;
}

bool FixedRun::goOn() const {
    return m_continue && !m_context.flags.pKonec;
}

db::TOracleSession& FixedRun::session() {
    return m_context.connection.osOracle;
}

QString FixedRun::sql(const QString& text) const {
    return m_context.scope.zamenjave(text);
}

void FixedRun::read(int table) {
    ++counter(table).read;
    progress();
}

void FixedRun::inserted(int table) {
    ++counter(table).inserted;
    progress();
}

void FixedRun::updated(int table) {
    ++counter(table).updated;
    progress();
}

void FixedRun::progress() {
    if (m_hooks.onProgress) m_hooks.onProgress(m_counters);
}

void FixedRun::skipped(int table, const QString& text) {
    ++counter(table).skipped;
    changed(text); // worth a review
    progress();
}

void FixedRun::line(const QString& text) {
    // Before begin has made the file there is nowhere to write, and the text is dropped.
    if (m_results) m_results->line(text);
}

void FixedRun::changed(const QString& text) {
    m_changes = true;
    line(text);
}

void FixedRun::beginGroup() {
    // The name is the same for every group, and Oracle moves a savepoint whose name is used again.
    // Groups therefore cannot be nested, and each must be committed or rolled back before the next
    // begins.
    runSql(session(), QStringLiteral("savepoint PALVIN_ENOTA"));
}

void FixedRun::commitGroup() {
    session().Commit();
}

void FixedRun::rollbackGroup() {
    undoTo(session(), QStringLiteral("PALVIN_ENOTA"));
}

// A Group write sets no savepoint of its own, so beginGroup must come first and commitGroup after
// the last write. A Statement write inside an open group would commit the group's earlier rows
// along with its own.
bool FixedRun::write(int table, const QString& errorLine, const QString& questionPrefix, DlgKind icon,
                     const std::function<void()>& statements, Unit unit) {
    try {
        if (unit == Unit::Statement) runSql(session(), QStringLiteral("savepoint PALVIN_ZAPIS"));
        statements();
        // The commit stands inside the try, so a commit that the server refuses is undone and
        // counted like a failed statement.
        if (unit == Unit::Statement) session().Commit();
        return true;
    } catch (const Error& e) {
        // Undone before failed() runs, because the question there can wait for an answer while the
        // transaction would still hold its locks.
        undoTo(session(),
               unit == Unit::Statement ? QStringLiteral("PALVIN_ZAPIS") : QStringLiteral("PALVIN_ENOTA"));
        failed(table, errorLine, questionPrefix, icon, e.message());
        return false;
    }
}

void FixedRun::failed(int table, const QString& errorLine, const QString& questionPrefix, DlgKind icon,
                      const QString& reason) {
    ++counter(table).errors;
    progress();
    const QString text = errorLine + QStringLiteral("  ") + oneLine(reason);
    line(text);
    if (m_context.flags.pAutomatika) {
        // Nobody to ask: the reason goes to the log and the run goes on with the next row.
        m_context.log.note(m_texts.kind + QStringLiteral("  ") + text);
        return;
    }
    // With messages switched off the run goes on as if the answer were Yes; the error is already
    // counted and listed.
    if (m_hooks.noMessages && m_hooks.noMessages()) return;
    if (messageDialog(questionPrefix + reason, icon, mbYesNo, 0, mrYes) == mrNo) m_continue = false;
}

void FixedRun::loops(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // An Error carries its message as a QString; other standard exceptions give bytes, read in
        // the local encoding.
        const Error* error = dynamic_cast<const Error*>(&e);
        const QString reason = error ? error->message() : QString::fromLocal8Bit(e.what());
        try {
            // Drops whatever an interrupted group had written, so that no later commit, such as
            // one made by the finish, can take it along.
            session().Rollback();
        } catch (const Error&) {
        }
        m_completed = false;
        line(QStringLiteral("NAPAKA: ") + oneLine(reason));
        m_context.log.note(m_texts.kind + QStringLiteral(": osveževanje je prekinjeno: ") + reason);
        if (!m_context.flags.pAutomatika) showMessage(reason);
    }
    // A run stopped by "No" or by the stop request is incomplete even when no statement failed.
    if (!m_continue || m_context.flags.pKonec) m_completed = false;
}

bool FixedRun::anyErrors() const {
    for (const FixedCounter& c : m_counters)
        if (c.errors > 0) return true;
    return false;
}

// The status starts as "N", and the steps below can only move it away from that. The later steps
// run even when the run record or the results file fails, and each such failure adds one to the
// errors returned.
TransferResult FixedRun::finish() {
    // 1. The notice of failed statements.
    if (anyErrors()) {
        m_context.log.infoMessage(m_texts.errorNotice);
        m_status = QStringLiteral("D");
    }
    // A stopped run, or one on the files of a stopped preparation, leaves rows behind; a check writes
    // nothing ("P" keeps it out of the error-free refreshes that replication starts from).
    int skipped = 0;
    for (const FixedCounter& c : m_counters)
        skipped += c.skipped;
    if (skipped > 0)
        m_context.log.note(QStringLiteral("%1: vrstic, ki niso prenesene: %2 (seznam v %3).")
                               .arg(m_texts.kind)
                               .arg(skipped)
                               .arg(m_resultsPath));
    if (!m_completed || (m_from && !m_from->complete) || skipped > 0) m_status = QStringLiteral("D");
    // Only a check still at "N" becomes "P": a check that skipped one row keeps "D".
    if (m_checkOnly && m_status == u"N") m_status = QStringLiteral("P");
    // 2. The run record.
    int failures = 0;
    try {
        m_context.record.shranivPALVIN(m_texts.kind, m_status, m_from ? m_from->time : QDateTime());
    } catch (const Error& e) {
        ++failures;
        m_context.log.infoMessage(QStringLiteral("Zapisa v ARDA_UTIL.PALVIN ni bilo mogoče narediti: ") +
                                  e.message());
    }
    // 3. The log line.
    std::vector<TableCounts> tables;
    for (const FixedCounter& c : m_counters)
        tables.push_back({c.table, counterText(c.inserted), counterText(c.updated), counterText(c.errors)});
    QStringList lines =
        summaryLines(QDate::currentDate(), m_context.connection.currUser, tables, m_checkOnly);
    // Line i belongs to counter i. The text matches only while the update count is empty, which
    // holds for a table that is never updated.
    for (size_t i = 0; i < m_counters.size(); ++i)
        if (!m_counters[i].hasUpdates)
            lines[qsizetype(i)].replace(QStringLiteral("  UPD:  ERR:"), QStringLiteral("  ERR:"));
    m_context.log.meDyn = lines;
    m_context.log.DajVLog();
    // 4. The results file.
    if (m_results && !m_results->close()) {
        ++failures;
        m_context.log.infoMessage(QStringLiteral("Napaka pri pisanju v: ") + m_resultsPath);
    }
    // 5. The review question, or the closing notice.
    if (!m_context.flags.pAutomatika) {
        if (m_changes) {
            const QString text = (m_checkOnly ? m_texts.endCheck : m_texts.endRefresh) +
                                 QStringLiteral(".       PREGLED?") + crlf;
            if (messageDialog(text, DlgKind::Information, mbYesNo) == mrYes && m_hooks.showResults)
                m_hooks.showResults(m_resultsPath);
        } else {
            showMessage(m_texts.closingNotice);
        }
    }
    // Two failed statements, one skipped row and a run record that could not be written give 4.
    int errors = failures + skipped;
    for (const FixedCounter& c : m_counters)
        errors += c.errors;
    return {m_completed, errors};
}

// Points currSaveDir at the item's folder until the object goes, so it must outlive every use of
// the files. A path without a closing separator gets one: "data/x" becomes "data/x/".
DatasetFolder::DatasetFolder(DezContext& context, const DatasetItem& item)
    : m_context(context), m_saved(context.folders.currSaveDir) {
    if (!item.path.isEmpty()) {
        QString folder = localPath(item.path);
        if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
        context.folders.currSaveDir = folder;
    }
}

DatasetFolder::~DatasetFolder() {
    m_context.folders.currSaveDir = m_saved;
}

bool openDatasetFile(DezContext& context, int table, const QString& name, const QString& searchField) {
    TXBase& t = context.tables.taDBF(table);
    // The table may still be open on another dataset's file, so it is closed before it gets a new
    // name.
    if (t.Active()) t.Close();
    t.setFilename(joinPath(context.folders.currSaveDir, name));
    // A file copied from Windows may differ in letter case; the table finds it all the same.
    if (findFileIgnoringCase(t.Filename()).isEmpty()) {
        context.log.infoMessage(QStringLiteral("Datoteka ") + t.Filename() + QStringLiteral(" ne obstaja"));
        return false;
    }
    if (!context.tables.openDatasetTable(t, name, searchField)) return false;
    return true;
}

// Called again by the destructor after an explicit close, so a table can get Close more than once.
void ClosingTables::close() const {
    for (TXBase* t : m_tables)
        t->Close();
}

} // namespace zu::palvin
