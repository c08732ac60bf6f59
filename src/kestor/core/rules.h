#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zu::db {
class TOracleDataSet;
}

namespace zu::kestor {

// "SQL ZURODUD/ADMINISTRATOR"
extern const QString kMonitorCaption;
// The tooltip of menu items and buttons whose windows are not part of the program yet.
extern const QString kNotYetAvailable;

// The caption with the program's file version and the executable's date: "     Ver.%s (%s) " appended.
QString formCaption(const QString& caption, const QString& fileVersion, const QString& fileDate);
// The caption after a log-on attempt: "    (" + user + "@" + server + ")" appended.
QString connectedCaption(const QString& formCaption, const QString& user, const QString& server);

// "Gesla" is offered to a user whose name (upper-cased, not empty) is a piece of "ZULA,ARDA_UTIL".
bool geslaVisible(const QString& user);

// The first call parameter "-B" (any letter case) asks for the backup at start.
bool backupForced(const QStringList& arguments);

// The third character of the "compatible" parameter, upper-cased ("8.1.7" gives "1").
QString oracleVersionDodFrom(const QString& compatible);
// Opens quVersion, reads its column "value" and closes it; "0" on any error (no connection, no right).
QString readOracleVersion(db::TOracleDataSet& quVersion);

// The ORDER BY of the sessions list goes into an SQL text: the order to use is the value when it is a
// column list (db::isColumnOrderList), else "SID"; *problem gets the message for the person.
QString usableSessionOrder(const QString& order, QString* problem = nullptr);

// Runs a handler; a database or file error goes to the program's general error message (its text).
void guarded(const std::function<void()>& handler);

} // namespace zu::kestor
