/*
 * Fills a DBF file with the rows of an Oracle table, as the structure describes. run creates a new
 * file, writes the rows into it and puts it in the old one's place with Commit at the end. For a
 * replication, hasDatumipl and replicationFilter narrow the query to rows changed since the last
 * refresh. The order matters: the old file is opened first and closed just before Commit, and
 * sourceTime is asked before the rows are read.
 */
#include "palvin/general/generalprepare.h"

#include "db/dataset.h"
#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/preparedfrom.h"

#include <QRegularExpression>
#include <optional>

namespace zu::palvin {

GeneralPreparation::GeneralPreparation(DezContext& context, const Struktura& structure)
    : m_context(context), m_structure(structure) {}

QString GeneralPreparation::replicationFilter(const QString& filter, const QString& time) {
    // The time comes from the bookkeeping table; only a date and time may reach the statement text.
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}( \\d{1,2}:\\d{2})?$"));
    if (!dateTime.match(time).hasMatch())
        throw Error(QStringLiteral("Čas zadnjega osveževanja '%1' ni datum.").arg(time));
    const QString condition =
        QStringLiteral(" datumipl>= to_date('") + time + QStringLiteral("','DD.MM.YYYY HH24:MI')");
    // A filter that is not empty must already hold its own "where", as the condition is joined
    // with "and". With no filter and the time "5.3.2024 10:20" the query gets where datumipl>=
    // to_date('5.3.2024 10:20', ...).
    return filter.isEmpty() ? QStringLiteral(" where ") + condition
                            : filter + QStringLiteral(" and ") + condition;
}

bool GeneralPreparation::hasDatumipl() {
    DictionaryColumnCheck check(m_context.connection.osOracle);
    // Drops the last character of the prefix, the dot in "ZULA."; an empty prefix stays empty and
    // the current user stands in as owner. Both names go in upper case because the dictionary
    // compares them exactly.
    const QString owner = m_structure.ownerPrefix().chopped(m_structure.ownerPrefix().isEmpty() ? 0 : 1);
    check.prepare((owner.isEmpty() ? m_context.connection.currUser : owner).toUpper(),
                  m_structure.tableName().toUpper());
    return check.exists(QStringLiteral("DATUMIPL"));
}

QDateTime GeneralPreparation::sourceTime() {
    db::TOracleDataSet quDyn1(&m_context.connection.osOracle);
    // sysdate is the clock of the database server, so a wrong clock on this computer does not
    // shift the point.
    quDyn1.SQL = {QStringLiteral("select sysdate datum from dual")};
    quDyn1.Open();
    const QDateTime time = quDyn1.FieldByName(QStringLiteral("datum")).AsDateTime();
    quDyn1.Close();
    return time;
}

namespace {

// Why an existing DBF file cannot take the structure's rows as it stands; empty when it can. fresh is a
// table made from the structure.
QString mismatchOf(TXBase& old, TXBase& fresh) {
    std::vector<std::string> have, want;
    old.DBFExtractStruct(have, false);
    fresh.DBFExtractStruct(want, false);
    // Runs to the end of the longer list, so a field missing on one side is a mismatch too and
    // appears as "-" in the text.
    for (size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
        const QString has = i < have.size() ? QString::fromLatin1(have[i]) : QStringLiteral("-");
        const QString needs = i < want.size() ? QString::fromLatin1(want[i]) : QStringLiteral("-");
        if (has != needs)
            return QStringLiteral("polja se ne ujemajo s strukturo: %1 namesto %2").arg(has, needs);
    }
    for (int f = 1; f <= old.FieldCount(); ++f)
        if (old.GetFieldTypeChar(f) == 'M' && old.MemoFileName().isEmpty())
            return QStringLiteral("za polja M nima datoteke DBT");
    return {};
}

} // namespace

GeneralPreparation::Result GeneralPreparation::run(const QString& dbfPath, const QString& filter,
                                                   bool detail) {
    Result result;
    result.filter = filter;
    bool& stop = m_context.flags.pKonec;
    // Clears a stop left from an earlier run. stop is a reference, so the loop below sees a
    // request made while it runs.
    stop = false;
    const std::vector<tipDBFStruktura> fields = dbfFieldsOf(m_structure, !detail);
    // Checked before any file is opened or created.
    if (fields.size() > 128)
        throw Error(
            QStringLiteral("Neuspešno kreiranje tabele:%1\ntabela ima %2 polj, datoteka DBF jih sprejme "
                           "največ 128")
                .arg(dbfPath)
                .arg(fields.size()));

    // The file as it stands stays whole (and closed to other writers) until the new one is complete; the
    // new one is always made from the structure.
    TXBase old;
    old.setFilename(dbfPath);
    std::optional<EXBaseException> missing;
    QString remade; // why the old file does not serve as it stands
    // Three ways to fail: a file that cannot be opened ends the run, a missing one is remembered
    // for the case that creating fails too, and any other error becomes the reason for the log.
    try {
        old.Open();
    } catch (const EXBaseException& e) {
        if (e.code() == TXBase::errCannotOpen) throw;
        if (e.code() == TXBase::errNotExisting)
            missing = e;
        else
            remade = e.detail();
    }
    TXBaseReplacement replacement(dbfPath);
    TXBase taDBF;
    XBaseText dbf(taDBF);
    if (!dbf.create(replacement.FileName(), structureLines(fields))) {
        // When there was no old file, the error from opening it is the one the caller gets.
        if (missing) throw *missing;
        throw Error(QStringLiteral("Neuspešno kreiranje tabele:") + replacement.TargetName());
    }
    taDBF.setFilename(replacement.FileName());
    taDBF.Open();
    // Both tables must be open here. The result is just for the log: the new file is used either
    // way.
    if (old.Active()) remade = mismatchOf(old, taDBF);

    // A table without the column is read in full, with the caller's filter unchanged.
    if (m_context.folders.p_replikacija && hasDatumipl())
        result.filter =
            replicationFilter(filter, m_context.record.najdizadnjiRefresh(m_structure.tabela.toUpper()));

    // The point the rows are read from, by the source's clock: a row changed after it is carried next time.
    const QDateTime from = sourceTime();
    db::TOracleDataSet quDyn(&m_context.connection.osOracle);
    quDyn.QueryAllRecords = false;
    quDyn.FetchSize = 1000;
    quDyn.SQL = {QStringLiteral("select * from ") + m_structure.tabela + u' '};
    if (!result.filter.isEmpty()) quDyn.SQL << result.filter;
    quDyn.Open();

    struct Target {
        QString name;
        db::TField* source;
        int field;
        bool memo;
        bool date;
        bool key;
    };
    // Names are looked up once, before the loop. The source pointers belong to quDyn, so it must
    // stay open while they are used. A field number of 0 marks a column that has no field in the
    // file.
    std::vector<Target> targets;
    for (const tipKolone& c : m_structure.aKolone) {
        const int field = taDBF.GetFieldNumberFromName(c.imePolja.toUpper().toStdString());
        targets.push_back({c.imePolja.toUpper(), &quDyn.FieldByName(c.imePolja), field,
                           field > 0 && taDBF.GetFieldTypeChar(field) == 'M',
                           quDyn.FieldByName(c.imePolja).DataType() == db::ftDateTime,
                           m_structure.isKey(c.imePolja)});
    }
    // 0 means that no mark is written: for detail, or when the file has no such field.
    const int popravi = detail ? 0 : taDBF.GetFieldNumberFromName("POPRAVI");
    std::vector<QString> values(targets.size());
    // "ZULA.T1, zapis 7 (CODE_1=A): " for the log.
    const auto recordText = [&](int record) {
        QStringList keys;
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].key) keys << targets[i].name + u'=' + values[i];
        return QStringLiteral("%1, zapis %2%3: ")
            .arg(m_structure.tabela)
            .arg(record)
            .arg(keys.isEmpty() ? QString() : QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + u')');
    };
    int read = 0;
    while (!quDyn.Eof() && !stop) {
        // Counts source rows, while result.rows counts written records; they part at the first
        // record left out.
        ++read;
        // Numbers in the file never follow the locale; one that does not fit its field is never cut.
        QString tooWide;
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& t = targets[i];
            const db::Value v = t.source->AsValue();
            values[i] = dbfValueText(v);
            if (t.date) {
                while (values[i].endsWith(u' '))
                    values[i].chop(1);
            }
            // The first number that does not fit is the one reported. Memo fields are left out, as
            // the field itself holds a block number there.
            if (tooWide.isEmpty() && t.field > 0 && !t.memo && v.isNumber() && !dbf.fits(t.field, values[i]))
                tooWide = QStringLiteral("število %1 ne gre v polje %2 (%3 znakov); zapis ni pripravljen.")
                              .arg(values[i], t.name)
                              .arg(taDBF.GetFieldSize(t.field));
        }
        // Decided after the whole row is converted, because recordText needs the key values, which
        // may come after the wide number. The record is left out before Insert, so no blank record
        // stays behind.
        if (!tooWide.isEmpty()) {
            ++result.napak;
            m_context.log.note(recordText(read) + tooWide);
        } else {
            taDBF.Insert();
            if (popravi > 0) taDBF.PutFieldByNumber(popravi, "*");
            for (size_t i = 0; i < targets.size(); ++i) {
                const Target& t = targets[i];
                // An empty value leaves the field as Insert made it.
                if (t.field == 0 || values[i].isEmpty()) continue; // a column without its field is dropped
                if (t.memo) {
                    dbf.setMemo(t.field, values[i]);
                } else if (!dbf.setField(t.field, values[i])) {
                    // A number that does not fit has already kept its record out, so what is cut
                    // here is other text. The record is still written, and the cut is counted and
                    // logged.
                    ++result.skrajsanih;
                    m_context.log.note(recordText(read) +
                                       QStringLiteral("vrednost polja %1 je skrajšana na %2 znakov.")
                                           .arg(t.name)
                                           .arg(taDBF.GetFieldSize(t.field)));
                }
            }
            taDBF.Post();
            ++result.rows;
        }
        quDyn.Next();
        // Goes by the rows read, so records left out do not hold up the progress.
        if (read % 100 == 0 && onProgress) onProgress(result.rows);
    }
    // Taken before the last onProgress, which can no longer change the result. A stop that comes
    // with the last row counts as well.
    result.stopped = stop;
    quDyn.Close();
    if (onProgress) onProgress(result.rows);
    // Both tables let go of their files before Commit replaces one with the other. An exception
    // before that point skips Commit.
    taDBF.Close();
    if (old.Active()) old.Close();
    // "Prekini" is the person's choice: the rows written so far replace the old file, and the file beside
    // it says they are not all.
    replacement.Commit();
    // The second value says whether the rows are all there: false after a stop. Records left out
    // for a wide number do not change it.
    if (!detail) writePreparedFrom(dbfPath, {from, !result.stopped});
    // remade stays empty when there was no old file, so a first preparation logs nothing here.
    if (!remade.isEmpty())
        m_context.log.note(QStringLiteral("%1: datoteka %2 je narejena na novo po strukturi (%3).")
                               .arg(m_structure.tabela, replacement.TargetName(), remade));
    QString summary;
    if (result.napak > 0 || result.skrajsanih > 0) {
        summary = QStringLiteral("%1: zapisov, ki niso pripravljeni: %2, skrajšanih vrednosti: %3.")
                      .arg(m_structure.tabela)
                      .arg(result.napak)
                      .arg(result.skrajsanih);
        m_context.log.note(summary);
    }
    // An unattended run must not wait at a dialog; its summary is already in the log.
    if (!m_context.flags.pAutomatika)
        showMessage(summary.isEmpty() ? QStringLiteral("PODATKI SO PRIPRAVLJENI")
                                      : QStringLiteral("PODATKI SO PRIPRAVLJENI\n\n") + summary +
                                            QStringLiteral("\nPodrobnosti so v dnevniku."));
    return result;
}

} // namespace zu::palvin
