// The operations of the run state that use the database and the DBF tables.
#include "db/oracle.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/paths.h"
#include "palvin/shell/texthelpers.h"
#include "palvin/shell/typemap.h"
#include "shared/dialogs.h"

namespace zu::palvin {

bool DezContext::connected() const {
    return osOracle.Connected();
}

// The result is the state of the session, not what the log-on steps returned. A failure without an
// error text leaves no note.
bool DezContext::logOnAtOnce(const QString& user, const QString& password, const QString& database) {
    TLogOn steps(*this);
    if (!steps.logOn({user, password, database}) && !steps.lastError().isEmpty())
        // A nightly log must tell a wrong password from an unknown or a broken database.
        note(steps.lastError());
    return connected();
}

// Does nothing without a connection. The schema name in the call passes through zamenjave, so it
// can be replaced before the block runs.
void DezContext::initLogParameters() {
    if (!connected()) return;
    try {
        db::TOracleDataSet quDyn1(&osOracle);
        quDyn1.SQL = QStringList{QStringLiteral("begin "),
                                 zamenjave(QStringLiteral(" zula.pckLogParam.initParam('TAV'); ")),
                                 QStringLiteral("end; ")};
        quDyn1.Open();
        quDyn1.Close();
    } catch (const Error&) {
        // The application's log parameters are optional: a database without them refreshes as well.
    }
}

// Segment and state are bound variables of a PL/SQL block, so the segment name from the settings
// is not part of the statement text. An Error is shown with the state that was asked for.
bool DezContext::activateLargeRB(bool online) {
    const QString state = online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
    try {
        db::TOracleQuery quTemporary(&osOracle);
        quTemporary.SQL = QStringList{QStringLiteral("begin"),
                                      QStringLiteral("arda_util.activateLARGERB(:segment,:state);"),
                                      QStringLiteral("end;")};
        quTemporary.DeclareVariable(QStringLiteral("segment"), db::otString);
        quTemporary.DeclareVariable(QStringLiteral("state"), db::otString);
        quTemporary.SetVariable(QStringLiteral("segment"), settings.currLargeRBName);
        quTemporary.SetVariable(QStringLiteral("state"), state);
        quTemporary.Execute();
    } catch (const Error& e) {
        showMessage(QStringLiteral("ERROR ON PUTING LARGE RB ") + state + u'\n' + e.message());
        return false;
    }
    // Set after the block has succeeded; on an Error the flag keeps the state it had.
    largeRBOnline = online;
    if (!declRunParam()) showMessage(QStringLiteral("LARGE RB is ") + state);
    return true;
}

// An Error ends here as a message and false, so one failed statement does not break off the
// caller. The statement is shown through maskPasswords, as it may contain one.
bool DezContext::runSql(const QString& statement) {
    try {
        db::TOracleQuery quTemporary(&osOracle);
        quTemporary.SQL = QStringList{statement};
        quTemporary.Execute();
        return true;
    } catch (const Error& e) {
        showMessage(QStringLiteral("NAPAKA pri izvajanju: ") + db::maskPasswords(statement) + u'\n' +
                    e.message());
        return false;
    }
}

// The replication folders replace the current save and log folders, so files opened through
// currSaveDir from here on come from the replication folder.
void DezContext::startReplication() {
    p_replikacija = true;
    currSaveDir = settings.currReplSaveDir;
    currDirLog = settings.currReplDirLog;
    loadLastRefreshes();
}

// With p_dezShrani off it returns before the clear, so the list keeps what it held. An Error of
// the query reaches the caller.
void DezContext::loadLastRefreshes() {
    if (!p_dezShrani) return;
    lastRefreshes.clear();
    db::TOracleDataSet quDyn1(&osOracle);
    // max works on the date and to_char on its result. Taken over the text, 31.12.2024 would win
    // against 02.01.2025, because the day stands first. One row comes back per vrstarfs, from rows
    // with napakerfs 'N' alone.
    quDyn1.SQL =
        QStringList{QStringLiteral("select vrstarfs,to_char(max(datumrfs),'DD.MM.YYYY HH24:MI') datumrfs"),
                    QStringLiteral("  from arda_util.palvin where napakerfs='N' group by vrstarfs")};
    quDyn1.Open();
    for (; !quDyn1.Eof(); quDyn1.Next())
        lastRefreshes.add(quDyn1.FieldByName(QStringLiteral("vrstarfs")).AsString(),
                          quDyn1.FieldByName(QStringLiteral("datumrfs")).AsString());
    quDyn1.Close();
}

// Writes one row to arda_util.palvin, or nothing when p_dezShrani is off. Its time has whole
// minutes, whether it comes from the caller or from the database. Errors are not caught here.
void DezContext::shranivPALVIN(const QString& vrsta, const QString& napaka, const QDateTime& datumrfs) {
    if (!p_dezShrani) return;
    QDateTime datum = datumrfs;
    if (datum.isValid()) {
        // QTime of hour and minute sets the seconds to zero: 14:37:52 becomes 14:37:00.
        datum.setTime(QTime(datum.time().hour(), datum.time().minute()));
    } else {
        // Without a valid time the database server's clock is used, not this computer's, cut to
        // the minute in the same way.
        db::TOracleDataSet quDyn1(&osOracle);
        quDyn1.SQL = QStringList{QStringLiteral(
            "select to_date(to_char(sysdate,'DD.MM.YYYY HH24:MI'),'DD.MM.YYYY HH24:MI') datum from dual  ")};
        quDyn1.Open();
        datum = quDyn1.FieldByName(QStringLiteral("datum")).AsDateTime();
        quDyn1.Close();
    }
    db::TOracleQuery quUpdatePalvin(&osOracle);
    quUpdatePalvin.SQL = QStringList{QStringLiteral("insert into arda_util.palvin"),
                                     QStringLiteral("(datumrfs,user_dez,vrstarfs,napakerfs,izvajarfs)"),
                                     QStringLiteral("values"),
                                     QStringLiteral("(:datumrfs,:user_dez,:vrstarfs,:napakerfs,:izvajarfs)")};
    quUpdatePalvin.DeclareVariable(QStringLiteral("datumrfs"), db::otDate);
    quUpdatePalvin.DeclareVariable(QStringLiteral("user_dez"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("vrstarfs"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("napakerfs"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("izvajarfs"), db::otInteger);
    quUpdatePalvin.SetVariable(QStringLiteral("datumrfs"), datum);
    quUpdatePalvin.SetVariable(QStringLiteral("user_dez"), currUser);
    quUpdatePalvin.SetVariable(QStringLiteral("vrstarfs"), vrsta);
    quUpdatePalvin.SetVariable(QStringLiteral("napakerfs"), napaka);
    quUpdatePalvin.SetVariable(QStringLiteral("izvajarfs"), uraKonec());
    quUpdatePalvin.Execute();
    // The commit covers the whole transaction of the session, so earlier uncommitted work on
    // osOracle becomes permanent with this row.
    osOracle.Commit();
}

namespace {

// A name that reaches a statement text: only a plain identifier may.
QString checkedIdentifier(const QString& name, const QString& what) {
    // Throws instead of repairing the name; what only labels the message.
    if (!isOracleIdentifier(name)) throw Error(QStringLiteral("Neveljavno ime (%1): %2").arg(what, name));
    return name;
}

} // namespace

// Switches off the triggers of one table for the lifetime of this object while replication is on;
// otherwise m_disabled stays empty and the destructor has nothing to do. ALTER TRIGGER is DDL,
// which Oracle commits implicitly, so open work of the session is committed when a trigger is
// switched, at the start as well as at the end.
DezContext::TriggersOff::TriggersOff(DezContext& context, const QString& owner, const QString& table)
    : m_context(context) {
    if (!context.replicationOn()) return;
    // Upper case matches the way the dictionary stores unquoted names.
    const QString o = checkedIdentifier(owner.toUpper(), QStringLiteral("lastnik"));
    const QString t = checkedIdentifier(table.toUpper(), QStringLiteral("tabela"));
    QStringList names;
    db::TOracleDataSet quTmp(&context.osOracle);
    quTmp.ReadOnly = true;
    quTmp.SQL = QStringList{QStringLiteral(
        "select owner,trigger_name from dba_triggers where table_owner=:owner and table_name=:tabela")};
    quTmp.DeclareVariable(QStringLiteral("owner"), db::otString);
    quTmp.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quTmp.SetVariable(QStringLiteral("owner"), o);
    quTmp.SetVariable(QStringLiteral("tabela"), t);
    // The names are read completely before the first trigger is switched. A failed query or a name
    // that is not a plain identifier is shown, and the constructor then returns with the triggers
    // still on.
    try {
        quTmp.Open();
        for (; !quTmp.Eof(); quTmp.Next())
            names << checkedIdentifier(quTmp.FieldByName(QStringLiteral("owner")).AsString(),
                                       QStringLiteral("lastnik")) +
                         u'.' +
                         checkedIdentifier(quTmp.FieldByName(QStringLiteral("trigger_name")).AsString(),
                                           QStringLiteral("sprožilec"));
        quTmp.Close();
    } catch (const Error& e) {
        showMessage(quTmp.sqlText() + u'\n' + e.message());
        return;
    }
    try {
        for (const QString& name : names) {
            switchTrigger(name, false);
            // Noted after the switch has succeeded, so enableAgain touches just the triggers that
            // were switched off here.
            m_disabled << name;
        }
    } catch (...) {
        // C++ runs no destructor for an object whose constructor throws. Without this call, a
        // failure at the third trigger would leave the first two off.
        enableAgain();
        throw;
    }
}

DezContext::TriggersOff::~TriggersOff() {
    enableAgain();
}

// DDL takes no bind variables, so the name becomes part of the text. The constructor passes owner
// and trigger name through checkedIdentifier before they get here.
void DezContext::TriggersOff::switchTrigger(const QString& name, bool enable) {
    db::TOracleQuery quTemporary(&m_context.osOracle);
    quTemporary.SQL = QStringList{QStringLiteral("alter trigger ") + name +
                                  (enable ? QStringLiteral(" ENABLE") : QStringLiteral(" DISABLE"))};
    quTemporary.Execute();
}

// Each trigger has its own try, so one that fails does not keep the rest off. Catching Error here
// also matters for the destructor, where an escaping exception would end the program. The final
// clear makes a second call harmless.
void DezContext::TriggersOff::enableAgain() {
    for (const QString& name : std::as_const(m_disabled)) {
        try {
            switchTrigger(name, true);
        } catch (const Error& e) {
            showMessage(
                QStringLiteral("Sprožilca %1 ni bilo mogoče znova vklopiti:\n%2").arg(name, e.message()));
        }
    }
    m_disabled.clear();
}

// Sets the instance and the two schema names that stand for ZULA and RARIVE. The defaults are set
// first and remain when multi-installation mode is off or the user has no row. Only the first row
// found is read.
void DezContext::NapolniMUuser() {
    currInstanceAs = currServer;
    currUserAsZula = QStringLiteral("ZULA");
    currUserAsRarive = QStringLiteral("RARIVE");
    if (!currMoreInstall) return;
    db::TOracleDataSet quDyn(&osOracle);
    quDyn.SQL = QStringList{QStringLiteral("select * from ARDA_UTIL.ARDA_INSTALATIONS where userName=:upor")};
    quDyn.DeclareVariable(QStringLiteral("upor"), db::otString);
    quDyn.SetVariable(QStringLiteral("upor"), currUser);
    quDyn.Open();
    if (!quDyn.Eof()) {
        currInstanceAs = quDyn.FieldByName(QStringLiteral("INSTANCE")).AsString();
        // An invalid schema name throws and ends the call, whereas readInstallations leaves such a
        // row out and goes on.
        currUserAsZula = checkedIdentifier(quDyn.FieldByName(QStringLiteral("USER_ZULA")).AsString(),
                                           QStringLiteral("USER_ZULA"));
        currUserAsRarive = checkedIdentifier(quDyn.FieldByName(QStringLiteral("USER_RARIVE")).AsString(),
                                             QStringLiteral("USER_RARIVE"));
    }
    quDyn.Close();
}

// Rebuilds the list from nothing in the order of userIndex and resets the count of skipped rows,
// so a repeated call does not add duplicates.
void DezContext::readInstallations() {
    installations.clear();
    skippedInstallations = 0;
    db::TOracleDataSet quDyn(&osOracle);
    quDyn.SQL = QStringList{QStringLiteral("select * from ARDA_UTIL.ARDA_INSTALATIONS order by userIndex")};
    quDyn.Open();
    for (; !quDyn.Eof(); quDyn.Next()) {
        Installation i;
        i.userZula = quDyn.FieldByName(QStringLiteral("user_Zula")).AsString();
        i.passZula = quDyn.FieldByName(QStringLiteral("pass_Zula")).AsString();
        i.userRarive = quDyn.FieldByName(QStringLiteral("user_Rarive")).AsString();
        i.passRarive = quDyn.FieldByName(QStringLiteral("pass_Rarive")).AsString();
        i.instance = quDyn.FieldByName(QStringLiteral("instance")).AsString();
        i.userIndex = int(quDyn.FieldByName(QStringLiteral("userIndex")).AsInteger());
        i.scriptStatus = quDyn.FieldByName(QStringLiteral("LastScriptStatus")).AsString();
        // Both schema names must be plain identifiers; one bad name drops the whole installation,
        // which is counted and noted.
        if (!isOracleIdentifier(i.userZula) || !isOracleIdentifier(i.userRarive)) {
            ++skippedInstallations;
            // The two names go into one arg call, which fills both places in a single pass. In
            // chained calls, a first name containing %3 would have that part replaced by the
            // second name.
            note(QStringLiteral("Instalacija %1 je izpuščena: neveljavno ime sheme (%2, %3).")
                     .arg(i.userIndex)
                     .arg(i.userZula, i.userRarive));
            continue;
        }
        installations.push_back(i);
    }
    quDyn.Close();
}

// at() checks the range: an index past the last table throws std::out_of_range, and so does a
// negative one, since the cast turns it into a huge number.
TXBase& DezContext::taDBF(int index) {
    return *m_tables.at(size_t(index));
}

// Works through taDBF(0) and closes what that table had open. Too many columns raise an Error that
// the catch below turns into the message and false, before the table is touched.
bool DezContext::createTableFromColumns(const QString& fileName,
                                        const std::vector<tipDBFStruktura>& columns) {
    try {
        if (columns.size() > 128)
            throw Error(QStringLiteral("tabela ima %1 polj, datoteka DBF jih sprejme največ 128")
                            .arg(columns.size()));
        TXBase& table = taDBF(0);
        if (table.Active()) table.Close();
        return XBaseText(table).create(fileName, structureLines(columns));
    } catch (const Error& e) {
        showMessage(QStringLiteral("Neuspešno kreiranje tabele:") + fileName + u'\n' + e.message());
        return false;
    }
}

// Builds the field list from the dictionary, with POPRAVI in front and the columns in column_id
// order. An Error of the query reaches the caller; one from making the file is shown and gives
// false.
bool DezContext::generirajDBF(const QString& upor, const QString& tabela) {
    std::vector<tipDBFStruktura> columns{{QStringLiteral("POPRAVI"), QStringLiteral("C"), 1, 0}};
    db::TOracleDataSet quCol(&osOracle);
    quCol.ReadOnly = true;
    quCol.SQL =
        QStringList{QStringLiteral("select * from all_tab_columns where owner=:upor and table_name=:tabela"),
                    QStringLiteral("order by column_id")};
    quCol.DeclareVariable(QStringLiteral("upor"), db::otString);
    quCol.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quCol.SetVariable(QStringLiteral("upor"), upor);
    quCol.SetVariable(QStringLiteral("tabela"), tabela);
    quCol.Open();
    for (; !quCol.Eof(); quCol.Next()) {
        // The type mapping works from type, precision, length and scale; the field name is filled
        // in separately below.
        tipDBFStruktura c = prirediTip(quCol.FieldByName(QStringLiteral("data_type")).AsString(),
                                       int(quCol.FieldByName(QStringLiteral("data_precision")).AsInteger()),
                                       int(quCol.FieldByName(QStringLiteral("data_length")).AsInteger()),
                                       int(quCol.FieldByName(QStringLiteral("data_scale")).AsInteger()));
        c.polje = quCol.FieldByName(QStringLiteral("column_name")).AsString();
        columns.push_back(c);
    }
    quCol.Close();
    // This table gets one more character field, which does not come from the dictionary and takes
    // up one of the 128 places.
    if (tabela == u"PR908CXR") columns.push_back({QStringLiteral("CODE_055"), QStringLiteral("C"), 10, 0});
    return createTableFromColumns(joinPath(currSaveDir, tabela), columns);
}

// Closes the table before giving it another file name, so an object can be reused for one dataset
// after another. The caller passes the table and keeps using it after true.
bool DezContext::openDatasetTable(TXBase& table, const QString& name, const QString& searchField) {
    try {
        if (table.Active()) table.Close();
        table.setFilename(joinPath(currSaveDir, name));
        table.Open();
    } catch (const Error&) {
        showMessage(QStringLiteral("NE MOREM ODPRETI tabele: ") + name);
        return false;
    }
    if (!searchField.isEmpty()) {
        // The field name is looked up in upper case and as Latin-1 bytes, so the letter case of
        // searchField does not matter.
        const QByteArray field = searchField.toUpper().toLatin1();
        // Number 0 stands for a missing field. The file has been opened by now and remains open
        // although the result is false.
        if (table.GetFieldNumberFromName(std::string_view(field.constData(), size_t(field.size()))) == 0) {
            showMessage(QStringLiteral("NE MOREM KREIRATI indeksa: ") + name + QStringLiteral(" (") +
                        searchField + u')');
            return false;
        }
        table.setSearchField(std::string_view(field.constData(), size_t(field.size())));
    }
    table.GotoBOF();
    return true;
}

// The field and the variable share one name. An empty text is bound as a default-constructed Value
// instead of an empty string.
void DezContext::bindFieldOrNull(db::TOracleStatement& statement, TXBase& table, const QString& name) {
    const QString text = XBaseText(table).memo(name);
    statement.SetVariable(name, text.isEmpty() ? db::Value() : db::Value(text));
}

} // namespace zu::palvin
