#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace zu::kestor {

// What the sessions page computes: the session list's statement and variables, the order a column title
// gives, and the statements that act on a session. No windows.

// The filters of the bottom bar as they are typed.
struct SessionFilters {
    QString upor;   // "Upor:" — user names that begin with it
    QString osUpor; // "UporOS:" — operating-system users that begin with it
    QString prog;   // "Prog:" — programs that contain it
    bool active = false;
};

// The values of the variables active, upor, OSupor and prog; "ALL" stands for an empty filter.
struct SessionBinds {
    QString active, upor, osUpor, prog;
};
SessionBinds sessionBinds(const SessionFilters& filters);

// quSession's lines; withLogUser joins the application's log-on record (ZULA.ISEC_LOG). The order must be
// an order list that may go into a statement (see db::isColumnOrderList); empty gives no ORDER BY.
QStringList sessionSql(bool withLogUser, const QString& order);
// The last line for an order ("ORDER BY ..." or empty).
QString sessionOrderLine(const QString& order);

// The column a title click orders by: the title in upper case, a leading "I_" dropped (the shortened
// display columns order by the underlying column). Nothing when the title is not a column name that may
// go into a statement.
std::optional<QString> titleOrder(const QString& title);

// A session number or serial number as it may stand in a statement: digits only.
bool isSessionNumber(const QString& text);
// "ALTER SYSTEM KILL SESSION 'sid,serial'" [+ " IMMEDIATE"]; both numbers must pass isSessionNumber.
QString killStatement(const QString& sid, const QString& serial, bool immediate);
// The block that switches SQL trace of a session on or off (numbers as for killStatement).
QStringList traceBlock(const QString& sid, const QString& serial, bool on);

// The report after a kill of several sessions.
QString multiKillReport(int sessions, int failed);

// Rates per second of a session's statistics between two readings of it (the refreshes of its details).
class StatisticRates {
public:
    // A reading of a session's statistics (by name) taken at msecs of a steady clock. The session is named
    // by its SID and serial#, so that a new session on the same SID starts afresh. A reading less than
    // kMinGap after the last one of the same session replaces it but keeps the base of the rates, so that
    // readings close together never give rates over a few milliseconds.
    void read(const QString& session, qint64 msecs, const QHash<QString, double>& values);
    // The rate of a statistic between the base and the last reading of the session read last; nothing for
    // the first reading of a session, a statistic missing from either, or a counter that went down.
    std::optional<double> rate(const QString& name) const;
    // As shown: one decimal; empty for nothing.
    static QString text(std::optional<double> rate);

    static constexpr qint64 kMinGap = 200;
    // Readings of sessions not read for this long are forgotten.
    static constexpr qint64 kForget = 10 * 60 * 1000;

private:
    struct Reading {
        qint64 msecs = 0;
        QHash<QString, double> values;
    };
    struct Readings {
        std::optional<Reading> base;
        Reading last;
    };
    std::map<QString, Readings> m_sessions;
    QString m_current;
};

// The lock list's columns, in the order of showlock's fields; the eighth field, the session's serial#, is
// not shown (a utility schema of an earlier installation leaves it out).
inline constexpr int kLockColumns = 7, kLockFields = 8;
enum LockField { lkUser, lkTable, lkConn, lkSeconds, lkRowid, lkOwner, lkSqlTextId, lkSerial };
QStringList lockHeadings();

// showlock's text: records ended by "##", fields separated by "#*", each field without trailing blanks.
// Every record has exactly kLockFields fields (missing ones empty, extra ones dropped). Nothing is cut.
QList<QStringList> parseLockText(const QString& text);

// The locked row of a lock record: "SELECT * FROM owner.table WHERE ROWID=:rid" with the names as they
// may stand in a statement (quoted when they are not plain names). zu::Error for an empty table name.
QString lockedRowSql(const QString& owner, const QString& table);

// The open cursors filter's variable tekst: statements that begin with the filter, in any letter case;
// "ALL" for an empty filter.
QString openCursorFilter(const QString& filter);

// Variables of the list pages, name and value (the declared type converts integers).
using Binds = QList<QPair<QString, QString>>;
// "Kazalci": both always end in "%".
Binds cursorBinds(const QString& upor, const QString& tekst);
// "SQL-področje": exec below 1 or no number → 1; proc below 0 or no number → 10; an empty text → CEL_TEXT.
Binds sqlAreaBinds(const QString& text, const QString& exec, const QString& proc);
// "HitRazmerje".
Binds hitRatioBinds(const QString& user, const QString& program);
// "Predpomnjenje OBJ": an empty user → NIL (every owner but SYS), an empty object → no filter, type ALL →
// none.
Binds objectCacheBinds(const QString& user, const QString& object, const QString& type);
// "Slovar": the filter applies to the name (byName) or to the comment.
Binds dictionaryBinds(const QString& filter, bool byName);
// "Parameteri".
Binds parameterBinds(const QString& name, const QString& value);

// The block that removes a job of the job queue; zu::Error unless the job is a number.
QString jobRemoveBlock(const QString& job);
// The preview of a dictionary view: "select * from NAME"; zu::Error unless NAME is a plain name.
QString previewSql(const QString& view);

// quAktTran: transactions by locked object, the objects matched to their transaction by its whole id.
QStringList transactionObjectsSql();
// quTransakcijeSeje: transactions by session.
QStringList transactionSessionsSql();

} // namespace zu::kestor
