#pragma once

#include "db/oci/platform.h"

#include <QString>
#include <QStringList>
#include <vector>

// The net service names of the Oracle client's tnsnames.ora.
namespace zu::db::oci {

// One line of a tnsnames.ora as it stands: an entry (a name and its connect descriptor, comments and
// line breaks removed) or an include (IFILE and the path it names).
struct TnsItem {
    QString name;
    QString value;
    bool include = false;
};

// The items of one file's text, in their order. An entry with several aliases ("A, B = (...)") gives one
// item per alias. What cannot be read (a name without "=", parentheses that never close) is skipped up to
// the next entry; nothing is ever an error.
std::vector<TnsItem> parseTnsNames(QStringView text);

struct TnsEntry {
    QString name;
    QString descriptor;
};
// The entries of a file with its includes followed where they stand (a relative path from the including
// file's folder; every file read once). A name that comes again keeps its first descriptor; names compare
// without regard to letter case. A missing or unreadable file gives no entries.
std::vector<TnsEntry> readTnsNames(const QString& path);

// The folders where the client looks for tnsnames.ora, in its order: TNS_ADMIN, ORACLE_HOME/network/admin,
// then the platform's defaults (clientFolder/network/admin for an Instant Client, /etc and /var/opt/oracle
// on Unix).
QStringList tnsAdminFolders(const QString& clientFolder = {});
// The same with the given homes of the Windows registry (what the form above reads there): their TNS_ADMIN
// values come after the variable TNS_ADMIN, their ORACLE_HOME after the variable ORACLE_HOME.
QStringList tnsAdminFolders(const QString& clientFolder, const std::vector<platform::RegistryHome>& registry);
// The first tnsnames.ora in those folders; empty when there is none.
QString tnsNamesFile(const QString& clientFolder = {});

// A connect descriptor's value of a key ("SERVICE_NAME", "SID", "HOST"): the first one, empty when missing.
QString descriptorValue(const QString& descriptor, const QString& key);

// An easy-connect text: [//]host[:port]/service[:server][/instance].
bool isEasyConnect(const QString& text);

} // namespace zu::db::oci
