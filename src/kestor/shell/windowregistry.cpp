/*
 * Maps menu item names to the functions that create their windows; adding a name again replaces
 * its factory.
 */
#include "kestor/shell/windowregistry.h"

namespace zu::kestor {

void WindowRegistry::add(const QString& menuItem, Factory create) {
    m_windows[menuItem] = std::move(create);
}

const WindowRegistry::Factory* WindowRegistry::find(const QString& menuItem) const {
    const auto found = m_windows.find(menuItem);
    // An empty function counts as not registered, so the caller gets null.
    return found == m_windows.end() || !found->second ? nullptr : &found->second;
}

QStringList WindowRegistry::menuItems() const {
    QStringList names;
    for (const auto& [name, factory] : m_windows)
        names << name;
    return names;
}

} // namespace zu::kestor
