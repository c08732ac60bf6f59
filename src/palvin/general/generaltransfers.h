#pragma once

#include "palvin/general/generalprepare.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/shell/datasetregistry.h"

namespace zu::palvin {

// preberiStrukturo: loads the structure file and reads it (the column check reports what the table lacks).
// Throws zu::Error when the file cannot be read or is refused.
Struktura preberiStrukturo(DezContext& context, const QString& path);

// btOsSplosnoClick: the refresh, with the table's triggers switched off in replication mode.
GeneralRefresh::Result osveziSplosno(DezContext& context, GeneralRefresh& refresh, const Struktura& structure,
                                     const QString& structurePath, bool samoPreverjanje);

// The structure file of a general table named in a command list: the item's folder (else the save
// folder), the name, ".str".
QString structureFileOf(const DezContext& context, const DatasetItem& item);

// REFRESH and PREPARE of a general table by name, as the command list runs them.
TransferResult refreshGeneralItem(DezContext& context, const DatasetItem& item);
TransferResult prepareGeneralItem(DezContext& context, const DatasetItem& item);
void registerGeneralTransfers(DatasetRegistry& registry);

} // namespace zu::palvin
