/*
 * Names the run's log file, appends lines to it and decides whether a notice goes to a person or
 * into the log. The free functions build the path, encode and write; RunLog feeds them the folder
 * and installation it reads through references on each call, so a change of either takes effect
 * with the next line. While an UnattendedScope lives, the texts of dialogs end up in note as well.
 */
#include "palvin/shell/runlog.h"

#include "ground/codepage.h"
#include "ground/dialogs.h"
#include "ground/paths.h"
#include "palvin/shell/dezfolders.h"
#include "palvin/shell/installationscope.h"
#include "palvin/shell/runflags.h"

#include <QFile>
#include <cstdio>

namespace zu::palvin {

QString logFileName(bool multiInstall, const QString& userAsZula) {
    return multiInstall ? QStringLiteral("DEZ_") + userAsZula + QStringLiteral(".LOG")
                        : QStringLiteral("ARDA_SYS.LOG");
}

QString logFilePath(const QString& logDir, bool multiInstall, const QString& userAsZula) {
    return joinPath(logDir, logFileName(multiInstall, userAsZula));
}

bool appendLogLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Built at the first call and kept for later ones.
    static const CodePage codePage;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += codePage.encode(line) + "\r\n";
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The error state is read after close, so a failure of the close itself also gives false.
    return written && file.error() == QFileDevice::NoError;
}

QStringList summaryLines(const QDate& date, const QString& user, const std::vector<TableCounts>& tables,
                         bool checkOnly) {
    QStringList lines;
    for (const TableCounts& t : tables) {
        // The date (10 characters), "  REFRESH:" (10) and one blank make 21, so the 21 blanks of
        // later lines align the users.
        const QString head = lines.isEmpty() ? date.toString(QStringLiteral("dd.MM.yyyy")) +
                                                   QStringLiteral("  REFRESH:") + u' '
                                             : QString(21, u' ');
        lines << head + user + QStringLiteral("  ") + t.table + QStringLiteral("  INS:") + t.inserted +
                     QStringLiteral("  UPD:") + t.updated + QStringLiteral("  ERR:") + t.errors +
                     (checkOnly ? QStringLiteral("  SAMO PREVERJANJE") : QString());
    }
    return lines;
}

int RunClock::uraKonec(const QDateTime& now) const {
    // Part seconds are cut: 59,999 ms give 59.
    return int(m_start.msecsTo(now) / 1000);
}

QString RunLog::logFile() const {
    return logFilePath(m_folders.currDirLog, m_scope.currMoreInstall, m_scope.currUserAsZula);
}

// meDyn is not emptied here; a second call appends the same lines again.
bool RunLog::DajVLog() {
    const QString file = logFile();
    if (appendLogLines(file, meDyn)) return true;
    showMessage(QStringLiteral("Napaka pri pisanju v: ") + file);
    return false;
}

void RunLog::infoMessage(const QString& niz) {
    if (m_flags.pAutomatika)
        note(niz);
    else
        showMessage(niz);
}

void RunLog::note(const QString& text) {
    QString line = text;
    // CR LF is replaced first, so that it leaves one blank and not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral("  ") + line;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // A failure goes to stderr and not to showMessage, which under UnattendedScope would call note
    // again without end.
    if (!appendLogLines(logFile(), {line}))
        std::fprintf(stderr, "%s\n",
                     (QStringLiteral("Napaka pri pisanju v: ") + logFile()).toLocal8Bit().constData());
}

// The lambda keeps a reference to log, so log must outlive the scope.
RunLog::UnattendedScope::UnattendedScope(RunLog& log)
    : m_previous(installDialogs(
          std::make_unique<UnattendedDialogs>([&log](const QString& text) { log.note(text); }))) {}

RunLog::UnattendedScope::~UnattendedScope() {
    installDialogs(std::move(m_previous));
}

} // namespace zu::palvin
