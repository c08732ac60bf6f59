/*
 * Keeps the rows of a query in memory, moves a current row over them and writes changes back by
 * ROWID. Open runs the statement and FetchMore adds rows in portions as navigation needs them.
 * Edit, Insert and Append work on a separate copy of one row, m_editRow; Post sends it to the
 * database at once or, with CachedUpdates, queues it in m_pending for ApplyUpdates. Row indexes
 * start at 0, record numbers at 1. The signals tell listeners about each change to the rows, so
 * the order of changes and signals matters.
 */
#include "db/dataset.h"

#include "db/core/error.h"
#include "db/query.h"

#include <QRegularExpression>
#include <algorithm>

namespace zu::db {

TField::TField(const TOracleDataSet* dataSet, int index, const driver::Column& column)
    : m_ds(dataSet), m_index(index), m_column(column) {}

TFieldType TField::DataType() const {
    switch (m_column.type) {
    case zu::db::DataType::Number:
        // Nine digits fit a 32-bit integer and ten may not: NUMBER(9,0) is ftInteger, while
        // NUMBER(10,0), a NUMBER with decimals and one without a precision are ftFloat.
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
    // During an edit the fields read the working copy, so a value just set is seen before Post;
    // the stored row still has the old one.
    if ((m_ds->m_state == dsEdit || m_ds->m_state == dsInsert) &&
        m_index < static_cast<int>(m_ds->m_editRow.size()))
        return m_ds->m_editRow[static_cast<size_t>(m_index)];
    return m_ds->currentValue(m_index);
}

void TField::SetValue(const Value& value) {
    const_cast<TOracleDataSet*>(m_ds)->setEditValue(m_index, value);
}

TOracleDataSet::TOracleDataSet(TOracleSession* session, QObject* parent)
    : TOracleStatement(session, parent) {}

void TOracleDataSet::Open() {
    if (m_active) return;
    // Runs before anything is changed, so a statement that fails leaves the dataset closed.
    driver::Cursor& c = run();
    c.setFetchSize(std::max(FetchSize, 1));
    m_rows.clear();
    m_fields.clear();
    const auto& cols = c.columns();
    for (size_t i = 0; i < cols.size(); ++i)
        m_fields.push_back(std::make_unique<TField>(this, static_cast<int>(i), cols[i]));
    // Set before the first fetch, since listeners to rowsFetched may already ask for the state and
    // the fields.
    m_active = true;
    m_state = dsBrowse;
    m_pending.clear();
    m_original.clear();
    // A statement that is not a query still opens, but has no rows to fetch.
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
    m_state = dsInactive;
    m_editRow.clear();
    m_pending.clear();
    m_original.clear();
    m_rows.clear();
    m_fields.clear();
    m_eof = m_bof = true;
    m_current = 0;
    emit closed();
}

void TOracleDataSet::Refresh() {
    postPendingEdit();
    // The position is kept by number, not by row: if a row now sorts ahead of the old one, the
    // current record is a different one. SetRecNo fetches as far as needed and stops at the last
    // row when there are fewer.
    const int keep = RecNo();
    Close();
    Open();
    if (keep > 0) SetRecNo(keep);
}

void TOracleDataSet::ExecSQL() {
    Close();
    run();
}

// Closes without posting: an open edit and the queued changes are dropped.
void TOracleDataSet::sessionEnding() {
    Close();
}

// Fetches up to count rows, or all that remain when count is negative, and returns how many came.
// 0 means that the cursor is exhausted or was not open, which the callers take as the end of the
// data.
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
            // After a failed fetch the cursor counts as finished, so later moves stay within the
            // rows already held instead of fetching from it again.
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
    // Both ends are inclusive: 10 rows added to 25 are reported as 25 to 34.
    if (n > 0) emit rowsFetched(first, first + n - 1);
    return n;
}

void TOracleDataSet::setCurrent(int row) {
    if (row == m_current) return;
    m_current = row;
    emit currentChanged(row);
}

// Called before the current row moves, because Post writes to the row at m_current. If Post
// throws, the move does not take place and the edit stays open.
void TOracleDataSet::postPendingEdit() {
    if (!m_active || (m_state != dsEdit && m_state != dsInsert)) return;
    // A row left as it was started has nothing to write.
    if (std::find(m_modified.begin(), m_modified.end(), true) != m_modified.end())
        Post();
    else
        Cancel();
}

void TOracleDataSet::First() {
    postPendingEdit();
    m_bof = true;
    m_eof = m_rows.empty();
    setCurrent(0);
}

void TOracleDataSet::Next() {
    postPendingEdit();
    if (m_rows.empty()) {
        m_eof = true;
        return;
    }
    // More rows are asked for only when the current row is the last one held. When none come, the
    // position stays on that row and only m_eof changes, so a loop on Eof has visited it before it
    // ends.
    if (m_current + 1 >= static_cast<int>(m_rows.size()) && FetchMore(std::max(FetchSize, 1)) == 0) {
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    setCurrent(m_current + 1);
}

void TOracleDataSet::Prior() {
    postPendingEdit();
    // The first row counts as the beginning only after an attempt to move before it, or after
    // First or Open.
    if (m_current == 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    m_bof = false;
    setCurrent(m_current - 1);
}

void TOracleDataSet::Last() {
    postPendingEdit();
    FetchMore(-1);
    m_eof = true;
    m_bof = m_rows.empty();
    if (!m_rows.empty()) setCurrent(static_cast<int>(m_rows.size()) - 1);
}

void TOracleDataSet::SetRecNo(int recNo) {
    postPendingEdit();
    // Fetches in portions until the record is reached or the data ends. The number is then
    // clamped: with 30 rows, 50 selects index 29 and 0 selects index 0.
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
    // A shared NULL lets the method return a reference for positions outside the rows too, so
    // callers need no range check. A reference to a real value lasts only as long as the row stays
    // where it is in m_rows.
    static const Value null;
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return null;
    const auto& r = m_rows[static_cast<size_t>(row)];
    if (column < 0 || column >= static_cast<int>(r.size())) return null;
    return r[static_cast<size_t>(column)];
}

const Value& TOracleDataSet::currentValue(int column) const {
    return value(m_current, column);
}

// Searches from the first row, not from the current one, and fetches on as it goes. A miss leaves
// the current row where it was, but by then all rows have been fetched.
bool TOracleDataSet::Locate(const QString& fieldName, const Value& wanted, TLocateOptions options) {
    TField& field = FieldByName(fieldName);
    postPendingEdit();
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wantedText = wanted.AsString();
    auto matches = [&](const Value& v) {
        // NULL matches only NULL; without this test its empty text would match as a prefix of
        // everything under loPartialKey.
        if (v.IsNull() || wanted.IsNull()) return v.IsNull() && wanted.IsNull();
        if (options & loPartialKey) return v.AsString().startsWith(wantedText, cs);
        // Numbers compare by value; any other pair compares as text, so the text "5" finds the
        // number 5.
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

namespace zu::db {

TDataSetState TOracleDataSet::State() const {
    return m_active ? m_state : dsInactive;
}

// Changes are addressed by the ROWID, so Post and Delete refuse to work when the query does not
// select it.
int TOracleDataSet::rowidField() const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->FieldName().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// UpdatingTable takes precedence. Otherwise the name after the first FROM in the text is used,
// with its schema if given: "from scott . emp e" gives "scott.emp". A query whose first FROM names
// another table needs UpdatingTable set.
QString TOracleDataSet::updatingTable() const {
    if (!UpdatingTable.trimmed().isEmpty()) return UpdatingTable.trimmed();
    static const QRegularExpression from(QStringLiteral(R"(\bFROM\s+("?[\w$#]+"?(?:\s*\.\s*"?[\w$#]+"?)?))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sqlText());
    if (!m.hasMatch()) throw zu::Error(QStringLiteral("%1: no table to update").arg(objectName()));
    QString table = m.captured(1);
    table.remove(u' ');
    return table;
}

void TOracleDataSet::Edit() {
    if (!m_active || m_rows.empty()) throw zu::Error(QStringLiteral("%1: no row to edit").arg(objectName()));
    if (ReadOnly) throw zu::Error(QStringLiteral("%1: cannot modify a read-only dataset").arg(objectName()));
    // An edit or insert already under way goes on, with the values set so far.
    if (m_state != dsBrowse) return;
    m_editRow = m_rows[static_cast<size_t>(m_current)];
    m_modified.assign(m_fields.size(), false);
    m_state = dsEdit;
    emit stateChanged();
}

void TOracleDataSet::startInsert(int at) {
    if (!m_active) throw zu::Error(QStringLiteral("%1: dataset not open").arg(objectName()));
    if (ReadOnly) throw zu::Error(QStringLiteral("%1: cannot modify a read-only dataset").arg(objectName()));
    // The new row lives only in m_editRow until Post, so Cancel has nothing to take out of m_rows;
    // m_insertAt remembers where it will go.
    m_editRow.assign(m_fields.size(), Value());
    m_modified.assign(m_fields.size(), false);
    m_insertAt = at;
    m_state = dsInsert;
    emit stateChanged();
}

void TOracleDataSet::Insert() {
    postPendingEdit();
    startInsert(m_rows.empty() ? 0 : m_current);
}

void TOracleDataSet::Append() {
    postPendingEdit();
    // All rows must be held first, or the new row would land in the middle of the result once more
    // were fetched.
    FetchMore(-1);
    startInsert(static_cast<int>(m_rows.size()));
}

void TOracleDataSet::setEditValue(int field, const Value& value) {
    if (m_state != dsEdit && m_state != dsInsert)
        throw zu::Error(QStringLiteral("%1: dataset not in edit or insert mode").arg(objectName()));
    // Oracle treats an empty string as NULL, so the local row stores NULL too and agrees with what
    // the database will hold.
    m_editRow[static_cast<size_t>(field)] =
        value.kind() == Value::Kind::Text && value.text().isEmpty() ? Value() : value;
    m_modified[static_cast<size_t>(field)] = true;
}

// Also the last step of Post, where the values have already been copied into m_rows and only the
// working copy is discarded.
void TOracleDataSet::Cancel() {
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    m_editRow.clear();
    m_modified.clear();
    m_insertAt = -1;
    if (m_active) m_state = dsBrowse;
    if (editing) emit stateChanged();
}

namespace {

// A NULL carries no type of its own, so the column decides: NULL for a DATE column is bound as
// otDate, for a NUMBER as otFloat. Kinds without a case here are bound as text.
TVarType variableType(const Value& v, DataType column) {
    switch (v.kind()) {
    case Value::Kind::Integer:
        return otInteger;
    case Value::Kind::Float:
        return otFloat;
    case Value::Kind::Date:
        return otDate;
    default:
        break;
    }
    if (v.IsNull() && column == DataType::Date) return otDate;
    if (v.IsNull() && column == DataType::Number) return otFloat;
    return otString;
}

} // namespace

// Builds and runs the statement for one change and returns the row's ROWID, which for an insert is
// the one the server assigned. Values travel as variables numbered by position: two changed fields
// give "update EMP set ENAME = :F1, SAL = :F2 where rowid = :ZU_ROWID". It does not touch m_rows;
// the callers do that once it has succeeded.
Value TOracleDataSet::execute(const Change& change) {
    const QString table = updatingTable();
    TOracleQuery q(Session());
    q.Debug = Debug;
    QStringList assignments, columns, values;
    for (size_t i = 0; i < change.fields.size(); ++i) {
        const TField& f = *m_fields[static_cast<size_t>(change.fields[i])];
        const QString var = QStringLiteral("F%1").arg(i + 1);
        q.DeclareVariable(var, variableType(change.values[i], f.OracleType()));
        q.SetVariable(var, change.values[i]);
        assignments << f.FieldName() + QStringLiteral(" = :") + var;
        columns << f.FieldName();
        values << u':' + var;
    }
    q.DeclareVariable(QStringLiteral("ZU_ROWID"), otString);
    q.SetVariable(QStringLiteral("ZU_ROWID"), change.rowid);
    if (change.kind == 'U') {
        // With no changed fields the SET list would be empty, so nothing is sent.
        if (change.fields.empty()) return change.rowid;
        q.SQL = QStringList{QStringLiteral("update %1 set %2 where rowid = :ZU_ROWID")
                                .arg(table, assignments.join(QStringLiteral(", ")))};
    } else if (change.kind == 'D') {
        q.SQL = QStringList{QStringLiteral("delete from %1 where rowid = :ZU_ROWID").arg(table)};
    } else {
        if (columns.isEmpty())
            throw zu::Error(QStringLiteral("%1: a new row without values").arg(objectName()));
        q.SQL = QStringList{
            QStringLiteral("insert into %1 (%2) values (%3) returning rowid into :ZU_ROWID")
                .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))};
    }
    q.Execute();
    // An update or delete by ROWID that hits no row means the row is gone, and the caller must not
    // change its local copy as if it had worked.
    if (change.kind != 'I' && q.RowsProcessed() == 0)
        throw zu::Error(
            QStringLiteral("%1: record not found (deleted or changed by another user)").arg(objectName()));
    return change.kind == 'I' ? q.GetVariable(QStringLiteral("ZU_ROWID")) : change.rowid;
}

void TOracleDataSet::Post() {
    if (m_state != dsEdit && m_state != dsInsert) return;
    const int rid = rowidField();
    if (rid < 0)
        throw zu::Error(
            QStringLiteral("%1: the query does not select the ROWID to update by").arg(objectName()));
    Change change;
    change.kind = m_state == dsEdit ? 'U' : 'I';
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_modified[i] && static_cast<int>(i) != rid) {
            change.fields.push_back(static_cast<int>(i));
            change.values.push_back(m_editRow[i]);
        }
    // Taken from the stored row. It is NULL for a row inserted under CachedUpdates and not yet
    // applied; ApplyUpdates fills it in later.
    if (m_state == dsEdit) change.rowid = m_rows[static_cast<size_t>(m_current)][static_cast<size_t>(rid)];
    if (CachedUpdates) {
        // The copy CancelUpdates goes back to. It is taken before the local rows change and not
        // replaced while one exists.
        if (m_original.empty()) m_original = m_rows;
    } else {
        // The database comes first: if this throws, m_rows is unchanged and the edit is still open
        // for correction.
        const Value rowid = execute(change);
        if (change.kind == 'I') m_editRow[static_cast<size_t>(rid)] = rowid;
        if (CommitOnPost) Session()->Commit();
    }
    int row = m_current;
    if (m_state == dsEdit) {
        m_rows[static_cast<size_t>(row)] = m_editRow;
        emit rowChanged(row);
    } else {
        row = std::clamp(m_insertAt, 0, static_cast<int>(m_rows.size()));
        emit rowAboutToBeInserted(row);
        m_rows.insert(m_rows.begin() + row, m_editRow);
        // Queued changes name rows by index, so those at or below the insertion point move down:
        // with a row inserted at 2, a change for row 3 becomes one for row 4.
        for (Change& c : m_pending)
            if (c.row >= row) ++c.row;
        emit rowInserted(row);
        // Insert puts the new row at the index of the old current one; without this reset
        // setCurrent would see no difference and emit nothing.
        m_current = -1;
        setCurrent(row);
    }
    if (CachedUpdates) {
        // Queued only after the shift above, which would otherwise move this change's own index
        // too.
        change.row = row;
        m_pending.push_back(change);
    }
    m_eof = m_bof = false;
    Cancel();
}

void TOracleDataSet::Delete() {
    // A row still being inserted exists only in the working copy, so dropping that is the whole
    // deletion.
    if (m_active && m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!m_active || m_rows.empty())
        throw zu::Error(QStringLiteral("%1: no row to delete").arg(objectName()));
    if (ReadOnly) throw zu::Error(QStringLiteral("%1: cannot modify a read-only dataset").arg(objectName()));
    if (m_state != dsBrowse) Cancel();
    const int rid = rowidField();
    if (rid < 0)
        throw zu::Error(
            QStringLiteral("%1: the query does not select the ROWID to delete by").arg(objectName()));
    const int row = m_current;
    Change change;
    change.kind = 'D';
    change.row = row;
    // Saved now because the row leaves m_rows below, while a cached delete runs only in
    // ApplyUpdates.
    change.rowid = m_rows[static_cast<size_t>(row)][static_cast<size_t>(rid)];
    if (CachedUpdates) {
        if (m_original.empty()) m_original = m_rows;
        m_pending.push_back(change);
    } else {
        execute(change);
        if (CommitOnPost) Session()->Commit();
    }
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    // Rows after the removed one move up: with row 2 deleted, a queued change for row 5 becomes
    // one for row 4.
    for (Change& c : m_pending)
        if (c.row > row) --c.row;
    emit rowRemoved(row);
    if (m_rows.empty()) {
        m_eof = m_bof = true;
        m_current = 0;
    } else {
        // The following row takes the place of the deleted one, or the previous row if it was the
        // last. The signal is emitted directly because the index is often the same although the
        // row is not.
        m_current = std::min(row, static_cast<int>(m_rows.size()) - 1);
        emit currentChanged(m_current);
    }
}

// Sends the queued changes in the order they were made, without committing. Each leaves the queue
// only after it has succeeded, so when one fails it stays there with those after it, and a later
// call resumes at that point.
void TOracleDataSet::ApplyUpdates() {
    if (m_state == dsEdit || m_state == dsInsert) Post();
    const int rid = rowidField();
    while (!m_pending.empty()) {
        const Change change = m_pending.front();
        const Value rowid = execute(change);
        m_pending.erase(m_pending.begin());
        if (change.kind != 'I' || rid < 0) continue;
        // Later changes to the new row can only name it by the ROWID it got now.
        for (Change& c : m_pending)
            if (c.row == change.row && c.rowid.IsNull()) c.rowid = rowid;
        if (change.row >= 0 && change.row < static_cast<int>(m_rows.size())) {
            m_rows[static_cast<size_t>(change.row)][static_cast<size_t>(rid)] = rowid;
            emit rowChanged(change.row);
        }
    }
}

// Forgets the queue and the saved rows; it neither sends changes nor commits the session. Call it
// after ApplyUpdates, or the unsent changes are lost while the local rows still show them.
void TOracleDataSet::CommitUpdates() {
    m_pending.clear();
    m_original.clear();
}

// Restores only the local rows; changes ApplyUpdates has already sent need a rollback of the
// session.
void TOracleDataSet::CancelUpdates() {
    Cancel();
    if (!m_original.empty()) {
        m_rows = m_original;
        // The saved rows may be fewer than the present ones, so the position is held within them,
        // or at 0 when there are none.
        m_current = std::min(m_current, std::max(0, static_cast<int>(m_rows.size()) - 1));
        emit opened(); // the rows are those of the last open again
    }
    m_pending.clear();
    m_original.clear();
}

void TOracleDataSet::RefreshRecord() {
    postPendingEdit();
    if (!m_active || m_rows.empty()) return;
    const int rid = rowidField();
    if (rid < 0) {
        Refresh();
        return;
    }
    const Value rowid = m_rows[static_cast<size_t>(m_current)][static_cast<size_t>(rid)];
    // Runs the whole query again in a temporary dataset with the same variables and searches it
    // for the ROWID, so the cost is that of the query, not of one row. A row the query no longer
    // returns keeps its old values.
    TOracleDataSet again(Session());
    again.SQL = SQL;
    for (int i = 0; i < VariableCount(); ++i) {
        const QString name = VariableName(i);
        again.DeclareVariable(name, VariableType(i));
        again.SetVariable(name, GetVariable(name));
    }
    again.Open();
    if (again.Locate(again.Fields(rid).FieldName(), rowid)) {
        for (int i = 0; i < FieldCount() && i < again.FieldCount(); ++i)
            m_rows[static_cast<size_t>(m_current)][static_cast<size_t>(i)] = again.currentValue(i);
        emit rowChanged(m_current);
    }
}

} // namespace zu::db
