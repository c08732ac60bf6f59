/*
 * Small rules shared by Kestor's windows: captions, start parameters, the server version, the
 * session order and the common error handler. Bad input or a failed query mostly ends in a default
 * value, while guarded turns an exception into a message.
 */
#include "kestor/core/rules.h"

#include "db/dataset.h"
#include "db/identifier.h"
#include "ground/dialogs.h"
#include "ground/error.h"

namespace zu::kestor {

const QString kMonitorCaption = QStringLiteral("SQL ZURODUD/ADMINISTRATOR");
const QString kNotYetAvailable = QStringLiteral("Ni še na voljo");

QString formCaption(const QString& caption, const QString& fileVersion, const QString& fileDate) {
    return caption + QStringLiteral("     Ver.%1 (%2) ").arg(fileVersion, fileDate);
}

QString connectedCaption(const QString& formCaption, const QString& user, const QString& server) {
    return formCaption + QStringLiteral("    (") + user + u'@' + server + u')';
}

bool geslaVisible(const QString& user) {
    // The empty name needs its own test, because every text contains the empty one.
    return !user.isEmpty() && QStringLiteral("ZULA,ARDA_UTIL").contains(user.toUpper());
}

bool backupForced(const QStringList& arguments) {
    // Element 0 is the program itself, so the first parameter is element 1.
    return arguments.size() > 1 && arguments[1].toUpper() == u"-B";
}

QString oracleVersionDodFrom(const QString& compatible) {
    return compatible.mid(2, 1).toUpper();
}

QString readOracleVersion(db::TOracleDataSet& quVersion) {
    try {
        quVersion.Close();
        quVersion.Open();
        const QString value = quVersion.FieldByName(QStringLiteral("value")).AsString();
        quVersion.Close();
        return oracleVersionDodFrom(value);
    } catch (const std::exception&) {
        // The error may have come after Open, so the data set is closed here as well.
        quVersion.Close();
        return QStringLiteral("0");
    }
}

QString usableSessionOrder(const QString& order, QString* problem) {
    if (db::isColumnOrderList(order)) return order;
    // *problem is written only on refusal; readSettings relies on it staying empty otherwise.
    if (problem)
        *problem = QStringLiteral("Zaporedje sej \"%1\" ni veljavno: dovoljena so imena stolpcev z ASC ali "
                                  "DESC, ločena z vejico. Velja privzeto zaporedje \"SID\".")
                       .arg(order);
    return QStringLiteral("SID");
}

void guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const zu::Error& e) {
        showMessage(e.message());
    } catch (const std::exception& e) {
        showMessage(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace zu::kestor
