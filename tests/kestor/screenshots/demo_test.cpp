// ./scripts/demo kestor as a person runs it without a display: a live instance with its load, a screenshot
// of every Kestor window, the log-on only in the demo's settings file and vault, and the load stopped at
// the end, also after Ctrl-C.
#include "ground/inifile.h"
#include "ground/kript.h"
#include "screenshots.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The processes of the machine whose command lines contain a text: process id and command line.
QList<std::pair<qint64, QString>> processesWith(const QByteArray& text) {
    QList<std::pair<qint64, QString>> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray line = f.readAll();
        line.replace('\0', ' ');
        if (line.toLower().contains(text.toLower()))
            found.append({pid.toLongLong(), QString::fromLocal8Bit(line)});
    }
    return found;
}

QStringList commandLines(const QList<std::pair<qint64, QString>>& processes) {
    QStringList lines;
    for (const auto& p : processes)
        lines << p.second;
    return lines;
}

class KestorDemo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (int i = 0; i < 10; ++i)
            password += QChar(u'A' + QRandomGenerator::global()->bounded(26));
        password.prepend(u'P');
    }

    // Starts the demo without a display; `watch` runs every 50 ms while it runs.
    void run(const std::function<void(QProcess&)>& watch, bool ownProcessGroup = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZU_DEMO_NO_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("ZU_DEMO_DIR"), dir.path());
        env.insert(QStringLiteral("ZU_BIN_DIR"),
                   QFileInfo(zu::test::binaryPath(QStringLiteral("zdb"))).path());
        env.insert(QStringLiteral("ZDB_PASSWORD"), password);
        demo.setProcessEnvironment(env);
        // As a terminal starts it: Ctrl-C reaches the whole group.
        if (ownProcessGroup) demo.setChildProcessModifier([] { ::setpgid(0, 0); });
        demo.start(zu::test::sourcePath(QStringLiteral("scripts/demo")), {QStringLiteral("kestor")});
        ASSERT_TRUE(demo.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!demo.waitForFinished(50) && t.elapsed() < 200000) {
            watchedLines << commandLines(processesWith(password.toUtf8()));
            if (watch) watch(demo);
        }
        if (demo.state() != QProcess::NotRunning) {
            ADD_FAILURE() << "the demo did not end";
            demo.kill();
            demo.waitForFinished();
        }
        out = QString::fromUtf8(demo.readAllStandardOutput());
        err = QString::fromUtf8(demo.readAllStandardError());
    }

    // The load on the demo's instance, found by its instances folder on its command line.
    QList<std::pair<qint64, QString>> loads() const {
        QList<std::pair<qint64, QString>> found;
        for (const auto& p : processesWith(QByteArrayLiteral("load KDEMO")))
            if (p.second.contains(dir.path())) found << p;
        return found;
    }
    // A load the demo left would run on for a day.
    void TearDown() override {
        for (const auto& p : loads())
            ::kill(static_cast<pid_t>(p.first), SIGTERM);
    }

    QTemporaryDir dir;
    QString password;
    QProcess demo;
    QString out, err;
    QStringList watchedLines;
};

TEST_F(KestorDemo, WithoutADisplayWritesAScreenshotOfEveryWindowAndKeepsThePasswordOutOfSight) {
    bool loadSeen = false;
    run([&](QProcess&) { loadSeen = loadSeen || !loads().isEmpty(); });
    ASSERT_EQ(demo.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(demo.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(loadSeen);
    EXPECT_TRUE(loads().isEmpty()) << commandLines(loads()).join(u'\n').toStdString();

    // Every registered window, each grabbed once its grid showed rows, as the demo says.
    const QString shots = QDir(dir.path()).filePath(QStringLiteral("screenshots"));
    EXPECT_TRUE(out.contains(QStringLiteral("The screenshots are in %1").arg(shots))) << out.toStdString();
    zu::test::Screenshots registered;
    zu::test::addKestorWindows(registered);
    ASSERT_FALSE(registered.names().isEmpty());
    for (const QString& name : registered.names()) {
        const QString file = QDir(shots).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(out.contains(file + QStringLiteral("  ("))) << name.toStdString();
        const QImage image(file);
        EXPECT_GE(image.width(), 600) << name.toStdString();
        EXPECT_GE(image.height(), 400) << name.toStdString();
    }

    // The log-on is in the settings file and its vault; the password on no command line, in no file.
    const QString settings = QDir(dir.path()).filePath(QStringLiteral("kestor/ZURODUD.INI"));
    const zu::IniFile ini(settings);
    EXPECT_EQ(ini.readString(QStringLiteral("ZURODUD"), QStringLiteral("CURR_USER")),
              QStringLiteral("SYSTEM"));
    EXPECT_EQ(ini.readString(QStringLiteral("ZURODUD"), QStringLiteral("CURR_SERVER")),
              QStringLiteral("KDEMO"));
    EXPECT_EQ(zu::TKript::vzemiGeslo(ini, QStringLiteral("KDEMO"), QStringLiteral("SYSTEM")),
              password.toUpper());
    EXPECT_TRUE(watchedLines.isEmpty()) << watchedLines.join(u'\n').toStdString();
    EXPECT_FALSE(out.contains(password, Qt::CaseInsensitive));
    EXPECT_FALSE(err.contains(password, Qt::CaseInsensitive));
    const QList<QByteArray> forms{
        password.toUtf8(), password.toUpper().toUtf8(),
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)};
    int files = 0;
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString file = it.next();
        ++files;
        const QByteArray bytes = zu::test::readFileBytes(file).toUpper();
        for (const QByteArray& form : forms)
            EXPECT_FALSE(bytes.contains(form.toUpper())) << file.toStdString();
        // Settings, instance, trace folder and screenshots: the owner's only.
        EXPECT_EQ(QFile::permissions(file) &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions())
            << file.toStdString();
    }
    EXPECT_GT(files, int(registered.names().size()));
    EXPECT_EQ(QFile::permissions(settings),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(KestorDemo, CtrlCStopsTheLoad) {
    bool interrupted = false;
    run(
        [&](QProcess& p) {
            if (interrupted || loads().isEmpty()) return;
            ::kill(-static_cast<pid_t>(p.processId()), SIGINT);
            interrupted = true;
        },
        true);
    ASSERT_TRUE(interrupted) << out.toStdString() << err.toStdString();
    EXPECT_NE(demo.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("zdb load stopped"))) << out.toStdString();
    EXPECT_TRUE(loads().isEmpty()) << commandLines(loads()).join(u'\n').toStdString();
}

} // namespace
