#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zu::palvin {

// One line of the command list split into its words. command, user, password and database follow the
// program's rules (upper case where they say so); passwordAsTyped keeps the third word's letter case, for
// the path of a conditional REFRESH or PREPARE line (folders are case-sensitive outside Windows).
// refused says why the line must not run at all (its text is longer than a line may be, its tag is
// empty); a refused line is reported, never run in part.
struct CommandLine {
    QString command;
    QString user;
    QString password;
    QString database;
    QString passwordAsTyped;
    QString refused;
};

CommandLine parseCommandLine(const QString& line);

// What a line of the list executes: nothing for a comment ('#') or for a conditional line ("/TAG_COMMAND")
// whose tag is not in the include list. With the include list "ALL" a conditional line keeps its first
// word as command and so matches no command. A conditional line with an empty tag ("/_COMMAND") matches
// no include list: it comes back refused.
std::optional<CommandLine> commandOf(const QString& line, const QString& include);

// The call parameters of palvin, by position 1 to 6. Any parameter makes the run unattended.
class CallParameters {
public:
    CallParameters() = default;
    explicit CallParameters(QStringList arguments) : m_values(std::move(arguments)) {}

    bool any() const { return !m_values.isEmpty(); }
    // Position 1 to 6; empty when not given.
    QString at(int position) const { return m_values.value(position - 1); }

    bool isCommandFile() const { return at(1).startsWith(u'@'); }
    QString commandFileName() const;
    // A command file whose name begins with "MU_" asks for multi-installation mode.
    bool asksMultiInstall() const;
    // Without a command file: the one command line, made of parameters 1 to 4.
    QString singleLine() const;
    // Command file: the databases of the placeholders and the include list; "NULL" leaves a database unset.
    QString sourceBase() const;
    QString destBase() const;
    QString include() const { return at(4); }
    // Parameter 5 replaces the save and the log folder, parameter 6 the log folder again.
    std::optional<QString> saveDir() const;
    std::optional<QString> logDir() const;

private:
    QStringList m_values;
};

// The database a CONNECT line names: "XXXXXS" stands for the source database, any other word beginning with
// "XXXXX" for the destination. Empty when the placeholder has no database.
QString replacePlaceholder(const QString& database, const QString& sourceBase, const QString& destBase);
inline bool isPlaceholder(const QString& database) {
    return database.startsWith(QStringLiteral("XXXXX"));
}

// The items of a REFRESH list. Past the first item the list keeps at most 100 characters; what lies beyond
// is lost and reported in lostText.
QStringList splitRefreshList(const QString& argument, QString* lostText = nullptr);

// An item of a PREPARE list: a dataset key or a general table, the table possibly with a filter given
// between double quotes (such an item takes the rest of the list with it).
struct PrepareItem {
    QString name;
    QString filter;
};
std::vector<PrepareItem> splitPrepareList(const QString& argument, QString* lostText = nullptr);

// The lines of a command file (UTF-8, or Windows-1250 when the file is not valid UTF-8). Throws zu::Error
// when the file cannot be read.
QStringList readCommandFile(const QString& path);

} // namespace zu::palvin
