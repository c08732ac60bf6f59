/*
 * Moves Kestor's current values between the settings file and memory, and saves the log-on
 * password beside them. readSettings fills the fields from one section and takes the password from
 * the vault; writeSettings puts the section back in a single rewrite. The password travels
 * separately: sessionPasswordValue makes the scrambled entry, which a caller either hands to
 * writeSettings or has saveSessionPassword write alone.
 */
#include "kestor/core/current.h"

#include "db/session.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "kestor/core/rules.h"

namespace zu::kestor {

const QString TKestorCurrent::kSection = QStringLiteral("ZURODUD");
const QString TKestorCurrent::kPasswordsSaved = QStringLiteral("NIB9");

QStringList TKestorCurrent::readSettings(const IniFile& ini) {
    auto read = [&](const char* key, const QString& defaultValue = {}) {
        return ini.readString(kSection, QLatin1String(key), defaultValue);
    };
    currServer = read("CURR_SERVER");
    currShrani = read("CURR_SHRANI", QStringLiteral("N"));
    currUser = read("CURR_USER");
    // Server, CURR_SHRANI and user must be read before this line: passwordsSaved looks at
    // currShrani, and the vault finds the password by server and user. When passwords are not
    // saved, currPassword keeps what it held.
    if (passwordsSaved()) currPassword = TKript::vzemiGeslo(ini, currServer, currUser);
    currRole = read("CURR_ROLE");
    currBaseUser = read("CURR_BASE_USER");
    currMonInitDir = read("CURR_MON_DIR");
    currMonPix = read("CURR_MON_PIX");
    currMonInitFile = read("CURR_MON_FILE");
    currTraceDisk = read("CURR_TRACE_DISK");
    currTraceDir = read("CURR_TRACE_DIR");
    // The defaults in this function repeat the initial values of the same fields in
    // TKestorCurrent; change both together.
    currTkprofDir = read("CURR_TKPROF_TMP", QStringLiteral("c:\\temp\\tkprof.prf"));
    currTkprofRecord = read("CURR_TKPROF_RECORD", QStringLiteral("c:\\temp\\tk_rec.prf"));
    currTkprofSort = read("CURR_TKPROF_SORT");
    currTkprofEXE = read("CURR_TKPROF_EXE", QStringLiteral("tkprof80"));
    currDir = read("CURR_DIR");
    currStat = read("CURR_STAT");

    QStringList problems;
    QString problem;
    // This value later becomes part of an SQL text, so a value that is no column list is replaced
    // by "SID" here, and the message goes back to the caller.
    currSessionOrder = usableSessionOrder(read("CURR_SESSION_ORDER", QStringLiteral("SID")), &problem);
    if (!problem.isEmpty()) problems << problem;
    return problems;
}

void TKestorCurrent::writeSettings(IniFile& ini, const QList<IniValue>& alsoWrite) const {
    const std::pair<const char*, QString> values[] = {
        {"CURR_USER", currUser},
        {"CURR_SHRANI", currShrani},
        {"CURR_PASSWORD", QStringLiteral("xxxxx")},
        {"CURR_BASE_USER", currBaseUser},
        {"CURR_ROLE", currRole},
        {"CURR_SERVER", currServer},
        {"CURR_MON_DIR", currMonInitDir},
        {"CURR_MON_FILE", currMonInitFile},
        {"CURR_MON_PIX", currMonPix},
        {"CURR_TRACE_DISK", currTraceDisk},
        {"CURR_TRACE_DIR", currTraceDir},
        {"CURR_TKPROF_TMP", currTkprofDir},
        {"CURR_TKPROF_RECORD", currTkprofRecord},
        {"CURR_TKPROF_SORT", currTkprofSort},
        {"CURR_TKPROF_EXE", currTkprofEXE},
        {"CURR_SESSION_ORDER", currSessionOrder},
        {"CURR_STAT", currStat},
    };
    QList<IniValue> all;
    for (const auto& [key, value] : values)
        all.append({kSection, QLatin1String(key), value});
    // One call for both lists, so the settings and the password entry reach the file together.
    ini.writeValues(all + alsoWrite);
}

std::optional<IniValue> sessionPasswordValue(const db::TOracleSession& session) {
    if (!session.Connected()) return std::nullopt;
    // Uses the names the session logged on with, because currServer and currUser may have been
    // changed since.
    return TKript::vnosGesla(session.LogonDatabase, session.LogonUsername, session.LogonUsername,
                             session.LogonPassword);
}

bool saveSessionPassword(IniFile& ini, const db::TOracleSession& session) {
    const auto entry = sessionPasswordValue(session);
    if (!entry) return false;
    ini.writeValues({*entry});
    return true;
}

} // namespace zu::kestor
