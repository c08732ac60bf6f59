#pragma once

#include <QByteArray>
#include <QString>

namespace zu::test {

QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
// A file of the source tree (tests/fixtures/..., resources/...).
QString sourcePath(const QString& relative);
// A program built beside the tests (zdb, zdbf, palvin ...).
QString binaryPath(const QString& name);

} // namespace zu::test
