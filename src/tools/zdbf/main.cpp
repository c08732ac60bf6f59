// zdbf: looks into DBF tables and makes them, for administrators and for checks.
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"

#include <QDir>
#include <QStringList>
#include <cstdio>
#include <stdexcept>

using namespace zu;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  zdbf info FILE\n"
    "  zdbf dump FILE [--codepage CP] [--deleted]\n"
    "  zdbf create FILE STRUCTURE-LINE...   (lines such as SIFRA=N6,0 NAZIV=C40 OPIS=M)\n"
    "  zdbf pack FILE\n";

// Writes UTF-8 whatever the locale; the messages main sends to stderr use the local 8-bit encoding
// instead.
void print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// A failure of the tool itself, shown as "zdbf: FILE: text".
struct Failure {
    QString text;
    // 1 means the work failed; mistakes in the options pass 2, the code main also returns with the
    // usage text.
    int exitCode = 1;
};

// Backslashes are doubled first. Done last, that step would also double the ones inserted for tabs
// and line ends, and a tab would come out as "\\t" instead of "\t". Escaping keeps each record on
// one line and can be undone by the reader.
QString escaped(QString value) {
    value.replace(u'\\', QLatin1String("\\\\"));
    value.replace(u'\t', QLatin1String("\\t"));
    value.replace(u'\n', QLatin1String("\\n"));
    value.replace(u'\r', QLatin1String("\\r"));
    return value;
}

// Open takes no arguments, so the mode and the file name have to be set before it. Only pack opens
// for writing.
void openTable(TXBase& t, const QString& file, bool readOnly) {
    t.setReadOnly(readOnly);
    t.setFilename(file);
    t.Open();
}

int info(const QString& file) {
    TXBase t;
    openTable(t, file, true);
    const THeader& h = t.HeaderInfo();
    print(QStringLiteral("File:          %1\n").arg(QDir::toNativeSeparators(t.Filename())));
    // The version shows as two hexadecimal digits: 3 gives "0x03", and 0x83 gives "0x83 (with memo
    // file)".
    print(QStringLiteral("Version:       0x%1%2\n")
              .arg(h.VersionNumber, 2, 16, QLatin1Char('0'))
              .arg(h.VersionNumber == 0x83 || h.VersionNumber == 0x84 ? QStringLiteral(" (with memo file)")
                                                                      : QString()));
    // The header keeps year, month, day in that order, so the indexes run backwards: 24, 3, 7
    // prints as 07.03.24.
    print(QStringLiteral("Last updated:  %1.%2.%3 (day, month, year modulo 100)\n")
              .arg(h.LastUpdated[2], 2, 10, QLatin1Char('0'))
              .arg(h.LastUpdated[1], 2, 10, QLatin1Char('0'))
              .arg(h.LastUpdated[0], 2, 10, QLatin1Char('0')));
    print(QStringLiteral("Records:       %1\n").arg(t.RecordCount()));
    print(QStringLiteral("Header length: %1\n").arg(h.HeaderLen));
    print(QStringLiteral("Record length: %1\n").arg(h.RecordLen));
    print(QStringLiteral("Memo file:     %1\n")
              .arg(t.MemoFileName().isEmpty() ? QStringLiteral("none")
                                              : QDir::toNativeSeparators(t.MemoFileName())));
    print(QStringLiteral("Fields:        %1\n").arg(t.FieldCount()));
    XBaseText text(t);
    // Fields are numbered from 1, so the loop includes FieldCount itself. The width of -10 pads
    // names on the right; positive widths pad on the left.
    for (int f = 1; f <= t.FieldCount(); ++f)
        print(QStringLiteral("  %1  %2 %3 %4 %5\n")
                  .arg(f, 3)
                  .arg(text.fieldName(f), -10)
                  .arg(QChar::fromLatin1(t.GetFieldTypeChar(f)))
                  .arg(t.GetFieldSize(f), 3)
                  .arg(t.GetFieldDecimals(f), 2));
    t.Close();
    return 0;
}

// Options and code page are checked before the table is opened, so a mistake there ends with exit
// code 2 without touching the file.
int dump(const QString& file, const QStringList& options) {
    QString codePage = QStringLiteral("windows-1250");
    bool withDeleted = false;
    for (int i = 0; i < options.size(); ++i) {
        if (options[i] == QLatin1String("--deleted")) {
            withDeleted = true;
        } else if (options[i] == QLatin1String("--codepage") && i + 1 < options.size()) {
            codePage = options[++i];
        } else {
            // A --codepage with no name after it also ends here, because its branch requires a
            // following word.
            throw Failure{QStringLiteral("unknown option %1\n%2").arg(options[i], QLatin1String(kUsage)), 2};
        }
    }
    if (!CodePage::isKnown(codePage))
        throw Failure{QStringLiteral("unknown code page %1 (known: %2)")
                          .arg(codePage, CodePage::names().join(QLatin1String(", "))),
                      2};
    TXBase t;
    openTable(t, file, true);
    XBaseText text(t, CodePage(codePage));
    QStringList names;
    // This heading and the mark added to each row below depend on the same flag; both must stay
    // first, or values shift against their names.
    if (withDeleted) names << QStringLiteral("DELETED");
    for (int f = 1; f <= t.FieldCount(); ++f)
        names << text.fieldName(f);
    print(names.join(u'\t') + u'\n');
    // The step to the next record stands in the loop header, so skipping a deleted record with
    // continue still moves on.
    for (; !t.Eof(); t.GotoNext()) {
        if (t.Deleted() && !withDeleted) continue;
        QStringList values;
        if (withDeleted) values << (t.Deleted() ? QStringLiteral("*") : QString());
        for (int f = 1; f <= t.FieldCount(); ++f) {
            // The type decides where the text comes from: memo fields go through text.memo, the
            // others through text.field. Only type N is trimmed, so spaces in character fields
            // stay as text.field returns them.
            const char type = t.GetFieldTypeChar(f);
            // Numbers stand right-aligned in the file; the dump shows them without the padding.
            values << escaped(type == 'M'   ? text.memo(f)
                              : type == 'N' ? text.field(f).trimmed()
                                            : text.field(f));
        }
        print(values.join(u'\t') + u'\n');
    }
    t.Close();
    return 0;
}

// A false result becomes a Failure with the default exit code 1, and main puts the file name in
// front of the text.
int create(const QString& file, const QStringList& structure) {
    TXBase t;
    if (!XBaseText(t).create(file, structure))
        throw Failure{
            QStringLiteral("cannot create the table (missing folder, no rights, or the file is in use)")};
    return 0;
}

int pack(const QString& file) {
    TXBase t;
    openTable(t, file, false);
    // DBFPack returns the number of records read. RecordCount is asked only afterwards, so it
    // gives the number kept.
    const int read = t.DBFPack();
    print(QStringLiteral("%1 records read, %2 kept\n").arg(read).arg(t.RecordCount()));
    t.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Every command needs at least its own name and a file.
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args[0], file = args[1];
    const QStringList rest = args.mid(2);
    try {
        // info and pack take nothing after the file; extra words make the test fail and lead to
        // the usage text and exit code 2. dump and create receive the remaining words and judge
        // them themselves.
        if (command == QLatin1String("info") && rest.isEmpty()) return info(file);
        if (command == QLatin1String("dump")) return dump(file, rest);
        if (command == QLatin1String("create")) return create(file, rest);
        if (command == QLatin1String("pack") && rest.isEmpty()) return pack(file);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const EXBaseException& e) {
        // This exception carries its own file name and error code, while the two handlers below
        // name the file from the command line. Handlers are tried in order, so the general
        // std::exception stands last.
        std::fprintf(stderr, "zdbf: %s: %s (error %d)\n",
                     QDir::toNativeSeparators(e.fileName()).toLocal8Bit().constData(),
                     e.detail().trimmed().toLocal8Bit().constData(), e.code());
    } catch (const Failure& f) {
        std::fprintf(stderr, "zdbf: %s: %s\n", QDir::toNativeSeparators(file).toLocal8Bit().constData(),
                     f.text.toLocal8Bit().constData());
        return f.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zdbf: %s: %s\n", QDir::toNativeSeparators(file).toLocal8Bit().constData(),
                     e.what());
    }
    // Reached after a table error or a standard exception; a Failure has already returned its own
    // code.
    return 1;
}
