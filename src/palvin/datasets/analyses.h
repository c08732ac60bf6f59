#pragma once

#include "palvin/datasets/fixedrun.h"
#include "palvin/shell/datasetregistry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace zu::palvin {

class DezContext;

// The filter of the analyses' preparation: "%" or empty for all, else analysis codes separated by commas,
// each in single quotes or not ("'POR','AND'"); the codes are bound. A quote inside a code is refused
// (zu::Error).
QStringList analysisCodes(const QString& filter);

// A date as the files of this dataset carry it, without dots: "DDMMYYYY", or "DDMMYYYY HH:MI:SS" when it
// has a time of day; and back (an invalid QDateTime for an empty text, zu::Error for a text that is no
// such date).
QString dotlessDate(const QDateTime& value);
QDateTime fromDotlessDate(const QString& text);

struct AnalysisPreparation {
    bool done = false;
    int analyses = 0;
    int xmls = 0;
};

// prepareAnalysisDefinitions: the active analyses with a code (and an HC) that the filter chooses into
// PR908CXR.DBF, with their HC's code in CODE_055, and their active XML descriptions, the XML text whole in
// a memo field, into I_XML_X03.DBF. POPRAVI is "*" when the target may update an existing analysis
// (update), empty otherwise.
AnalysisPreparation
prepareAnalysisDefinitions(DezContext& context, const QString& filter, bool update,
                           const std::function<void(int analyses, int xmls)>& progress = {});

// refreshAnalysisDefinitions: an analysis is matched by its code. A new one is inserted with its XML
// description, an existing one whose texts, date or XML differ is updated with it when its file row
// carries "*"; each analysis with its XML is one transaction (the XML written through the CLOB the
// statement returns), rolled back whole on a failure. An analysis whose HC or XML row is missing is
// skipped, counted and listed. Tables 0 PR908CXR, 1 I_XML_X03.
TransferResult refreshAnalysisDefinitions(DezContext& context, bool checkOnly,
                                          const FixedRunHooks& hooks = {});

// ANALIZEHC in a command list (refresh; its preparation only from its page).
void registerAnalysisTransfers(DatasetRegistry& registry);

} // namespace zu::palvin
