#pragma once

#include "palvin/datasets/fixedrun.h"
#include "palvin/shell/datasetregistry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zu::palvin {

class DezContext;

// The filters of the parameters' preparation, as statement parts with their bind variables.
//   Filter (007): "%" or empty for every active parameter, or the parameters' numbers: "5,6",
//   "sifra007 in (5,6)" or "where sifra007 in (5,6)". Anything else is refused (zu::Error).
//   Filter (107): "%" or empty for every value, or patterns of DEPEN107 ("0000,WS%"), bound.
struct ParameterFilter {
    std::vector<qint64> parameters; // empty: all
    QStringList dependencies;       // empty: all
};
ParameterFilter parameterFilter(const QString& filter007, const QString& filter107);

struct ParameterPreparation {
    bool done = false;
    int parameters = 0;
    int values = 0;
    int extensions = 0;
};

// prepareParameters: the active parameters the filters choose, their active values (only the defaults,
// DEPEN107 '0000', when onlyDefaults) and the values' active extensions into KA007PAR.DBF, PR107PAR.DBF
// and PR207EXT.DBF of the save folder. Throws zu::Error for a filter it refuses (before any file is made).
ParameterPreparation
prepareParameters(DezContext& context, const QString& filter007, const QString& filter107, bool onlyDefaults,
                  const std::function<void(int parameters, int values, int extensions)>& progress = {});

// refreshParameters: every parameter of the file that the target lacks (no active parameter of its class
// and attribute) is inserted with all its values and all their extensions, as one transaction: committed
// when every insert succeeded, rolled back otherwise. Existing parameters are left alone. The triggers
// BTKA007PAR, BTPR107PAR and BTPR207EXT of the target schema are off for the run and on again afterwards,
// also when it fails. Tables 0 KA007PAR, 1 PR107PAR, 2 PR207EXT.
TransferResult refreshParameters(DezContext& context, bool checkOnly, const FixedRunHooks& hooks = {});

// PARAM in a command list.
void registerParameterTransfers(DatasetRegistry& registry);

} // namespace zu::palvin
