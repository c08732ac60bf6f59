#pragma once

#include "palvin/datasets/fixedrun.h"
#include "palvin/shell/datasetregistry.h"

#include <QString>
#include <functional>

namespace zu::palvin {

class DezContext;

struct PrintFormPreparation {
    bool done = false;
    int forms = 0;
    int fields = 0;
    int parts = 0;
};

// preparePrintForms: the active forms the filter chooses ("%" or empty: all; else form numbers "40,41",
// refused with zu::Error when they are not) with their active fields and parts into KA900REP.DBF,
// KA901RAT.DBF and KA902RPR.DBF of the save folder.
PrintFormPreparation
preparePrintForms(DezContext& context, const QString& filter,
                  const std::function<void(int forms, int fields, int parts)>& progress = {});

// refreshPrintForms: a form is matched by its description, a field by its ORDIN901 within the form, a part
// by its description within the form. New forms and parts take the number above the target's highest
// (read again before each insert, and again when a concurrent insert took it), new fields a number of
// ZULA.getSequence('KA901RAT'); existing rows that differ are updated only when their form's file row
// carries "*". Tables 0 KA900REP, 1 KA901RAT, 2 KA902RPR.
TransferResult refreshPrintForms(DezContext& context, bool checkOnly, const FixedRunHooks& hooks = {});

// OBR in a command list.
void registerPrintFormTransfers(DatasetRegistry& registry);

} // namespace zu::palvin
