#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace zu::db {

class TOracleDataSet;

// The vertical header data of a row under this role tells a grid how the data set stands on it: the
// current row while the data set edits it or inserts a row there, every other row browsing.
constexpr int kRowStateRole = Qt::UserRole + 0x4B53;
enum TModelRowState { rsBrowsing = 0, rsEditing = 1, rsInserting = 2 };

// A table model over a data set for every grid: column titles are the field names, rows are fetched as
// the view scrolls (canFetchMore/fetchMore), values show as the data set's AsString shows them. revert()
// cancels the data set's edit or new row.
class TOracleDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TOracleDataSetModel(TOracleDataSet* dataSet = nullptr, QObject* parent = nullptr);

    void setDataSet(TOracleDataSet* dataSet);
    TOracleDataSet* dataSet() const { return m_ds; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void revert() override;

private:
    void reset();

    QPointer<TOracleDataSet> m_ds;
    int m_rows = 0;
    int m_columns = 0;
    // While a change is announced, nothing fetches (a fetch would be a change inside the change).
    bool m_changing = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zu::db
