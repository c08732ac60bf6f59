/*
 * Keeps a refresh and a prepare operation per upper-cased key, plus one general pair, and hands
 * out pointers into that store. A command list asks through find, which settles by the fixed key
 * lists whether a name is a dataset or a general table. A page asks through operation, which takes
 * its key as given. Null means that no operation is registered.
 */
#include "palvin/shell/datasetregistry.h"

#include <QStringList>

namespace zu::palvin {

void DatasetRegistry::add(const QString& key, TransferOperation refresh, TransferOperation prepare) {
    m_datasets[key.toUpper()] = {std::move(refresh), std::move(prepare)};
}

void DatasetRegistry::setGeneral(TransferOperation refresh, TransferOperation prepare) {
    m_general = {std::move(refresh), std::move(prepare)};
}

bool DatasetRegistry::isKey(TransferKind kind, const QString& name) {
    static const QStringList both = {QStringLiteral("SKS"), QStringLiteral("OBR"), QStringLiteral("PARAM"),
                                     QStringLiteral("GRUPE"), QStringLiteral("PALETE")};
    static const QStringList refreshOnly = {QStringLiteral("ANALIZEHC"), QStringLiteral("GRUPE023")};
    const QString key = name.toUpper();
    return both.contains(key) || (kind == TransferKind::Refresh && refreshOnly.contains(key));
}

// An empty std::function counts as absent, so a caller needs to test the pointer only.
const TransferOperation* DatasetRegistry::pick(TransferKind kind, const Entry& entry) {
    const TransferOperation& op = kind == TransferKind::Refresh ? entry.refresh : entry.prepare;
    return op ? &op : nullptr;
}

// A fixed key with nothing registered gives null and does not fall back to the general transfer.
const TransferOperation* DatasetRegistry::find(TransferKind kind, const QString& name) const {
    return isKey(kind, name) ? operation(kind, name) : pick(kind, m_general);
}

const TransferOperation* DatasetRegistry::operation(TransferKind kind, const QString& key) const {
    if (key.isEmpty()) return pick(kind, m_general);
    const auto it = m_datasets.find(key.toUpper());
    return it == m_datasets.end() ? nullptr : pick(kind, it->second);
}

} // namespace zu::palvin
