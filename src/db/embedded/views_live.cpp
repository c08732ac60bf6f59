#include "db/embedded/views.h"

#include <QSysInfo>

// The live views: their rows are made from the session registry that every process of the instance shares,
// each time a statement reads them. A row names its columns; those it leaves out are NULL.
namespace zu::db::embedded {

namespace {

SystemView live(const char* name, int since, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, since, std::move(columns), nullptr, rows};
}

QByteArray address(quint32 tag, int index) {
    // RAW addresses as the dictionary shows them: 8 bytes, different per session and kind.
    QByteArray a(8, '\0');
    for (int i = 0; i < 4; ++i)
        a[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        a[4 + i] = static_cast<char>((index >> (24 - 8 * i)) & 0xff);
    return a;
}

QString hexAddress(quint32 tag, int index) {
    return QString::fromLatin1(address(tag, index).toHex().toUpper());
}

struct Background {
    int sid;
    const char* name;
};
const Background kBackground[] = {{1, "PMON"}, {2, "DBW0"}, {3, "LGWR"},
                                  {4, "CKPT"}, {5, "SMON"}, {6, "RECO"}};

QString backgroundProgram(const Background& b) {
    return QStringLiteral("oracle@%1 (%2)").arg(QSysInfo::machineHostName(), QLatin1String(b.name));
}

void sessionRows(const LiveState& state, LiveRows& out) {
    // The background processes started an hour ago, as far as anyone can tell.
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(state.nowMs - 3600 * 1000);
    const Value noAddress = Value::fromRaw(QByteArray(8, '\0'));
    for (const Background& b : kBackground)
        out.add({
            {"SADDR", Value::fromRaw(address(0x5e55, b.sid))},
            {"SID", b.sid},
            {"SERIAL#", 1},
            {"AUDSID", 0},
            {"PADDR", Value::fromRaw(address(0x9c0c, b.sid))},
            {"USER#", 0},
            {"COMMAND", 0},
            {"OWNERID", 0},
            {"STATUS", "ACTIVE"},
            {"SERVER", "DEDICATED"},
            {"SCHEMA#", 0},
            {"SCHEMANAME", "SYS"},
            {"OSUSER", "oracle"},
            {"PROCESS", QString::number(1000 + b.sid)},
            {"MACHINE", QSysInfo::machineHostName()},
            {"TERMINAL", "UNKNOWN"},
            {"PROGRAM", backgroundProgram(b)},
            {"TYPE", "BACKGROUND"},
            {"SQL_ADDRESS", noAddress},
            {"SQL_HASH_VALUE", 0},
            {"PREV_SQL_ADDR", noAddress},
            {"PREV_HASH_VALUE", 0},
            {"MODULE_HASH", 0},
            {"ACTION_HASH", 0},
            {"FIXED_TABLE_SEQUENCE", 0},
            {"LOGON_TIME", started},
            {"LAST_CALL_ET", (state.nowMs - started.toMSecsSinceEpoch()) / 1000},
        });
    for (const SessionRegistry::Session& s : state.sessions) {
        // The reading session is busy with this very statement.
        const bool self = s.sid == state.selfSid;
        const QString status = s.killed             ? QStringLiteral("KILLED")
                               : (s.active || self) ? QStringLiteral("ACTIVE")
                                                    : QStringLiteral("INACTIVE");
        out.add({
            {"SADDR", Value::fromRaw(address(0x5e55, s.sid))},
            {"SID", s.sid},
            {"SERIAL#", s.serial},
            {"AUDSID", s.sid * 1000 + s.serial},
            {"PADDR", Value::fromRaw(address(0x9c0c, s.sid))},
            {"USER#", s.userId},
            {"USERNAME", s.username},
            {"COMMAND", self ? 3 : s.command},
            {"TADDR", s.transactionStartMs ? Value(hexAddress(0x7a, s.sid)) : Value()},
            {"LOCKWAIT", s.waiting ? Value(hexAddress(0x10c, s.sid)) : Value()},
            {"STATUS", status},
            {"SERVER", "DEDICATED"},
            {"SCHEMA#", s.userId},
            {"SCHEMANAME", s.schema},
            {"OSUSER", s.osuser},
            {"PROCESS", QString::number(s.pid)},
            {"MACHINE", s.machine},
            {"TERMINAL", s.terminal},
            {"PROGRAM", s.program},
            {"TYPE", "USER"},
            {"SQL_ADDRESS",
             s.sqlHash ? Value::fromRaw(address(0x5a1, static_cast<int>(s.sqlHash))) : noAddress},
            {"SQL_HASH_VALUE", static_cast<qint64>(s.sqlHash)},
            {"PREV_SQL_ADDR",
             s.prevHash ? Value::fromRaw(address(0x5a1, static_cast<int>(s.prevHash))) : noAddress},
            {"PREV_HASH_VALUE", static_cast<qint64>(s.prevHash)},
            {"MODULE", s.module},
            {"MODULE_HASH", static_cast<qint64>(SessionRegistry::hashOf(s.module))},
            {"ACTION_HASH", 0},
            {"FIXED_TABLE_SEQUENCE", 0},
            {"LOGON_TIME", s.logonTime},
            {"LAST_CALL_ET", s.active || self ? 0 : (state.nowMs - s.lastCallMs) / 1000},
        });
    }
}

void processRows(const LiveState& state, LiveRows& out) {
    for (const Background& b : kBackground)
        out.add({
            {"ADDR", Value::fromRaw(address(0x9c0c, b.sid))},
            {"PID", b.sid},
            {"SPID", QString::number(1000 + b.sid)},
            {"USERNAME", "oracle"},
            {"SERIAL#", 1},
            {"TERMINAL", "UNKNOWN"},
            {"PROGRAM", backgroundProgram(b)},
            {"BACKGROUND", "1"},
        });
    for (const SessionRegistry::Session& s : state.sessions)
        out.add({
            {"ADDR", Value::fromRaw(address(0x9c0c, s.sid))},
            {"PID", s.sid},
            {"SPID", QString::number(s.pid)},
            {"USERNAME", s.osuser.left(15)},
            {"SERIAL#", s.serial},
            {"TERMINAL", s.terminal},
            {"PROGRAM", s.program},
        });
}

} // namespace

std::vector<SystemView> liveViews() {
    return {
        live("V$SESSION", 2,
             {
                 {"SADDR", "RAW(8)", nullptr},
                 {"SID", "NUMBER", nullptr},
                 {"SERIAL#", "NUMBER", nullptr},
                 {"AUDSID", "NUMBER", nullptr},
                 {"PADDR", "RAW(8)", nullptr},
                 {"USER#", "NUMBER", nullptr},
                 {"USERNAME", "VARCHAR2(30)", nullptr},
                 {"COMMAND", "NUMBER", nullptr},
                 {"OWNERID", "NUMBER", nullptr},
                 {"TADDR", "VARCHAR2(16)", nullptr},
                 {"LOCKWAIT", "VARCHAR2(16)", nullptr},
                 {"STATUS", "VARCHAR2(8)", nullptr},
                 {"SERVER", "VARCHAR2(9)", nullptr},
                 {"SCHEMA#", "NUMBER", nullptr},
                 {"SCHEMANAME", "VARCHAR2(30)", nullptr},
                 {"OSUSER", "VARCHAR2(30)", nullptr},
                 {"PROCESS", "VARCHAR2(12)", nullptr},
                 {"MACHINE", "VARCHAR2(64)", nullptr},
                 {"TERMINAL", "VARCHAR2(30)", nullptr},
                 {"PROGRAM", "VARCHAR2(48)", nullptr},
                 {"TYPE", "VARCHAR2(10)", nullptr},
                 {"SQL_ADDRESS", "RAW(8)", nullptr},
                 {"SQL_HASH_VALUE", "NUMBER", nullptr},
                 {"PREV_SQL_ADDR", "RAW(8)", nullptr},
                 {"PREV_HASH_VALUE", "NUMBER", nullptr},
                 {"MODULE", "VARCHAR2(48)", nullptr},
                 {"MODULE_HASH", "NUMBER", nullptr},
                 {"ACTION", "VARCHAR2(32)", nullptr},
                 {"ACTION_HASH", "NUMBER", nullptr},
                 {"CLIENT_INFO", "VARCHAR2(64)", nullptr},
                 {"FIXED_TABLE_SEQUENCE", "NUMBER", nullptr},
                 {"ROW_WAIT_OBJ#", "NUMBER", nullptr},
                 {"ROW_WAIT_FILE#", "NUMBER", nullptr},
                 {"ROW_WAIT_BLOCK#", "NUMBER", nullptr},
                 {"ROW_WAIT_ROW#", "NUMBER", nullptr},
                 {"LOGON_TIME", "DATE", nullptr},
                 {"LAST_CALL_ET", "NUMBER", nullptr},
             },
             sessionRows),
        live("V$PROCESS", 2,
             {
                 {"ADDR", "RAW(8)", nullptr},
                 {"PID", "NUMBER", nullptr},
                 {"SPID", "VARCHAR2(12)", nullptr},
                 {"USERNAME", "VARCHAR2(15)", nullptr},
                 {"SERIAL#", "NUMBER", nullptr},
                 {"TERMINAL", "VARCHAR2(30)", nullptr},
                 {"PROGRAM", "VARCHAR2(48)", nullptr},
                 {"BACKGROUND", "VARCHAR2(1)", nullptr},
                 {"LATCHWAIT", "VARCHAR2(8)", nullptr},
                 {"LATCHSPIN", "VARCHAR2(8)", nullptr},
             },
             processRows),
    };
}

} // namespace zu::db::embedded
