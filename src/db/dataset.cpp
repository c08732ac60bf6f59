#include "db/dataset.h"

#include "db/error.h"

namespace zu::db {

TField::TField(const TOracleDataSet* dataSet, int index, const driver::Column& column)
    : m_ds(dataSet), m_index(index), m_column(column) {}

TFieldType TField::DataType() const {
    switch (m_column.type) {
    case zu::db::DataType::Number:
        return m_column.scale == 0 && m_column.precision > 0 && m_column.precision <= 9 ? ftInteger : ftFloat;
    case zu::db::DataType::Date:
        return ftDateTime;
    case zu::db::DataType::Clob:
    case zu::db::DataType::Long:
        return ftMemo;
    case zu::db::DataType::Blob:
    case zu::db::DataType::Raw:
        return ftBlob;
    case zu::db::DataType::Boolean:
        return ftBoolean;
    case zu::db::DataType::Unknown:
        return ftUnknown;
    default:
        return ftString;
    }
}

Value TField::AsValue() const {
    return m_ds->currentValue(m_index);
}

TOracleDataSet::TOracleDataSet(TOracleSession* session, QObject* parent)
    : TOracleStatement(session, parent) {}

void TOracleDataSet::Open() {
    if (m_active) return;
    driver::Cursor& c = run();
    m_rows.clear();
    m_fields.clear();
    const auto& cols = c.columns();
    for (size_t i = 0; i < cols.size(); ++i)
        m_fields.push_back(std::make_unique<TField>(this, static_cast<int>(i), cols[i]));
    m_active = true;
    m_cursorOpen = c.kind() == driver::StatementKind::Query;
    m_current = 0;
    if (m_cursorOpen) FetchMore(QueryAllRecords ? -1 : std::max(FetchSize, 1));
    m_bof = true;
    m_eof = m_rows.empty();
    emit opened();
    emit currentChanged(0);
}

void TOracleDataSet::Close() {
    if (!m_active) return;
    if (m_cursorOpen && cursor()) cursor()->close();
    m_cursorOpen = false;
    m_active = false;
    m_rows.clear();
    m_fields.clear();
    m_eof = m_bof = true;
    m_current = 0;
    emit closed();
}

void TOracleDataSet::Refresh() {
    const int keep = RecNo();
    Close();
    Open();
    if (keep > 0) SetRecNo(keep);
}

void TOracleDataSet::ExecSQL() {
    Close();
    run();
}

void TOracleDataSet::sessionEnding() {
    Close();
}

int TOracleDataSet::FetchMore(int count) {
    if (!m_cursorOpen || !cursor()) return 0;
    const int first = static_cast<int>(m_rows.size());
    std::vector<Value> row;
    int n = 0;
    while (count < 0 || n < count) {
        bool got = false;
        try {
            got = cursor()->fetch(row);
        } catch (...) {
            m_cursorOpen = false;
            throw;
        }
        if (!got) {
            m_cursorOpen = false;
            break;
        }
        m_rows.push_back(std::move(row));
        row = {};
        ++n;
    }
    if (n > 0) emit rowsFetched(first, first + n - 1);
    return n;
}

void TOracleDataSet::setCurrent(int row) {
    if (row == m_current) return;
    m_current = row;
    emit currentChanged(row);
}

void TOracleDataSet::First() {
    m_bof = true;
    m_eof = m_rows.empty();
    setCurrent(0);
}

void TOracleDataSet::Next() {
    if (m_rows.empty()) {
        m_eof = true;
        return;
    }
    if (m_current + 1 >= static_cast<int>(m_rows.size()) && FetchMore(std::max(FetchSize, 1)) == 0) {
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    setCurrent(m_current + 1);
}

void TOracleDataSet::Prior() {
    if (m_current == 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    m_bof = false;
    setCurrent(m_current - 1);
}

void TOracleDataSet::Last() {
    FetchMore(-1);
    m_eof = true;
    m_bof = m_rows.empty();
    if (!m_rows.empty()) setCurrent(static_cast<int>(m_rows.size()) - 1);
}

void TOracleDataSet::SetRecNo(int recNo) {
    while (recNo > static_cast<int>(m_rows.size()) && FetchMore(std::max(FetchSize, 1)) > 0) {
    }
    if (m_rows.empty()) return;
    const int row = std::clamp(recNo, 1, static_cast<int>(m_rows.size())) - 1;
    m_bof = m_eof = false;
    setCurrent(row);
}

TField& TOracleDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount()) throw zu::Error(QStringLiteral("Field index out of range"));
    return *m_fields[static_cast<size_t>(index)];
}

TField* TOracleDataSet::FindField(const QString& name) {
    for (auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField& TOracleDataSet::FieldByName(const QString& name) {
    if (TField* f = FindField(name)) return *f;
    throw zu::Error(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TOracleDataSet::FieldNames() const {
    QStringList names;
    for (const auto& f : m_fields)
        names << f->FieldName();
    return names;
}

const Value& TOracleDataSet::value(int row, int column) const {
    static const Value null;
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return null;
    const auto& r = m_rows[static_cast<size_t>(row)];
    if (column < 0 || column >= static_cast<int>(r.size())) return null;
    return r[static_cast<size_t>(column)];
}

const Value& TOracleDataSet::currentValue(int column) const {
    return value(m_current, column);
}

bool TOracleDataSet::Locate(const QString& fieldName, const Value& wanted, TLocateOptions options) {
    TField& field = FieldByName(fieldName);
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wantedText = wanted.AsString();
    auto matches = [&](const Value& v) {
        if (v.IsNull() || wanted.IsNull()) return v.IsNull() && wanted.IsNull();
        if (options & loPartialKey) return v.AsString().startsWith(wantedText, cs);
        if (v.isNumber() && wanted.isNumber()) return v == wanted;
        return v.AsString().compare(wantedText, cs) == 0;
    };
    for (int row = 0;; ++row) {
        if (row >= static_cast<int>(m_rows.size()) && FetchMore(std::max(FetchSize, 1)) == 0) return false;
        if (matches(value(row, field.Index()))) {
            m_bof = m_eof = false;
            setCurrent(row);
            return true;
        }
    }
}

} // namespace zu::db
