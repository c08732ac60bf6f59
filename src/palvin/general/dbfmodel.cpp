/*
 * Serves a view from one record buffer: each cell request makes the wanted record current, then
 * reads the field from it. Model rows and columns start at 0, records and fields at 1, hence the +
 * 1 throughout. data and setData share m_stale, which forces a fresh read after a failure, and
 * both hand their messages to report, which shows them later from the event loop.
 */
#include "palvin/general/dbfmodel.h"

#include "ground/dialogs.h"

#include <utility>

namespace zu::palvin {

DbfTableModel::DbfTableModel(const QString& fileName, QObject* parent) : QAbstractTableModel(parent) {
    m_table.setFilename(fileName);
    m_table.Open();
}

DbfTableModel::~DbfTableModel() {
    // An exception leaving a destructor would end the program, so a failed close is shown here.
    try {
        m_table.Close();
    } catch (const Error& e) {
        showMessage(e.message());
    }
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

// A view asks while it paints: the message waits until the paint is over.
void DbfTableModel::report(const QString& text) const {
    m_reports << text;
    // The first message queues the call; later ones join the list it will show.
    if (m_reports.size() > 1) return;
    QMetaObject::invokeMethod(
        const_cast<DbfTableModel*>(this),
        [this] {
            // The list is emptied before the first dialog opens, so a message that arrives
            // meanwhile queues a call of its own.
            for (const QString& t : std::exchange(m_reports, {}))
                showMessage(t);
        },
        Qt::QueuedConnection);
}

QVariant DbfTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    try {
        // Cells of the same row share one read. The flag is set before the move and cleared after
        // it, so a throw leaves it set and the next request reads again.
        if (m_stale || m_table.Recno() != index.row() + 1) {
            m_stale = true;
            m_table.GotoRecord(index.row() + 1);
            m_stale = false;
        }
        return m_text.memo(index.column() + 1);
    } catch (const Error& e) {
        if (!m_readFailed) report(e.message());
        m_readFailed = true;
        return {};
    }
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    return m_text.fieldName(section + 1);
}

Qt::ItemFlags DbfTableModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // A memo field holds a block number, not its text, so it cannot be edited in place.
    return index.isValid() && !isMemo(index.column()) ? base | Qt::ItemIsEditable : base;
}

bool DbfTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || isMemo(index.column())) return false;
    try {
        // Set across all three steps: if one throws, the half-changed buffer is not shown as the
        // record.
        m_stale = true;
        m_table.GotoRecord(index.row() + 1);
        m_text.setField(index.column() + 1, value.toString());
        m_table.Post();
        m_stale = false;
    } catch (const Error& e) {
        report(e.message());
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace zu::palvin
