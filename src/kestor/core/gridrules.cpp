/*
 * Decides, without keeping any state, how far a wheel notch moves in a grid and which mark a row's
 * indicator gets.
 */
#include "kestor/core/gridrules.h"

#include <algorithm>

namespace zu::kestor {

int wheelRows(bool wheelDown, Qt::KeyboardModifiers modifiers, int visibleRows) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // 10 visible rows give a page of 9; with 1 or 0 the page is still 1, so the wheel keeps
    // moving.
    const int page = std::max(visibleRows - 1, 1);
    if (wheelDown) return ctrl ? page : shift ? 1 : 2;
    return ctrl && !shift && !alt ? -page : shift ? -1 : -2;
}

TIndicatorMark indicatorMark(bool current, bool selected, bool multiSelect, TRowState state) {
    // Editing and inserting belong to the current row and there outrank the selection marks.
    if (!current) return selected && multiSelect ? TIndicatorMark::MultiDot : TIndicatorMark::None;
    switch (state) {
    case TRowState::Edit:
        return TIndicatorMark::Edit;
    case TRowState::Insert:
        return TIndicatorMark::Insert;
    case TRowState::Browse:
        break;
    }
    return selected && multiSelect ? TIndicatorMark::MultiArrow : TIndicatorMark::Arrow;
}

} // namespace zu::kestor
