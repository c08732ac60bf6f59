#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace zu::palvin {

class DezContext;

// One item of a REFRESH or PREPARE list: a dataset key or a general table name, the folder of its files
// when a conditional line names one (else the save folder), and the filter of a general preparation.
struct DatasetItem {
    QString name;
    QString path;
    QString filter;
};

// What a transfer reports: whether it ran to its end, and how many rows failed.
struct TransferResult {
    bool completed = true;
    int errors = 0;
    bool ok() const { return completed && errors == 0; }
};

enum class TransferKind { Refresh, Prepare };

// A transfer as the command list and a page button start it: it does what the dataset's menu item and
// button do (log parameters, check-only switched off in a command list, tables opened and closed).
using TransferOperation = std::function<TransferResult(DezContext&, const DatasetItem&)>;

// The transfers palvin knows: the fixed datasets by key (letter case ignored) and the general table
// transfer for every other name. The keys are fixed: SKS, OBR, PARAM, GRUPE and PALETE refresh and
// prepare; ANALIZEHC and GRUPE023 only refresh (a PREPARE item of that name is a general table). Each
// transfer registers its operations where it is built; until then its key is not available.
class DatasetRegistry {
public:
    void add(const QString& key, TransferOperation refresh, TransferOperation prepare);
    void setGeneral(TransferOperation refresh, TransferOperation prepare);

    static bool isKey(TransferKind kind, const QString& name);
    // The operation for an item of a command list, or none when its transfer is not available.
    const TransferOperation* find(TransferKind kind, const QString& name) const;
    // The operation a page of the window starts: the dataset's own (also one the command list does not
    // know, as the preparation of ANALIZEHC), or the general transfer for an empty key.
    const TransferOperation* operation(TransferKind kind, const QString& key) const;

private:
    struct Entry {
        TransferOperation refresh;
        TransferOperation prepare;
    };
    static const TransferOperation* pick(TransferKind kind, const Entry& entry);

    std::map<QString, Entry> m_datasets;
    Entry m_general;
};

} // namespace zu::palvin
