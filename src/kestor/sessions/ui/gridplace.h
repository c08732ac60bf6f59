#pragma once

#include <QStringList>

class QTableView;

namespace zu::kestor {

// Where a list stands in its grid: the current row, known by the values of key columns, and how far the
// grid is scrolled. Taken before a list is read again and given back after, so that a refresh leaves the
// person where they were. Works on whatever model the grid shows (columns found by their titles).
class GridPlace {
public:
    GridPlace(QTableView* grid, const QStringList& keyColumns);
    // The row with the same key becomes current again, at the same height in the grid; a row no longer
    // listed leaves the grid scrolled as it was. Rows are fetched as far as needed.
    void restore() const;

private:
    QTableView* m_grid;
    QStringList m_columns;
    QStringList m_key; // empty: there was no current row
    int m_top = -1;    // the first row shown; -1: the grid was empty
    int m_offset = 0;  // rows between it and the current row
};

} // namespace zu::kestor
