#pragma once

#include "db/dataset.h"
#include "palvin/general/structure.h"

namespace zu::palvin {

// checkColumnExists: one dictionary query per column (dba_tab_columns), names bound as variables.
class DictionaryColumnCheck : public ColumnCheck {
public:
    explicit DictionaryColumnCheck(db::TOracleSession& session);

    void prepare(const QString& owner, const QString& table) override;
    bool exists(const QString& column) override;
    QString missingText(const QString& column) const override;

private:
    db::TOracleDataSet quDyn;
    QString m_owner;
    QString m_table;
};

} // namespace zu::palvin
