/*
 * Looks up a refresh time by linear scan; among duplicates the earliest added wins.
 */
#include "palvin/shell/lastrefresh.h"

namespace zu::palvin {

QString LastRefreshes::najdizadnjiRefresh(const QString& vrsta) const {
    for (const auto& [kind, time] : m_entries)
        if (kind == vrsta) return time;
    return QStringLiteral("1.1.1900");
}

} // namespace zu::palvin
