/*
 * Connects structure files with the general refresh and the general preparation, for callers that
 * already hold a structure and for command lists that know only an item. An item is turned into a
 * structure path, the file is read and refused if it gives no work, and the DBF path is derived
 * from that same path. The context is passed along and changed on the way, so the order of the
 * calls matters. The item handlers reach the command lists through the registry.
 */
#include "palvin/general/generaltransfers.h"

#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/general/columncheck.h"
#include "palvin/shell/texthelpers.h"
#include "palvin/shell/triggersoff.h"

namespace zu::palvin {

Struktura preberiStrukturo(DezContext& context, const QString& path) {
    const QString text = loadStructureText(path);
    DictionaryColumnCheck check(context.connection.osOracle);
    Struktura s;
    // The returned count or -1 is not used: a missing column has already been shown in a message,
    // and the structure goes on with that column in it.
    readStructureFile(
        text, check, [&context](const QString& t) { return context.scope.zamenjave(t); },
        context.connection.currUser, s);
    // Reached only after a successful read, so a refused file leaves the earlier currTabela in
    // place.
    context.flags.currTabela = s.tableName();
    return s;
}

GeneralRefresh::Result osveziSplosno(DezContext& context, GeneralRefresh& refresh, const Struktura& structure,
                                     const QString& structurePath, bool samoPreverjanje) {
    // The prefix carries its dot, so "ZULA." is chopped to "ZULA"; a table named without an owner
    // belongs to the current user.
    const QString owner =
        structure.ownerPrefix().isEmpty() ? context.connection.currUser : structure.ownerPrefix().chopped(1);
    // Has to be a named object: it lives until run has returned or thrown, while a temporary would
    // be gone before the first record.
    TriggersOff triggers(context, owner, structure.tableName());
    return refresh.run(dbfPathOf(structurePath), samoPreverjanje);
}

namespace {

// A structure without its table or without columns would run every record into an error (or prepare a
// query that selects nothing): a command list refuses it before the first record.
Struktura structureOfItem(DezContext& context, const QString& path) {
    Struktura s = preberiStrukturo(context, path);
    if (s.empty() || s.aKolone.empty())
        throw Error(QStringLiteral(
                        "Strukturna datoteka %1 ne navaja tabele (TABELA=) ali nobenega stolpca (STRUKTURA).")
                        .arg(path));
    return s;
}

} // namespace

QString structureFileOf(const DezContext& context, const DatasetItem& item) {
    return joinPath(item.path.isEmpty() ? context.folders.currSaveDir : localPath(item.path),
                    item.name + QStringLiteral(".str"));
}

TransferResult refreshGeneralItem(DezContext& context, const DatasetItem& item) {
    context.initLogParameters();
    // Set before the read, so that an error there meets this item's name; a good read replaces it
    // with the table name from the file.
    context.flags.currTabela = item.name;
    const QString path = structureFileOf(context, item);
    const Struktura structure = structureOfItem(context, path);
    GeneralRefresh refresh(context, structure);
    const GeneralRefresh::Result r = osveziSplosno(context, refresh, structure, path, false);
    return {r.completed, r.failures()};
}

TransferResult prepareGeneralItem(DezContext& context, const DatasetItem& item) {
    const QString path = structureFileOf(context, item);
    const Struktura structure = structureOfItem(context, path);
    // Comes after the path is built, because an item without a path takes its folder from this
    // same currSaveDir.
    context.folders.currSaveDir = splitPath(path).folder;
    const GeneralPreparation::Result r =
        GeneralPreparation(context, structure).run(dbfPathOf(path), item.filter, false);
    return {!r.stopped, r.napak};
}

void registerGeneralTransfers(DatasetRegistry& registry) {
    registry.setGeneral(refreshGeneralItem, prepareGeneralItem);
}

} // namespace zu::palvin
