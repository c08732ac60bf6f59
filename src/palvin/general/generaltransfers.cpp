#include "palvin/general/generaltransfers.h"

#include "palvin/general/columncheck.h"
#include "palvin/shell/paths.h"
#include "palvin/shell/texthelpers.h"

namespace zu::palvin {

Struktura preberiStrukturo(DezContext& context, const QString& path) {
    const QString text = loadStructureText(path);
    DictionaryColumnCheck check(context.osOracle);
    Struktura s;
    readStructureFile(
        text, check, [&context](const QString& t) { return context.zamenjave(t); }, context.currUser, s);
    context.currTabela = s.tableName();
    return s;
}

GeneralRefresh::Result osveziSplosno(DezContext& context, GeneralRefresh& refresh, const Struktura& structure,
                                     const QString& structurePath, bool samoPreverjanje) {
    const QString owner =
        structure.ownerPrefix().isEmpty() ? context.currUser : structure.ownerPrefix().chopped(1);
    DezContext::TriggersOff triggers(context, owner, structure.tableName());
    return refresh.run(dbfPathOf(structurePath), samoPreverjanje);
}

QString structureFileOf(const DezContext& context, const DatasetItem& item) {
    return joinPath(item.path.isEmpty() ? context.currSaveDir : localPath(item.path),
                    item.name + QStringLiteral(".str"));
}

TransferResult refreshGeneralItem(DezContext& context, const DatasetItem& item) {
    context.initLogParameters();
    context.currTabela = item.name;
    const QString path = structureFileOf(context, item);
    const Struktura structure = preberiStrukturo(context, path);
    GeneralRefresh refresh(context, structure);
    const GeneralRefresh::Result r = osveziSplosno(context, refresh, structure, path, false);
    return {r.completed, r.failures()};
}

TransferResult prepareGeneralItem(DezContext& context, const DatasetItem& item) {
    const QString path = structureFileOf(context, item);
    const Struktura structure = preberiStrukturo(context, path);
    context.currSaveDir = FileDirName(path).fileDir;
    const GeneralPreparation::Result r =
        GeneralPreparation(context, structure).run(dbfPathOf(path), item.filter, false);
    return {!r.stopped, r.napak};
}

void registerGeneralTransfers(DatasetRegistry& registry) {
    registry.setGeneral(refreshGeneralItem, prepareGeneralItem);
}

} // namespace zu::palvin
