#include "palvin/shell/runlog.h"

#include "palvin/shell/paths.h"
#include "shared/codepage.h"

#include <QFile>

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
    static const CodePage codePage;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += codePage.encode(line) + "\r\n";
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QStringList summaryLines(const QDate& date, const QString& user, const std::vector<TableCounts>& tables) {
    QStringList lines;
    for (const TableCounts& t : tables) {
        const QString head = lines.isEmpty() ? date.toString(QStringLiteral("dd.MM.yyyy")) +
                                                   QStringLiteral("  REFRESH:") + u' '
                                             : QString(21, u' ');
        lines << head + user + QStringLiteral("  ") + t.table + QStringLiteral("  INS:") + t.inserted +
                     QStringLiteral("  UPD:") + t.updated + QStringLiteral("  ERR:") + t.errors;
    }
    return lines;
}

int RunClock::uraKonec(const QDateTime& now) const {
    return int(m_start.msecsTo(now) / 1000);
}

} // namespace zu::palvin
