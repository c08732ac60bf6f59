/*
 * Keeps a preparation's source time and completeness in a small key=value text file beside the DBF
 * file. Writing and reading both get the file name from preparedFromPath, so they meet on the same
 * file even where letter case differs. Reading is tolerant and gives no result instead of an
 * error, while a failed write throws.
 */
#include "palvin/general/preparedfrom.h"

#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zu::palvin {

namespace {

const QString timeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString timeKey = QStringLiteral("CAS_IZVORA");
const QString completeKey = QStringLiteral("POPOLNO");

} // namespace

QString preparedFromPath(const QString& dbfPath) {
    QString dbf = TXBase::StandardDBFName(dbfPath);
    // The name found on disk replaces the given one, because its letter case decides the case of
    // the new extension below.
    if (const QString found = findFileIgnoringCase(dbf); !found.isEmpty()) dbf = found;
    const QFileInfo info(dbf);
    const QString suffix = info.suffix();
    // "t1.dbf" leads to "t1.cas" and "T1.DBF" to "T1.CAS"; a mixed-case or absent extension also
    // gives ".CAS".
    const bool lower = !suffix.isEmpty() && suffix == suffix.toLower();
    const QString name = info.completeBaseName() + (lower ? QStringLiteral(".cas") : QStringLiteral(".CAS"));
    const QString path = info.dir().filePath(name);
    const QString found = findFileIgnoringCase(path);
    return found.isEmpty() ? path : found;
}

void writePreparedFrom(const QString& dbfPath, const PreparedFrom& from) {
    const QString path = preparedFromPath(dbfPath);
    const QString text = timeKey + u'=' + from.time.toString(timeFormat) + QStringLiteral("\r\n") +
                         completeKey + u'=' + (from.complete ? u'D' : u'N') + QStringLiteral("\r\n");
    // QSaveFile replaces the target only at commit, so a failed write leaves an earlier file as it
    // was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toLatin1()) < 0 || !f.commit())
        throw Error(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, f.errorString()));
}

std::optional<PreparedFrom> readPreparedFrom(const QString& dbfPath) {
    QFile f(preparedFromPath(dbfPath));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    PreparedFrom from;
    from.complete = false; // only a file that says so
    // Splitting at the line feed leaves the carriage return on each piece, and trimmed() removes
    // it. Lines without "=" and unknown keys are passed over; of a repeated key the last one
    // counts.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == timeKey)
            from.time = QDateTime::fromString(value, timeFormat);
        else if (key == completeKey)
            from.complete = value.compare(QStringLiteral("D"), Qt::CaseInsensitive) == 0;
    }
    // A time that does not match the format exactly makes the whole file count as absent, whatever
    // its completeness says.
    if (!from.time.isValid()) return std::nullopt;
    return from;
}

} // namespace zu::palvin
