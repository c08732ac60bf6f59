#pragma once

#include "palvin/datasets/fixedrun.h"
#include "palvin/shell/datasetregistry.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zu::palvin {

class DezContext;

// The filter of the code lists' preparation ("Z%,P1%,G34"): one LIKE pattern per item between commas,
// blanks around an item dropped. The condition names the patterns as bind variables f1, f2 ...; without
// a pattern it selects nothing.
struct CodeListFilter {
    QString condition;
    QStringList patterns;
};
CodeListFilter codeListFilter(const QString& text);

struct CodeListPreparation {
    bool done = false; // the files were made and written
    int heads = 0;
    int entries = 0;
};

// prepareCodeLists: the heads the filter chooses (system lists only, every kind in replication mode) and
// the entries of the chosen system lists into KA000HED.DBF and KG000SS0.DBF of the save folder, with the
// source's time in KA000HED.CAS. progress(heads, entries) follows the rows written.
CodeListPreparation prepareCodeLists(DezContext& context, const QString& filter,
                                     const std::function<void(int heads, int entries)>& progress = {});

// refreshCodeLists: the heads and entries of the two files into the connected database (new ones
// inserted, changed descriptions updated), in the frame of FixedRun. Table 0 is KA000HED, 1 KG000SS0.
TransferResult refreshCodeLists(DezContext& context, bool checkOnly, const FixedRunHooks& hooks = {});

// SKS in a command list.
void registerCodeListTransfers(DatasetRegistry& registry);

} // namespace zu::palvin
