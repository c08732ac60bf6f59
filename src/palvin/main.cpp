/*
 * Starts the program: it settles the display platform, builds the application object, fills the
 * registry of transfers and opens the main window with its pages. Without a display it goes on
 * only when call parameters are given, and otherwise ends with code 2. When the event loop is
 * over, the window's exit code becomes that of the process.
 */
#include "db/instances.h"
#include "palvin/datasets/analyses.h"
#include "palvin/datasets/codelists.h"
#include "palvin/datasets/parameters.h"
#include "palvin/datasets/printforms.h"
#include "palvin/datasets/ui/analysispages.h"
#include "palvin/datasets/ui/codelistpages.h"
#include "palvin/datasets/ui/parameterpages.h"
#include "palvin/datasets/ui/printformpages.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/general/ui/generalpages.h"
#include "palvin/headless.h"
#include "palvin/shell/ui/fmdez.h"
#include "shared/qtdialogs.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    const bool display = zu::palvin::chooseDisplayPlatform();
    if (!display && argc < 2) {
        // Nobody could answer the log-on dialog: an interactive run needs a display.
        std::fprintf(stderr, "palvin: ni zaslona (DISPLAY); brez klicnih parametrov ni mogoče delati.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("palvin"));
    QApplication::setApplicationDisplayName(QStringLiteral("OSVEŽEVANJE TABEL"));
    if (display) zu::installDialogs(std::make_unique<zu::QtDialogs>());
    zu::db::setInstancesFolder(zu::db::configuredInstancesFolder());

    // The transfers register here as they are built.
    zu::palvin::DatasetRegistry registry;
    zu::palvin::registerGeneralTransfers(registry);
    zu::palvin::registerCodeListTransfers(registry);
    zu::palvin::registerParameterTransfers(registry);
    zu::palvin::registerPrintFormTransfers(registry);
    zu::palvin::registerAnalysisTransfers(registry);

    // The registry is filled before the window receives it. mid(1) drops the program name, so
    // position 1 of CallParameters is the first real argument.
    zu::palvin::TfmDEZ window(zu::palvin::CallParameters(QApplication::arguments().mid(1)), registry,
                              {.personPresent = display});
    // The page objects are declared after the window and so are destroyed before it; GeneralPages
    // holds a reference to it.
    zu::palvin::GeneralPages generalPages(window);
    zu::palvin::CodeListPages codeListPages(window);
    zu::palvin::ParameterPages parameterPages(window);
    zu::palvin::PrintFormPages printFormPages(window);
    zu::palvin::AnalysisPages analysisPages(window);
    window.show();
    app.exec();
    return window.exitCode();
}
