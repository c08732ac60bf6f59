#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace zu::palvin {

// The log file of a run: "DEZ_" + the schema that stands for ZULA + ".LOG" in multi-installation mode (one
// log per installation), "ARDA_SYS.LOG" otherwise, in the log folder.
QString logFileName(bool multiInstall, const QString& userAsZula);
QString logFilePath(const QString& logDir, bool multiInstall, const QString& userAsZula);

// Appends the lines to the file (created when missing) in the Windows-1250 code page, each ended by CR LF.
// False when the file cannot be opened or written; the lines not written are lost.
bool appendLogLines(const QString& path, const QStringList& lines);

// The summary a refresh writes: the first table on a line that begins with the date and "  REFRESH:", every
// further table on a line that begins with 21 blanks; the counts are the texts of the counter boxes.
struct TableCounts {
    QString table;
    QString inserted;
    QString updated;
    QString errors;
};
QStringList summaryLines(const QDate& date, const QString& user, const std::vector<TableCounts>& tables);

// The run clock of a refresh (uraStart / uraKonec): whole seconds since the start, across midnight and days.
class RunClock {
public:
    void uraStart(const QDateTime& now = QDateTime::currentDateTime()) { m_start = now; }
    int uraKonec(const QDateTime& now = QDateTime::currentDateTime()) const;
    QDateTime startedAt() const { return m_start; }

private:
    QDateTime m_start = QDateTime::currentDateTime();
};

} // namespace zu::palvin
