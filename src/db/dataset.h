#pragma once

#include "db/statement.h"

#include <vector>

namespace zu::db {

class TOracleDataSet;

// The platform's field types.
enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDateTime, ftMemo, ftBlob, ftBoolean };

// One result column of a data set; its values are those of the data set's current row.
class TField {
public:
    TField(const TOracleDataSet* dataSet, int index, const driver::Column& column);

    const QString& FieldName() const { return m_column.name; }
    int Index() const { return m_index; }
    TFieldType DataType() const;
    zu::db::DataType OracleType() const { return m_column.type; }
    int Size() const { return m_column.size; }
    int Precision() const { return m_column.precision; }
    int Scale() const { return m_column.scale; }

    Value AsValue() const;
    QString AsString() const { return AsValue().AsString(); }
    qint64 AsInteger() const { return AsValue().AsInteger(); }
    double AsFloat() const { return AsValue().AsFloat(); }
    QDateTime AsDateTime() const { return AsValue().AsDateTime(); }
    bool AsBoolean() const { return AsValue().AsBoolean(); }
    bool IsNull() const { return AsValue().IsNull(); }

    // Changes the value of the row being edited or inserted (Edit/Insert first); Clear sets NULL.
    void SetValue(const Value& value);
    void SetAsString(const QString& value) { SetValue(Value(value)); }
    void SetAsInteger(qint64 value) { SetValue(Value(value)); }
    void SetAsFloat(double value) { SetValue(Value(value)); }
    void SetAsDateTime(const QDateTime& value) { SetValue(Value(value)); }
    void Clear() { SetValue(Value()); }

private:
    const TOracleDataSet* m_ds;
    int m_index;
    driver::Column m_column;
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
using TLocateOptions = int;

// A query data set: opens its SQL, keeps the rows fetched so far and a current row. With QueryAllRecords
// every row is read at Open; otherwise FetchSize rows at a time, more as Next or a grid needs them.
// Opening a PL/SQL block runs it; its out variables can be read afterwards.
class TOracleDataSet : public TOracleStatement {
    Q_OBJECT
public:
    explicit TOracleDataSet(TOracleSession* session = nullptr, QObject* parent = nullptr);

    bool ReadOnly = false;
    bool QueryAllRecords = true;
    int FetchSize = 25;
    // Editing: rows are changed by ROWID in UpdatingTable (empty: the first table after FROM); the query
    // must select the ROWID. Without CachedUpdates each Post and Delete runs at once, and commits when
    // CommitOnPost is on; with CachedUpdates they wait for ApplyUpdates.
    bool CachedUpdates = false;
    bool CommitOnPost = true;
    QString UpdatingTable;

    void Open();
    void Close();
    bool Active() const { return m_active; }
    // Close and open again; the current row is kept by its number where it still exists.
    void Refresh();
    // Runs the text without opening the data set (for statements that return no rows).
    void ExecSQL();

    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // Every move (and Refresh, RefreshRecord, Insert, Append) first posts a row being edited or inserted
    // (one with no field set is only cancelled); when that post fails the move does not happen and the
    // row stays in edit for the caller to correct or Cancel.
    void First();
    void Next();
    void Prior();
    void Last();
    bool IsEmpty() const { return m_rows.empty(); }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const { return m_rows.empty() ? 0 : m_current + 1; }
    void SetRecNo(int recNo);
    // Rows fetched so far (all of them after Last or with QueryAllRecords).
    int RecordCount() const { return static_cast<int>(m_rows.size()); }

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField& Fields(int index);
    // Raises zu::Error for an unknown name; names compare without regard to letter case.
    TField& FieldByName(const QString& name);
    TField* FindField(const QString& name);
    QStringList FieldNames() const;

    // Makes the first row whose field equals value current (loPartialKey: begins with it).
    bool Locate(const QString& fieldName, const Value& value, TLocateOptions options = 0);

    TDataSetState State() const;
    void Edit();
    void Insert(); // a new row before the current one
    void Append(); // a new row at the end
    void Post();
    void Cancel();
    // Deletes the current row; a row being inserted is only dropped (as Cancel).
    void Delete();
    bool UpdatesPending() const { return !m_pending.empty(); }
    // Runs the cached changes in order; on an error the ones not yet run stay pending.
    void ApplyUpdates();
    // Forgets the cached changes as done (after ApplyUpdates and Commit).
    void CommitUpdates();
    // Takes the cached changes back: the rows show what the database holds.
    void CancelUpdates();
    // Reads the current row again from the database (by its ROWID).
    void RefreshRecord();

    // For grids: rows by number, and more rows on demand.
    bool AllFetched() const { return !m_cursorOpen; }
    int FetchMore(int count);
    const Value& value(int row, int column) const;
    const Value& currentValue(int column) const;

signals:
    void opened();
    void closed();
    void rowsFetched(int first, int last);
    void currentChanged(int row);
    void rowChanged(int row);
    // Around every row put into or taken out of the rows fetched so far (not for rows fetched).
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Edit, Insert or Append began, or Post or Cancel ended it.
    void stateChanged();

protected:
    void sessionEnding() override;

private:
    friend class TField;
    struct Change {
        char kind = 0; // I, U, D
        Value rowid;
        std::vector<int> fields;
        std::vector<Value> values;
        int row = -1; // the buffered row it belongs to (inserts get their ROWID there)
    };
    void setCurrent(int row);
    void postPendingEdit();
    void setEditValue(int field, const Value& value);
    int rowidField() const;
    QString updatingTable() const;
    // Runs one change; the ROWID of the row (for an insert, the one it got).
    Value execute(const Change& change);
    void startInsert(int at);

    bool m_active = false;
    bool m_cursorOpen = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_current = 0;
    std::vector<std::vector<Value>> m_rows;
    std::vector<std::unique_ptr<TField>> m_fields;
    TDataSetState m_state = dsInactive;
    std::vector<Value> m_editRow;
    std::vector<bool> m_modified;
    int m_insertAt = -1;
    std::vector<Change> m_pending;
    std::vector<std::vector<Value>> m_original; // rows as the database had them, while changes are cached
};

} // namespace zu::db
