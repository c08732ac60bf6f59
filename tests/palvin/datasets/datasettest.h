#pragma once

#include "palvin/general/generaltest.h"

namespace zu::test {

// An instance with the tables of the fixed datasets, and the rows of the fixtures given.
inline QStringList datasetScripts(const QStringList& fixtures = {}) {
    QStringList scripts{QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
                        QStringLiteral("resources/zula_datasets.sql")};
    for (const QString& f : fixtures)
        scripts << QStringLiteral("tests/fixtures/datasets/") + f;
    return scripts;
}

// The rows of ARDA_UTIL.PALVIN as "kind|status".
inline QStringList runRecords(db::TOracleSession& s) {
    return queryRows(s, QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin order by datumrfs"));
}

} // namespace zu::test
