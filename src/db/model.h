#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace zu::db {

class TOracleDataSet;

// A table model over a data set for every grid: column titles are the field names, rows are fetched as
// the view scrolls (canFetchMore/fetchMore), values show as the data set's AsString shows them.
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

private:
    void reset();

    QPointer<TOracleDataSet> m_ds;
    int m_rows = 0;
    int m_columns = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zu::db
