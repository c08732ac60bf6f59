#include "kestor/sessions/ui/gridplace.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <algorithm>

namespace zu::kestor {

namespace {

QList<int> columnsOf(const QAbstractItemModel* model, const QStringList& titles) {
    QList<int> out;
    for (const QString& title : titles) {
        int found = -1;
        for (int c = 0; c < model->columnCount() && found < 0; ++c)
            if (model->headerData(c, Qt::Horizontal).toString().compare(title, Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0) return {};
        out << found;
    }
    return out;
}

QStringList keyAt(const QAbstractItemModel* model, const QList<int>& columns, int row) {
    QStringList key;
    for (int c : columns)
        key << model->index(row, c).data().toString();
    return key;
}

// Fetches until the model has more than row rows or has no more.
void fetchTo(QAbstractItemModel* model, int row) {
    for (int rows = model->rowCount(); rows <= row && model->canFetchMore({}); rows = model->rowCount()) {
        model->fetchMore({});
        if (model->rowCount() == rows) return;
    }
}

} // namespace

GridPlace::GridPlace(QTableView* grid, const QStringList& keyColumns) : m_grid(grid), m_columns(keyColumns) {
    const QAbstractItemModel* model = grid->model();
    if (!model || model->rowCount() == 0) return;
    m_top = std::max(0, grid->rowAt(0));
    const int current = grid->currentIndex().row();
    const QList<int> columns = columnsOf(model, keyColumns);
    if (current < 0 || columns.isEmpty()) return;
    m_key = keyAt(model, columns, current);
    m_offset = current - m_top;
}

void GridPlace::restore() const {
    QAbstractItemModel* model = m_grid->model();
    if (!model || m_top < 0) return;
    int top = m_top;
    const QList<int> columns = columnsOf(model, m_columns);
    if (!m_key.isEmpty() && !columns.isEmpty()) {
        for (int row = 0;; ++row) {
            fetchTo(model, row);
            if (row >= model->rowCount()) break;
            if (keyAt(model, columns, row) != m_key) continue;
            const int column = std::max(0, m_grid->currentIndex().column());
            m_grid->setCurrentIndex(model->index(row, column));
            top = std::max(0, row - m_offset);
            break;
        }
    }
    // Enough rows for the grid to be scrolled that far, then the same rows at the top.
    fetchTo(model, top + std::max(1, m_grid->viewport()->height() / std::max(1, m_grid->rowHeight(0))));
    if (top >= model->rowCount()) top = std::max(0, model->rowCount() - 1);
    if (model->rowCount() == 0) return;
    // The scroll range follows new rows only at the next layout, which would cut the scroll short.
    m_grid->doItemsLayout();
    m_grid->scrollTo(model->index(top, 0), QAbstractItemView::PositionAtTop);
}

} // namespace zu::kestor
