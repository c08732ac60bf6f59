#pragma once

#include "palvin/general/structure.h"
#include "palvin/shell/dezcontext.h"

#include <QDateTime>
#include <functional>

namespace zu::palvin {

// The general preparation (prepareGeneralTable): the rows of the structure's table, in the order of the
// query, into the structure's DBF file. Every value travels as text: numbers with '.' whatever the
// locale, dates as "DD.MM.YYYY" with the time when it is not midnight, long texts whole into the memo
// file.
class GeneralPreparation {
public:
    GeneralPreparation(DezContext& context, const Struktura& structure);

    // Every 100 rows and at the end, with the rows written so far (edPrStevec); a window also lets its
    // "Prekini" button work here.
    std::function<void(int rows)> onProgress;

    struct Result {
        int rows = 0;         // records written
        int napak = 0;        // rows not written: a number wider than its field (each in the log)
        int skrajsanih = 0;   // values cut to their field's width (each in the log)
        bool stopped = false; // "Prekini": the rows written so far replace the old file
        QString filter;       // the filter as run, with the replication condition
    };
    // dbfPath: the DBF file (dbfPathOf the structure file); filter: the user's own SQL, appended as the
    // query's second line; detail: a master/detail file, without the POPRAVI mark. The rows go into a new
    // file made from the structure beside the old one, which replaces the old file (and its memo file) at
    // the end, also after "Prekini"; a file whose fields differ from the structure is so replaced, with a
    // line in the log. Beside a file with the mark goes the source's time at the start of the query
    // (PreparedFrom). Throws the database's or the DBF file's error; the old file then stays as it was.
    Result run(const QString& dbfPath, const QString& filter, bool detail);

    // The replication condition joined to a filter: " where " or " and ", then
    // "datumipl>= to_date('<time>','DD.MM.YYYY HH24:MI')".
    static QString replicationFilter(const QString& filter, const QString& time);

private:
    bool hasDatumipl();
    QDateTime sourceTime();

    DezContext& m_context;
    const Struktura& m_structure;
};

} // namespace zu::palvin
