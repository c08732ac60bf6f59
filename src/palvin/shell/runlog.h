#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zu {
class Dialogs;
}

namespace zu::palvin {

class DezFolders;
class InstallationScope;
struct RunFlags;

// The log file of a run: "DEZ_" + the schema that stands for ZULA + ".LOG" in multi-installation mode (one
// log per installation), "ARDA_SYS.LOG" otherwise, in the log folder.
QString logFileName(bool multiInstall, const QString& userAsZula);
QString logFilePath(const QString& logDir, bool multiInstall, const QString& userAsZula);

// Appends the lines to the file (created when missing) in the Windows-1250 code page, each ended by CR LF.
// False when the file cannot be opened or written; the lines not written are lost.
bool appendLogLines(const QString& path, const QStringList& lines);

// The summary a refresh writes: the first table on a line that begins with the date and "  REFRESH:", every
// further table on a line that begins with 21 blanks; the counts are the texts of the counter boxes. The
// lines of a check end with "  SAMO PREVERJANJE": it wrote nothing, whatever its counts say.
struct TableCounts {
    QString table;
    QString inserted;
    QString updated;
    QString errors;
};
QStringList summaryLines(const QDate& date, const QString& user, const std::vector<TableCounts>& tables,
                         bool checkOnly = false);

// The run clock of a refresh (uraStart / uraKonec): whole seconds since the start, across midnight and days.
class RunClock {
public:
    void uraStart(const QDateTime& now = QDateTime::currentDateTime()) { m_start = now; }
    int uraKonec(const QDateTime& now = QDateTime::currentDateTime()) const;
    QDateTime startedAt() const { return m_start; }

private:
    QDateTime m_start = QDateTime::currentDateTime();
};

// The run log: the log file of the folders and the installation served, the lines a transfer leaves in it,
// and the notices that wait for a person only in interactive runs.
class RunLog {
public:
    RunLog(const DezFolders& folders, const InstallationScope& scope, const RunFlags& flags)
        : m_folders(folders), m_scope(scope), m_flags(flags) {}
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // The lines that DajVLog appends to the log file.
    QStringList meDyn;
    QString logFile() const;
    // Appends meDyn to the log file; false (with the message) when it could not.
    bool DajVLog();
    // A notice: a message box in interactive runs, a line in the log (and on stderr) in unattended ones.
    void infoMessage(const QString& niz);
    // A line "DD.MM.YYYY HH:MM:SS  text" in the log file and on stderr.
    void note(const QString& text);

    // Installs, for its lifetime, the dialog seam of unattended runs: every text goes to note, every
    // question takes its safe answer.
    class UnattendedScope {
    public:
        explicit UnattendedScope(RunLog& log);
        ~UnattendedScope();
        UnattendedScope(const UnattendedScope&) = delete;
        UnattendedScope& operator=(const UnattendedScope&) = delete;

    private:
        std::unique_ptr<Dialogs> m_previous;
    };

private:
    const DezFolders& m_folders;
    const InstallationScope& m_scope;
    const RunFlags& m_flags;
};

} // namespace zu::palvin
