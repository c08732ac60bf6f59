/*
 * Puts QString text on top of a TXBase: what goes in is encoded by bytes, what comes out is
 * decoded with the same code page. Field reads and writes work on the table's current record. The
 * object keeps a reference to the table, so the table must outlive it. Reading a memo takes two
 * steps: the field gives a block number, and the memo file gives the text for it.
 */
#include "palvin/dbf/xbasetext.h"

namespace zu {

XBaseText::XBaseText(TXBase& table, CodePage codePage) : m_table(table), m_codePage(std::move(codePage)) {}

std::string XBaseText::bytes(const QString& text) const {
    std::string out;
    // One byte for each character is enough for a single-byte code page; the string can still
    // grow.
    out.reserve(size_t(text.size()));
    m_codePage.encodeInto(text, out);
    return out;
}

int XBaseText::number(const QString& name) {
    return m_table.GetFieldNumberFromName(bytes(name));
}

QString XBaseText::fieldName(int fieldNo) {
    return m_codePage.decode(m_table.GetFieldName(fieldNo));
}

QString XBaseText::field(int fieldNo) {
    return m_codePage.decode(m_table.FieldView(fieldNo));
}

QString XBaseText::field(const QString& name) {
    return m_codePage.decode(m_table.GetFieldByName(bytes(name)));
}

bool XBaseText::setField(int fieldNo, const QString& value) {
    return m_table.PutFieldByNumber(fieldNo, bytes(value));
}

bool XBaseText::setField(const QString& name, const QString& value) {
    return m_table.PutFieldByName(bytes(name), std::string_view(bytes(value)));
}

bool XBaseText::fits(int fieldNo, const QString& value) const {
    return m_table.FieldFits(fieldNo, bytes(value));
}

QString XBaseText::memo(int fieldNo) {
    if (m_table.GetFieldTypeChar(fieldNo) != 'M' || m_table.MemoFileName().isEmpty()) return field(fieldNo);
    const QString block = field(fieldNo).trimmed();
    bool ok = false;
    // The number stands right-aligned in the field, hence the trimming: "        12" gives block
    // 12. A blank field does not parse and gives an empty text.
    const qint64 n = block.toLongLong(&ok);
    return ok ? m_codePage.decode(m_table.GetMemoData(n)) : QString();
}

QString XBaseText::memo(const QString& name) {
    const int no = number(name);
    if (no == 0) return field(name); // reports the missing field as a read does
    return memo(no);
}

QString XBaseText::wholeMemo(int fieldNo) {
    if (m_table.GetFieldTypeChar(fieldNo) != 'M' || m_table.MemoFileName().isEmpty()) return field(fieldNo);
    bool ok = false;
    const qint64 n = field(fieldNo).trimmed().toLongLong(&ok);
    // A field without a block number simply has no memo, so this is no reason to throw.
    if (!ok) return QString();
    const QString text = m_codePage.decode(m_table.GetMemoData(n));
    // MemoWhole speaks of the memo just read, so it has to be asked before another GetMemoData.
    if (!m_table.MemoWhole())
        throw Error(
            QStringLiteral("Datoteka %1 je okrnjena: besedilo polja %2 v zapisu %3 (blok %4) ni celo.")
                .arg(m_table.MemoFileName(), fieldName(fieldNo))
                .arg(m_table.Recno())
                .arg(n));
    return text;
}

QString XBaseText::wholeMemo(const QString& name) {
    const int no = number(name);
    if (no == 0) return field(name);
    return wholeMemo(no);
}

void XBaseText::setMemo(int fieldNo, const QString& text) {
    m_table.UpdateMemoData(fieldNo, bytes(text));
}

void XBaseText::setMemo(const QString& name, const QString& text) {
    // Number 0 for an unknown name needs no check here, because UpdateMemoData checks the number
    // itself.
    m_table.UpdateMemoData(number(name), bytes(text));
}

int XBaseText::seek(const QString& key, bool fromStart) {
    return m_table.Seek(bytes(key), fromStart);
}

bool XBaseText::create(const QString& fileName, const QStringList& structure) {
    std::vector<std::string> lines;
    lines.reserve(size_t(structure.size()));
    for (const QString& line : structure)
        lines.push_back(bytes(line));
    return m_table.DBFCreate(fileName, lines);
}

QStringList XBaseText::structure(bool vfix) {
    std::vector<std::string> lines;
    QStringList result;
    // A failed extraction gives an empty list.
    if (!m_table.DBFExtractStruct(lines, vfix)) return result;
    for (const std::string& line : lines)
        result << m_codePage.decode(line);
    return result;
}

} // namespace zu
