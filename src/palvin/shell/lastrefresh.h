#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace zu::palvin {

// The last error-free refresh of every kind ("DD.MM.YYYY HH24:MI"), as the bookkeeping table knows it.
class LastRefreshes {
public:
    void clear() { m_entries.clear(); }
    void add(const QString& vrsta, const QString& cas) { m_entries.emplace_back(vrsta, cas); }
    int count() const { return int(m_entries.size()); }
    // najdizadnjiRefresh: the time of the first entry of that kind (exact comparison), else "1.1.1900".
    QString najdizadnjiRefresh(const QString& vrsta) const;

private:
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace zu::palvin
