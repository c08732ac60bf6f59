#pragma once

#include <QString>
#include <vector>

namespace zu::kestor {

// One item of the main window's menu, in menu order.
struct TMenuItemDef {
    QString name;   // component name
    QString text;   // caption
    QString parent; // the sub-menu it belongs to; empty on the menu bar
    bool subMenu = false;
    bool needsConnection = false; // enabled exactly while the session is connected
    bool hidden = false;
    bool checkable = false;
};
const std::vector<TMenuItemDef>& monitorMenuItems();

// A tool button of the main window and the menu item whose action it runs.
struct TToolButtonDef {
    QString name;
    QString hint;
    QString menuItem;
    bool needsConnection = false;
};
const std::vector<TToolButtonDef>& monitorToolButtons();

} // namespace zu::kestor
