#include "ground/paths.h"
#include "palvin/dbf/dbffile.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbase_p.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace zu {

using namespace xbase_detail;

// ---- replacing a table ---------------------------------------------------------------------------

namespace {

// A name in the folder that no file has: "~ZU" and eight hex digits, with the extension. No '.' before
// the extension, so that the memo file named after it is its own.
QString passingName(const QString& folder, const QString& extension) {
    for (;;) {
        const QString name = QDir(folder).filePath(
            QStringLiteral("~ZU%1.").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
            extension);
        if (!QFileInfo::exists(name) && !QFileInfo::exists(memoPathFor(name))) return name;
    }
}

// Passing files of a run that was killed stay behind. One is abandoned when nobody holds it for writing
// (a run that fills it always does) and it has not changed for a while (it may have been made a moment ago
// by a run that is about to lock it).
void removeAbandonedPassingFiles(const QString& folder) {
    static const QRegularExpression passing(QStringLiteral("^~ZU[0-9a-f]{8}\\.DBF$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("~ZU*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (!passing.match(file.fileName()).hasMatch() || file.lastModified().toUTC() > settled) continue;
        DbfFile probe;
        if (!probe.open(file.filePath(), DbfFile::Mode::ReadWrite)) continue;
        probe.close();
        const QString memo = findFileIgnoringCase(memoPathFor(file.filePath()));
        QFile::remove(file.filePath());
        if (!memo.isEmpty()) QFile::remove(memo);
    }
}

} // namespace

TXBaseReplacement::TXBaseReplacement(const QString& tableName) {
    const QString wanted = localSeparators(TXBase::StandardDBFName(tableName));
    m_target = findFileIgnoringCase(wanted);
    if (m_target.isEmpty()) m_target = wanted;
    const QString folder = QFileInfo(m_target).path();
    removeAbandonedPassingFiles(folder);
    m_passing = passingName(folder, QStringLiteral("DBF"));
}

TXBaseReplacement::~TXBaseReplacement() {
    if (m_committed) return;
    QFile::remove(m_passing);
    QFile::remove(memoPathFor(m_passing));
}

void TXBaseReplacement::Commit() {
    const auto fail = [this](const QString& reason) {
        const int code = TXBase::errReplace;
        const QString detail =
            TXBase::errorMessage(code) + QStringLiteral("(") + reason + QStringLiteral(")");
        throw EXBaseException(code,
                              QStringLiteral("ERROR:%1 *\n%2\n on File %3").arg(code).arg(detail, m_target),
                              detail, m_target);
    };
    QString error;
    const QString newMemo = memoPathFor(m_passing);
    const bool memo = QFileInfo::exists(newMemo);
    QString targetMemo = findFileIgnoringCase(memoPathFor(m_target));
    if (targetMemo.isEmpty()) targetMemo = memoPathFor(m_target);
    // The old memo file steps aside under a passing name, so that it can come back if the table cannot
    // follow its new memo file.
    QString oldMemo;
    if (memo && QFileInfo::exists(targetMemo)) {
        oldMemo = passingName(QFileInfo(m_target).path(), QStringLiteral("DBT"));
        if (!DbfFile::replace(targetMemo, oldMemo, error)) fail(error);
    }
    const auto restoreMemo = [&] {
        QString ignored;
        if (!oldMemo.isEmpty()) DbfFile::replace(oldMemo, targetMemo, ignored);
    };
    if (memo && !DbfFile::replace(newMemo, targetMemo, error)) {
        restoreMemo();
        fail(error);
    }
    if (!DbfFile::replace(m_passing, m_target, error)) {
        QString ignored;
        if (memo) DbfFile::replace(targetMemo, newMemo, ignored);
        restoreMemo();
        fail(error);
    }
    m_committed = true;
    if (!oldMemo.isEmpty()) QFile::remove(oldMemo);
}

} // namespace zu
