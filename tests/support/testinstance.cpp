/*
 * Builds a numbered embedded instance in a shared temporary folder, runs each given script in a
 * SYS session of its own, and deletes the instance's files at the end. The constructor and run()
 * both go through logOn(), which reads m_name and m_password, so these must be set first.
 */
#include "support/testinstance.h"

#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/runscript.h"
#include "ground/error.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

namespace zu::test {

namespace {

QTemporaryDir& instancesDir() {
    static QTemporaryDir dir;
    // This initialiser runs once, on the first call, so the variable and the access layer's folder
    // are set before the first instance is created there.
    static const bool set = [] {
        qputenv("ZURODUD_INSTANCES", QDir::toNativeSeparators(dir.path()).toLocal8Bit());
        db::setInstancesFolder(dir.path());
        return true;
    }();
    Q_UNUSED(set);
    return dir;
}

QString scriptPath(const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : sourcePath(path);
}

} // namespace

QString TestInstance::folder() {
    return instancesDir().path();
}

QStringList TestInstance::standardScripts() {
    return {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql")};
}

TestInstance::TestInstance(const QStringList& scripts, const QString& password) : m_password(password) {
    static std::atomic<int> counter{0};
    // The increment comes first, giving TEST1, TEST2 and so on; the atomic counter keeps names
    // distinct in the shared folder even across threads.
    m_name = QStringLiteral("TEST%1").arg(++counter);
    db::embedded::createInstance(folder(), m_name, password);
    for (const QString& script : scripts) {
        QFile f(scriptPath(script));
        if (!f.open(QIODevice::ReadOnly)) throw zu::Error(QStringLiteral("cannot read %1").arg(f.fileName()));
        auto sys = logOn(QStringLiteral("SYS"));
        db::runScript(*sys, QString::fromUtf8(f.readAll()), script);
    }
}

TestInstance::~TestInstance() {
    const QString file = db::embedded::instanceFile(folder(), m_name);
    for (const char* beside : {".sessions", ".jobs"}) {
        QString other = file;
        other.replace(QLatin1String(".zdb"), QLatin1String(beside));
        QFile::remove(other);
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    // The data files the instance named after itself (those of resources/zula.sql's tablespaces).
    const QFileInfo instance(file);
    // For a file TEST1.zdb the pattern is TEST1_*.dbf*; the underscore keeps the data files of
    // TEST10 out of the match.
    for (const QFileInfo& f : instance.absoluteDir().entryInfoList(
             {instance.completeBaseName() + QStringLiteral("_*.dbf*")}, QDir::Files))
        QFile::remove(f.absoluteFilePath());
}

std::unique_ptr<db::TOracleSession> TestInstance::logOn(const QString& user, const QString& password) const {
    auto s = std::make_unique<db::TOracleSession>();
    s->LogonUsername = user;
    // An empty password selects the instance's own, so a log-on with a truly empty one cannot be
    // requested here.
    s->LogonPassword = password.isEmpty() ? m_password : password;
    s->LogonDatabase = m_name;
    s->ConnectAs = user.compare(QLatin1String("SYS"), Qt::CaseInsensitive) == 0 ? db::caSYSDBA : db::caNormal;
    s->LogOn();
    return s;
}

void TestInstance::run(const QString& scriptText) const {
    auto sys = logOn(QStringLiteral("SYS"));
    db::runScript(*sys, scriptText, QStringLiteral("test script"));
}

} // namespace zu::test
