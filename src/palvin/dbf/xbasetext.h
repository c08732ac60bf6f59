#pragma once

#include "ground/codepage.h"
#include "palvin/dbf/xbase.h"

#include <QStringList>

namespace zu {

// Text on top of a table's byte strings: values, names and structure lists converted with one code page
// (Windows-1250 unless told otherwise). Numbers and dates stay with TXBase, which never uses the locale.
class XBaseText {
public:
    explicit XBaseText(TXBase& table, CodePage codePage = CodePage());

    TXBase& table() { return m_table; }
    const CodePage& codePage() const { return m_codePage; }

    QString fieldName(int fieldNo);
    QString field(int fieldNo);
    QString field(const QString& name);
    // True when the field holds the whole value (TXBase::PutFieldByNumber).
    bool setField(int fieldNo, const QString& value);
    bool setField(const QString& name, const QString& value);
    bool fits(int fieldNo, const QString& value) const;

    // A memo field's text from the memo file (empty when the field holds no block number). For any other
    // field, or a table without a memo file, the field's own text.
    QString memo(int fieldNo);
    QString memo(const QString& name);
    // The same for a transfer: throws zu::Error when a memo text is not whole in the memo file (cut short),
    // so that no cut or empty text is taken for the real one.
    QString wholeMemo(int fieldNo);
    QString wholeMemo(const QString& name);
    // Appends the text to the memo file and stores its block number in the field.
    void setMemo(int fieldNo, const QString& text);
    void setMemo(const QString& name, const QString& text);

    int seek(const QString& key, bool fromStart);
    bool create(const QString& fileName, const QStringList& structure);
    QStringList structure(bool vfix);

private:
    std::string bytes(const QString& text) const;
    int number(const QString& name);

    TXBase& m_table;
    CodePage m_codePage;
};

} // namespace zu
