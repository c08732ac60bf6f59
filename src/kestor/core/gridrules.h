#pragma once

#include <Qt>

namespace zu::kestor {

// How far the mouse wheel moves the grid's current row for one notch: 2 rows, 1 with Shift, a page
// (visible rows - 1, at least 1) with Ctrl. Downwards Ctrl wins over Shift; upwards a page needs Ctrl
// without Shift or Alt. Positive is forward (down).
int wheelRows(bool wheelDown, Qt::KeyboardModifiers modifiers, int visibleRows);

// The state of the grid's current row.
enum class TRowState { Browse, Edit, Insert };

// What the row indicator shows for a row.
enum class TIndicatorMark { None, Arrow, Edit, Insert, MultiDot, MultiArrow };
TIndicatorMark indicatorMark(bool current, bool selected, bool multiSelect, TRowState state);

} // namespace zu::kestor
