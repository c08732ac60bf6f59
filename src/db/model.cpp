#include "db/model.h"

#include "db/dataset.h"

namespace zu::db {

TOracleDataSetModel::TOracleDataSetModel(TOracleDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent) {
    setDataSet(dataSet);
}

void TOracleDataSetModel::setDataSet(TOracleDataSet* dataSet) {
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &TOracleDataSet::opened, this, &TOracleDataSetModel::reset);
        m_connections << connect(dataSet, &TOracleDataSet::closed, this, &TOracleDataSetModel::reset);
        m_connections << connect(dataSet, &TOracleDataSet::rowsFetched, this, [this](int first, int last) {
            if (first < m_rows) {
                reset();
                return;
            }
            beginInsertRows({}, first, last);
            m_rows = last + 1;
            endInsertRows();
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowChanged, this, [this](int row) {
            emit dataChanged(index(row, 0), index(row, std::max(0, m_columns - 1)));
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowInserted, this, [this](int row) {
            beginInsertRows({}, row, row);
            ++m_rows;
            endInsertRows();
        });
        m_connections << connect(dataSet, &TOracleDataSet::rowRemoved, this, [this](int row) {
            beginRemoveRows({}, row, row);
            --m_rows;
            endRemoveRows();
        });
        m_connections << connect(dataSet, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = m_columns = 0;
            endResetModel();
        });
    }
    reset();
}

void TOracleDataSetModel::reset() {
    beginResetModel();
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
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (!m_ds || section < 0 || section >= m_columns) return {};
    return m_ds->Fields(section).FieldName();
}

bool TOracleDataSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_ds && m_ds->Active() && !m_ds->AllFetched();
}

void TOracleDataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    m_ds->FetchMore(std::max(m_ds->FetchSize, 100));
}

} // namespace zu::db
