#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace zu::test {

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString sourcePath(const QString& relative) {
    return QDir(qEnvironmentVariable("ZU_SOURCE_DIR", QStringLiteral(ZU_SOURCE_DIR_DEFAULT)))
        .filePath(relative);
}

QString binaryPath(const QString& name) {
    return QDir(qEnvironmentVariable("ZU_BIN_DIR", QStringLiteral(ZU_BIN_DIR_DEFAULT))).filePath(name);
}

} // namespace zu::test
