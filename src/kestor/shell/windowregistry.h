#pragma once

#include "kestor/shell/kestorchild.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace zu::kestor {

// The working windows of the main window's menu, by the component name of the menu item that opens them
// (mnSistem, mnUporabniki ...). Each area registers its windows in its own register…Windows function,
// called from the program's main; the main window enables an item once its window is registered, and
// a tool button with its item.
class WindowRegistry {
public:
    // Creates the window for one opening; the main window shows it as an MDI child.
    using Factory = std::function<TKestorChild*(KestorSession&, const OpenWindow&)>;

    void add(const QString& menuItem, Factory create);
    // A window built from the session and the callback alone.
    template <class Window> void add(const QString& menuItem) {
        add(menuItem, [](KestorSession& session, const OpenWindow& open) -> TKestorChild* {
            return new Window(session, open);
        });
    }

    // The factory of an item, or none when its window is not registered.
    const Factory* find(const QString& menuItem) const;
    QStringList menuItems() const;

private:
    std::map<QString, Factory> m_windows;
};

} // namespace zu::kestor
