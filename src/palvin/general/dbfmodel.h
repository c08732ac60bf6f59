#pragma once

#include "palvin/dbf/xbasetext.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace zu::palvin {

// The records of a DBF file as a table for the DBF viewer: one row per record, one column per field
// (memo texts whole). Character fields can be corrected in place; each change is written at once.
// The file stays open (locked against other writers) while the model lives. A file that fails under it
// (damaged, cut short) is reported through the message dialog after the view's paint or edit is done:
// the first failed read once (records that cannot be read show empty), every failed change.
class DbfTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Throws EXBaseException when the file cannot be opened.
    explicit DbfTableModel(const QString& fileName, QObject* parent = nullptr);
    ~DbfTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bool isMemo(int column) const;
    void report(const QString& text) const;

    mutable TXBase m_table;
    mutable XBaseText m_text{m_table};
    // The record buffer no longer holds what the file has (a read or write failed): read it again.
    mutable bool m_stale = false;
    mutable bool m_readFailed = false;
    mutable QStringList m_reports;
};

} // namespace zu::palvin
