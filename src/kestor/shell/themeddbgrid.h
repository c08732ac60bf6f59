#pragma once

#include "db/model.h"
#include "kestor/core/gridrules.h"

#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <memory>

namespace zu::db {
class TOracleDataSet;
class TOracleDataSetModel;
} // namespace zu::db

namespace zu::kestor {

class TThemedDBGrid;

// A model reports a row that is being inserted or edited through this role of its vertical header data
// (a TRowState as int, as the data set model reports it); the grid's own cell editing counts as editing
// by itself.
constexpr int kRowStateRole = db::kRowStateRole;

// The title row: header items drawn by the style, hot under the mouse, pressed while clicked.
class TThemedTitles : public QHeaderView {
    Q_OBJECT
public:
    explicit TThemedTitles(TThemedDBGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool onSectionHandle(const QPoint& pos) const;
    TThemedDBGrid* m_grid;
    QPoint m_pressPos;
};

// The row indicator: a header column that marks the current row (arrow, edit, insert) and selected rows.
class TThemedIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TThemedIndicator(TThemedDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TThemedDBGrid* m_grid;
};

// The data grid of every Kestor window: a table view over a data set (rows fetched as the view scrolls)
// whose current row is the data set's current row, with themed titles, a row indicator, the Kestor wheel
// rule, and column widths that stay as the user set them when the data set is opened again.
class TThemedDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TThemedDBGrid(QWidget* parent = nullptr);
    ~TThemedDBGrid() override;

    // Shows a data set through a model of the grid's own.
    void setDataSet(db::TOracleDataSet* dataSet);
    db::TOracleDataSet* dataSet() const;
    void setModel(QAbstractItemModel* model) override;

    // Column titles react to the mouse like buttons (and emit titleClick).
    bool AllowTitleClick = true;
    // Paint state of the titles.
    int MouseInCol = -1;
    bool ColPressed = false;
    int ColPressedIdx = -1;
    bool ColSizing = false;
    bool ColMoving = false;
    // The cell under the mouse (column, row); -1, -1 for none.
    QPoint FCell{-1, -1};

    TRowState rowState() const;
    TIndicatorMark indicatorMarkFor(int row) const;
    static QPixmap indicatorImage(TIndicatorMark mark);
    int visibleRowCount() const;
    // Moves the current row by a number of rows, fetching more rows when needed.
    void moveBy(int rows);

signals:
    void titleClick(int column);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TThemedTitles;
    void cancelEditing();
    void rememberWidth(int logicalIndex, int newSize);
    void restoreWidths();
    QString columnKey(int logicalIndex) const;
    void followDataSet(int row);

    TThemedTitles* m_titles;
    TThemedIndicator* m_indicator;
    std::unique_ptr<db::TOracleDataSetModel> m_ownModel;
    QPointer<db::TOracleDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_modelConnections;
    QHash<QString, int> m_widths;
    bool m_restoring = false;
    bool m_syncing = false;
    int m_wheelAngle = 0;
};

} // namespace zu::kestor
