// Where the programs find their embedded instances, and that the access layer looks for them only in the
// folder it was given.
#include "db/core/error.h"
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/session.h"
#include "ground/inifile.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::db;

namespace {

// ZURODUD_INSTANCES set (or unset) while the object lives.
class ScopedInstancesVariable {
public:
    // qgetenv alone gives an empty array both for a variable set to nothing and for one that is
    // not set, so m_had keeps the difference for the destructor.
    explicit ScopedInstancesVariable(const char* value) : m_had(qEnvironmentVariableIsSet(kName)) {
        m_previous = qgetenv(kName);
        if (value)
            qputenv(kName, value);
        else
            qunsetenv(kName);
    }
    ~ScopedInstancesVariable() {
        if (m_had)
            qputenv(kName, m_previous);
        else
            qunsetenv(kName);
    }
    // A copy would put the old value back a second time, perhaps after a later object had changed
    // the variable.
    ScopedInstancesVariable(const ScopedInstancesVariable&) = delete;
    ScopedInstancesVariable& operator=(const ScopedInstancesVariable&) = delete;

private:
    static constexpr const char* kName = "ZURODUD_INSTANCES";
    bool m_had;
    QByteArray m_previous;
};

// Logs on as ZULA and turns an EOracleError into its message; an empty result means the logon
// succeeded. Other exceptions pass through to the test.
QString logOnError(const QString& service) {
    TOracleSession s;
    s.LogonUsername = QStringLiteral("ZULA");
    s.LogonPassword = QStringLiteral("test");
    s.LogonDatabase = service;
    try {
        s.LogOn();
    } catch (const EOracleError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(InstancesFolder, TheEnvironmentThenTheSettingsFileThenBesideTheProgram) {
    zu::test::ScopedSettingsFile settings;
    const QDir settingsDir = QFileInfo(settings.path()).absoluteDir();
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("instances"));
    QTemporaryDir elsewhere;
    // Both byte arrays are named locals because the cases keep only the pointers from constData(),
    // which must stay valid until the loop has ended.
    const QByteArray absolute = QFile::encodeName(elsewhere.path());
    // The "/./" and the closing slash must be gone from the result: "/a/./b/" becomes "/a/b".
    // Nothing creates that folder, so it need not exist to be returned.
    const QByteArray variable = QFile::encodeName(elsewhere.path() + QStringLiteral("/a/./b/"));
    struct Case {
        const char* variable; // nullptr: not set
        const char* setting;  // nullptr: no settings file
        QString expected;
    };
    // An empty or blank setting counts as none. A relative one is trimmed, its backslashes become
    // slashes, and it starts from the settings file's folder: with the file in /t/s, "
    // ..\shared\inst " gives /t/shared/inst. The last two cases show the variable winning with and
    // without a settings file.
    const Case cases[] = {
        {nullptr, nullptr, beside},
        {nullptr, "", beside},
        {nullptr, "   ", beside},
        {nullptr, "inst", settingsDir.filePath(QStringLiteral("inst"))},
        {nullptr, " ..\\shared\\inst ",
         QDir::cleanPath(settingsDir.filePath(QStringLiteral("../shared/inst")))},
        {nullptr, absolute.constData(), elsewhere.path()},
        {variable.constData(), "inst", elsewhere.path() + QStringLiteral("/a/b")},
        {variable.constData(), nullptr, elsewhere.path() + QStringLiteral("/a/b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(no variable)") + " / " +
                     (c.setting ? c.setting : "(no settings file)"));
        // The file written by the case before must go first, or a case without a settings file
        // would still find the old setting.
        QFile::remove(settings.path());
        if (c.setting)
            zu::IniFile(settings.path())
                .writeString(QStringLiteral("EMBEDDED"), QStringLiteral("INSTANCES"),
                             QString::fromUtf8(c.setting));
        ScopedInstancesVariable env(c.variable);
        EXPECT_EQ(configuredInstancesFolder(), c.expected);
    }
}

TEST(InstancesFolder, TheAccessLayerLooksOnlyInTheFolderItIsGiven) {
    QTemporaryDir named, given;
    embedded::createInstance(named.path(), QStringLiteral("ALPHA"), QStringLiteral("test"));
    embedded::createInstance(given.path(), QStringLiteral("BETA"), QStringLiteral("test"));
    // The variable names the folder with ALPHA while the access layer is given the one with BETA,
    // so finding ALPHA would show that the layer had read the variable itself.
    ScopedInstancesVariable env(QFile::encodeName(named.path()).constData());
    const QString unresolved =
        QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified");

    // The slash is added so that the next check can show it is dropped from the stored folder.
    setInstancesFolder(given.path() + QStringLiteral("/"));
    EXPECT_EQ(instancesFolder(), given.path());
    EXPECT_EQ(TOracleSession::NetServiceNames(), QStringList{QStringLiteral("BETA")});
    EXPECT_EQ(logOnError(QStringLiteral("BETA")), QString());
    EXPECT_EQ(logOnError(QStringLiteral("ALPHA")), unresolved) << "the variable is the program's to read";

    // An empty folder means no instances at all: neither the folder given before nor the one in
    // the variable is used instead.
    setInstancesFolder({});
    EXPECT_EQ(TOracleSession::NetServiceNames(), QStringList());
    EXPECT_EQ(logOnError(QStringLiteral("BETA")), unresolved);
    EXPECT_EQ(logOnError(QStringLiteral("ALPHA")), unresolved);
}
