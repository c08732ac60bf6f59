#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbase_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

} // namespace

TXBaseReplacement::TXBaseReplacement(const QString& tableName) {
    const QString wanted = localSeparators(TXBase::StandardDBFName(tableName));
    m_target = findFileIgnoringCase(wanted);
    if (m_target.isEmpty()) m_target = wanted;
    m_passing = passingName(QFileInfo(m_target).path(), QStringLiteral("DBF"));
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
