/*
 * Reads structure files into Struktura, loads and saves their text, and derives the DBF fields and
 * path from them. The header lines are taken first, up to the line with STRUKTURA, then one column
 * per line until a line with an empty first item. Reader does the work line by line and remembers
 * whether a column check failed, while badly formed names and numbers throw. TABELA has to stand
 * before the lines that name columns, because it tells the column check which table to look in.
 */
#include "palvin/general/structure.h"

#include "db/identifier.h"
#include "ground/codepage.h"
#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/shell/texthelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace zu::palvin {

namespace {

QString identifier(const QString& name) {
    // Table and column names of structure files are kept to the short length of older servers.
    if (!db::isPlainIdentifier(name, db::kShortIdentifier))
        throw Error(
            QStringLiteral("Strukturna datoteka: \"%1\" ni veljavno ime tabele ali stolpca.").arg(name));
    return name;
}

int wholeNumber(const QString& text, const QString& column) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("Strukturna datoteka, stolpec %1: '%2' is not a valid integer value")
                        .arg(column, text));
    return n;
}

// Carries the check and its failure mark through one reading. The methods fill the Struktura they
// are given; a missing column does not stop them, so one pass reports all the missing ones.
class Reader {
public:
    Reader(ColumnCheck& check, const QString& currUser) : m_check(check), m_currUser(currUser) {}

    bool check(const QString& column) {
        if (m_check.exists(column.toUpper())) return true;
        showMessage(m_check.missingText(column));
        m_failed = true;
        return false;
    }

    // The text is stored as written, with its owner if it has one; only the check gets upper-case
    // names. With "T1" and the current user "zula" it is prepared for ZULA and T1.
    void table(Struktura& s, const QString& value) {
        s.tabela = value;
        const qsizetype dot = value.indexOf(u'.');
        const QString owner = dot < 0 ? m_currUser : identifier(value.left(dot).trimmed());
        const QString table = identifier(dot < 0 ? value : value.mid(dot + 1).trimmed());
        m_check.prepare(owner.toUpper(), table.toUpper());
    }

    // Each piece is a name, a blank and a type: "A NUMBER,B DATE" gives the keys A with NUMBER and
    // B with DATE.
    void keys(Struktura& s, QString value) {
        if (!value.endsWith(u',')) value += u',';
        bool ended = false;
        while (!value.isEmpty()) {
            const QString piece = takeListItem(value);
            const qsizetype blank = piece.indexOf(u' ');
            const QString name = blank < 0 ? QString() : piece.left(blank).trimmed();
            if (!name.isEmpty()) identifier(name);
            check(name);
            // A piece without a blank counts as nameless and closes the key list. Later pieces are
            // still checked, but no longer stored.
            ended = ended || name.isEmpty();
            if (!ended) s.aKljuc.push_back({name, piece.mid(blank + 1).trimmed().toUpper()});
        }
    }

    // Splits at the first blank only, so the statement keeps its own blanks: "S1 begin x; end;"
    // gives the column S1 and the statement "BEGIN X; END;".
    void autoColumn(Struktura& s, const QString& value) {
        const qsizetype blank = value.indexOf(u' ');
        s.poljeAuto = identifier(blank < 0 ? value : value.left(blank).trimmed());
        s.sekAuto = blank < 0 ? QString() : value.mid(blank + 1).trimmed().toUpper();
        check(s.poljeAuto);
    }

    // Takes the items strictly in order: name, update mark, type, width, decimals, one unused
    // item, master column, master table. The line is a copy, because taking an item shortens it.
    // composeStructure writes the same order, so the two must change together.
    void column(Struktura& s, QString line, int& position) {
        tipKolone c;
        c.imePolja = identifier(takeListItem(line));
        check(c.imePolja);
        // Only a capital "U" marks the column for update; anything else leaves it unmarked.
        c.update = takeListItem(line) == u"U";
        c.tipPolja = takeListItem(line).toUpper();
        c.dolzina = wholeNumber(takeListItem(line), c.imePolja);
        const QString decimals = takeListItem(line);
        // Empty decimals count as 0, while an empty width throws.
        c.decMest = decimals.isEmpty() ? 0 : wholeNumber(decimals, c.imePolja);
        // Start positions count from 1 and add up the widths alone: columns of width 10, 19 and 5
        // start at 1, 11 and 30.
        c.pozOd = position;
        position += c.dolzina;
        takeListItem(line);
        c.mKolona = takeListItem(line);
        c.mTabela = takeListItem(line);
        if (!c.mKolona.isEmpty()) identifier(c.mKolona);
        if (!c.mTabela.isEmpty()) identifier(c.mTabela);
        s.aKolone.push_back(c);
    }

    bool failed() const { return m_failed; }

private:
    ColumnCheck& m_check;
    QString m_currUser;
    bool m_failed = false;
};

} // namespace

QString Struktura::tableName() const {
    return db::ObjectName::parse(tabela).name;
}

QString Struktura::ownerPrefix() const {
    return db::ObjectName::parse(tabela).ownerPrefix();
}

// The pointer leads into aKolone and holds only while that vector is unchanged; a null result
// means no such column.
const tipKolone* Struktura::column(const QString& name) const {
    for (const tipKolone& c : aKolone)
        if (c.imePolja.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

bool Struktura::isKey(const QString& name) const {
    for (const tipKljuc& k : aKljuc)
        if (k.imePolja.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

int readStructureFile(const QString& text, ColumnCheck& check,
                      const std::function<QString(const QString&)>& zamenjave, const QString& currUser,
                      Struktura& out) {
    out = {};
    // Filled apart from out and moved there at the end, so an exception midway cannot leave a
    // half-read structure with the caller.
    Struktura s;
    Reader reader(check, currUser);
    // CR LF stands first in the pattern; otherwise each Windows line end would count as two breaks
    // and put an empty line between the columns, ending their list after the first.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    qsizetype i = 0;
    // The word may stand anywhere in the line. Without such a line the whole text is read as
    // header and there are no columns.
    for (; i < lines.size() && !lines[i].contains(QLatin1String("STRUKTURA")); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        const QString keyword = eq < 0 ? QString() : line.left(eq).trimmed();
        // The blank in front lets a schema name at the very start be substituted.
        const QString value = eq < 0 ? QString() : zamenjave(u' ' + line.mid(eq + 1)).trimmed();
        if (keyword == u"TABELA") {
            reader.table(s, value);
        } else if (keyword == u"KLJUC") {
            reader.keys(s, value);
        } else if (keyword == u"AUTO") {
            reader.autoColumn(s, value);
        } else {
            // Any other line before STRUKTURA, even a blank one, drops an auto column read
            // earlier, so AUTO must not be followed by one.
            s.poljeAuto.clear();
            s.sekAuto.clear();
        }
    }
    int position = 1;
    for (++i; i < lines.size(); ++i) {
        QString line = lines[i];
        // The test uses a copy, since taking the first item would cut the name off the line that
        // column() needs.
        QString probe = line;
        if (takeListItem(probe).isEmpty()) break;
        reader.column(s, line, position);
    }
    out = std::move(s);
    // With -1 the structure has still been handed over, including the columns that were reported
    // missing.
    return reader.failed() ? -1 : int(out.aKolone.size());
}

QString loadStructureText(const QString& path) {
    // Found as the DBF files are: a name written on Windows may differ in letter case.
    const QString found = findFileIgnoringCase(path);
    QFile f(found.isEmpty() ? path : found);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(path, f.errorString()));
    return CodePage().decode(f.readAll());
}

void saveStructureText(const QString& path, const QString& text) {
    QString crlf = text;
    // Going through plain line feeds first keeps an existing CR LF from becoming CR CR LF.
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("\r\n"));
    if (!crlf.isEmpty() && !crlf.endsWith(QLatin1String("\r\n"))) crlf += QLatin1String("\r\n");
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(CodePage().encode(crlf)) < 0 || !f.commit())
        throw Error(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, f.errorString()));
}

tipDBFStruktura dbfFieldOf(const QString& name, const QString& type, int width, int decimals) {
    // A structure line has a single width, so it is given in both width places. The name is set
    // afterwards, because prirediTip does not receive it.
    tipDBFStruktura field = prirediTip(type, width, width, decimals);
    field.polje = name.toUpper();
    return field;
}

std::vector<tipDBFStruktura> dbfFieldsOf(const Struktura& structure, bool withPopravi) {
    std::vector<tipDBFStruktura> fields;
    if (withPopravi) fields.push_back({QStringLiteral("POPRAVI"), QStringLiteral("C"), 1, 0});
    for (const tipKolone& c : structure.aKolone)
        fields.push_back(dbfFieldOf(c.imePolja, c.tipPolja, c.dolzina, c.decMest));
    return fields;
}

// Takes off the last extension and its dot: "T1.A.str" becomes "T1.A". A path without an extension
// comes back unchanged.
QString dbfPathOf(const QString& structurePath) {
    const QFileInfo info(structurePath);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? structurePath : structurePath.left(structurePath.size() - suffix.size() - 1);
}

} // namespace zu::palvin
