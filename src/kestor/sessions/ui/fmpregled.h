#pragma once

#include "db/dataset.h"

#include <QDialog>

class QPushButton;

namespace zu::kestor {

class KestorSession;
class TThemedDBGrid;

// "PREGLED": the rows of one dictionary view, fetched as the grid scrolls.
class TfmPregled : public QDialog {
    Q_OBJECT
public:
    explicit TfmPregled(KestorSession& session, QWidget* parent = nullptr);
    // Opens the view; zu::Error for a name that is not a plain name, EOracleError from the server.
    void openView(const QString& view);

    db::TOracleDataSet quPregled;
    TThemedDBGrid* dbgPregled;
    QPushButton* btZapri;
};

} // namespace zu::kestor
