/*
 * Holds the main window's menu and tool bar as plain tables, so the window can build both by
 * walking through them. Items refer to each other by component name: a sub-menu entry names its
 * parent, and a tool button names the menu item whose action it runs. Renaming an item therefore
 * means changing its name everywhere in both tables. Each table is built at the first call and
 * then shared by reference.
 */
#include "kestor/core/menus.h"

namespace zu::kestor {

const std::vector<TMenuItemDef>& monitorMenuItems() {
    // Names are plain ASCII, but captions hold letters such as "š" and have to be read as UTF-8.
    auto bar = [](const char* name, const char* text, bool needsConnection = false) {
        return TMenuItemDef{QLatin1String(name), QString::fromUtf8(text), {}, false, needsConnection};
    };
    auto sub = [](const char* name, const char* text, bool needsConnection = false) {
        return TMenuItemDef{QLatin1String(name), QString::fromUtf8(text), {}, true, needsConnection};
    };
    // The parent comes first in the argument list, so entries of one sub-menu line up in the table
    // below.
    auto in = [](const char* parent, const char* name, const char* text, bool needsConnection = false) {
        return TMenuItemDef{QLatin1String(name), QString::fromUtf8(text), QLatin1String(parent), false,
                            needsConnection};
    };
    // Takes the item by value and returns the changed copy, so it can be wrapped around bar, sub
    // or in.
    auto hidden = [](TMenuItemDef item) {
        item.hidden = true;
        return item;
    };
    auto checkable = [](TMenuItemDef item) {
        item.checkable = true;
        return item;
    };
    // The order here is the menu order, and a sub-menu stands before its entries. Entries of
    // "mnPravice", "mnAnalize" and "mnSplosno" leave needsConnection false because the sub-menu
    // itself carries it; "mnOdjava" sets its own, as its parent must stay open for logging on.
    static const std::vector<TMenuItemDef> items = {
        sub("mnPrijavaNastavitve", "&Prijava/Nastavitve"),
        in("mnPrijavaNastavitve", "mnPrijava", "&Prijava"),
        in("mnPrijavaNastavitve", "mnOdjava", "&Odjava", true),
        in("mnPrijavaNastavitve", "mnNastavitve", "&Nastavitve"),
        checkable(in("mnPrijavaNastavitve", "mnSQLDebug", "Vklop prikaza SQL stavkov")),
        in("mnPrijavaNastavitve", "mnInstalacija", "Instalacija"),
        bar("mnSistem", "Sistem", true),
        bar("mnPerformance", "Performance"),
        bar("mnUporabniki", "&Uporabniki", true),
        sub("mnPravice", "&Pravice", true),
        in("mnPravice", "mnUporabikGrupa", "&Uporabik,grupa"),
        in("mnPravice", "mnObjektnePravice", "&Objektne pravice"),
        bar("mnStorage", "&Upravljalec uskladiščenja", true),
        hidden(bar("mnMonitoring", "Monitoring", true)),
        sub("mnAnalize", "Analize", true),
        hidden(in("mnAnalize", "mnAnalizaSistema", "Sistem")),
        in("mnAnalize", "mnTabele", "Tabele"),
        in("mnAnalize", "mnTableSpace", "TableSpace"),
        in("mnAnalize", "mnKontrolaStruktur", "Kontrola struktur"),
        in("mnAnalize", "mnSpomin", "Spomin (objekti)"),
        sub("mnSplosno", "Splošno", true),
        in("mnSplosno", "mnRBS", "RBS-transakcije"),
        hidden(in("mnSplosno", "mnBloki", "Bloki")),
        in("mnSplosno", "mnOracleDatoteke", "Oracle datoteke"),
        in("mnSplosno", "mnUvozIzvoz", "Uvoz/Izvoz Oracle uporabnikov"),
        hidden(in("mnSplosno", "mnGesla", "Gesla")),
        hidden(bar("mnShranjevanje", "Shranjevanje")),
        bar("mnOProgramu", "O programu"),
        bar("mnIzhod", "&Izhod"),
    };
    return items;
}

const std::vector<TToolButtonDef>& monitorToolButtons() {
    // A button has no parent to rely on: "tbRightsUserRole" needs its own connection flag,
    // although its item "mnUporabikGrupa" takes that from "mnPravice".
    static const std::vector<TToolButtonDef> buttons = {
        {QStringLiteral("tbConnect"), QStringLiteral("Connect "), QStringLiteral("mnPrijava"), false},
        {QStringLiteral("tbSistem"), QStringLiteral("System"), QStringLiteral("mnSistem"), true},
        {QStringLiteral("tbUserRoles"), QStringLiteral("Users/Roles ...."), QStringLiteral("mnUporabniki"),
         true},
        {QStringLiteral("tbRightsUserRole"), QStringLiteral("Rights for User/Role"),
         QStringLiteral("mnUporabikGrupa"), true},
        {QStringLiteral("tbStorage"), QStringLiteral("Storage Manager"), QStringLiteral("mnStorage"), true},
        {QStringLiteral("tbExit"), QStringLiteral("Exit"), QStringLiteral("mnIzhod"), false},
    };
    return buttons;
}

} // namespace zu::kestor
