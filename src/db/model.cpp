/*
 * Turns the data set's signals into the begin and end calls that views of a table model need. The
 * row and column counts kept here are what the views have been told, so they can lag behind the
 * data set until a signal is handled. A change that does not continue those counts becomes a full
 * reset. Cell values are not cached: they are read from the data set on request.
 */
#include "db/model.h"

#include "db/dataset.h"

namespace zu::db {

namespace {

// Puts back the value it found instead of false, so a guard inside another announcement does not
// end the outer one's protection.
struct Changing {
    explicit Changing(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Changing() { m_flag = m_was; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

TOracleDataSetModel::TOracleDataSetModel(TOracleDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent) {
    setDataSet(dataSet);
}

void TOracleDataSetModel::setDataSet(TOracleDataSet* dataSet) {
    // The lambdas below would go on changing this model's counts for the old data set if its
    // connections stayed.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &TOracleDataSet::opened, this, &TOracleDataSetModel::reset);
        m_connections << connect(dataSet, &TOracleDataSet::closed, this, &TOracleDataSetModel::reset);
        // An insert has to start where the known rows end: with 100 rows known, a fetch of rows
        // 100 to 199 is announced as an insert and leaves 200, while one that starts elsewhere
        // resets the model.
        m_connections << connect(dataSet, &TOracleDataSet::rowsFetched, this, [this](int first, int last) {
            // Rows of an open that has not announced its fields yet come with the reset that follows.
            if (first != m_rows || m_columns != m_ds->FieldCount()) {
                reset();
                return;
            }
            Changing changing(m_changing);
            beginInsertRows({}, first, last);
            m_rows = last + 1;
            endInsertRows();
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowChanged, this, [this](int row) {
            if (row < 0 || row >= m_rows || m_columns == 0) return;
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
        });
        // The flag stays set from this signal until rowInserted, so a scoped guard cannot be used;
        // the two signals must come as a pair.
        m_connections << connect(dataSet, &TOracleDataSet::rowAboutToBeInserted, this, [this](int row) {
            m_changing = true;
            beginInsertRows({}, row, row);
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowInserted, this, [this] {
            ++m_rows;
            endInsertRows();
            m_changing = false;
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowAboutToBeRemoved, this, [this](int row) {
            m_changing = true;
            beginRemoveRows({}, row, row);
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowRemoved, this, [this] {
            --m_rows;
            endRemoveRows();
            m_changing = false;
        });
        m_connections << connect(dataSet, &TOracleDataSet::stateChanged, this, [this] {
            // RecNo counts from 1 and model rows from 0. A state change repaints the header of the
            // current row.
            const int row = m_ds->RecNo() - 1;
            if (row >= 0 && row < m_rows) emit headerDataChanged(Qt::Vertical, row, row);
        });
        // By now the data set part of the object is destroyed, so the model empties itself without
        // asking it for counts.
        m_connections << connect(dataSet, &QObject::destroyed, this, [this] {
            Changing changing(m_changing);
            beginResetModel();
            m_rows = m_columns = 0;
            endResetModel();
        });
    }
    reset();
}

void TOracleDataSetModel::reset() {
    Changing changing(m_changing);
    beginResetModel();
    // A closed data set counts as empty, with no rows and no columns.
    m_rows = m_ds && m_ds->Active() ? m_ds->RecordCount() : 0;
    m_columns = m_ds && m_ds->Active() ? m_ds->FieldCount() : 0;
    endResetModel();
}

int TOracleDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TOracleDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant TOracleDataSetModel::data(const QModelIndex& index, int role) const {
    if (!m_ds || !index.isValid()) return {};
    const Value& v = m_ds->value(index.row(), index.column());
    if (role == Qt::DisplayRole) return v.AsString();
    if (role == Qt::TextAlignmentRole && m_ds->Fields(index.column()).OracleType() == DataType::Number)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant TOracleDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == kRowStateRole) {
        // A row other than the current one is browsing whatever the state of the data set.
        if (!m_ds || !m_ds->Active() || section != m_ds->RecNo() - 1) return int(rsBrowsing);
        switch (m_ds->State()) {
        case dsEdit:
            return int(rsEditing);
        case dsInsert:
            return int(rsInserting);
        default:
            return int(rsBrowsing);
        }
    }
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (!m_ds || section < 0 || section >= m_columns) return {};
    return m_ds->Fields(section).FieldName();
}

bool TOracleDataSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_changing && m_ds && m_ds->Active() && !m_ds->AllFetched();
}

void TOracleDataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Asks for at least 100 rows at a time: a FetchSize of 25 becomes 100, one of 500 stays.
    m_ds->FetchMore(std::max(m_ds->FetchSize, 100));
}

void TOracleDataSetModel::revert() {
    if (m_ds && (m_ds->State() == dsEdit || m_ds->State() == dsInsert)) m_ds->Cancel();
}

} // namespace zu::db
