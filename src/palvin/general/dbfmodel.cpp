#include "palvin/general/dbfmodel.h"

namespace zu::palvin {

DbfTableModel::DbfTableModel(const QString& fileName, QObject* parent) : QAbstractTableModel(parent) {
    m_table.setFilename(fileName);
    m_table.Open();
}

DbfTableModel::~DbfTableModel() {
    m_table.Close();
}

int DbfTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.RecordCount();
}

int DbfTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.FieldCount();
}

bool DbfTableModel::isMemo(int column) const {
    return m_table.GetFieldTypeChar(column + 1) == 'M';
}

QVariant DbfTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (m_table.Recno() != index.row() + 1) m_table.GotoRecord(index.row() + 1);
    return m_text.memo(index.column() + 1);
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return m_text.fieldName(section + 1);
}

Qt::ItemFlags DbfTableModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.isValid() && !isMemo(index.column()) ? base | Qt::ItemIsEditable : base;
}

bool DbfTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || isMemo(index.column())) return false;
    m_table.GotoRecord(index.row() + 1);
    m_text.setField(index.column() + 1, value.toString());
    m_table.Post();
    emit dataChanged(index, index);
    return true;
}

} // namespace zu::palvin
