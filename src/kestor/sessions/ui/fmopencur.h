/*
 * Declares a child window with two pages and three queries; sid and type are fixed at
 * construction, and FormActivate chooses the page and starts the reading.
 */
#pragma once

#include "db/dataset.h"
#include "kestor/shell/kestorchild.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zu::kestor {

class TThemedDBGrid;

// "Odprti kazalci ": the open cursors of one session (kind "OPEN") or the count per session of all.
class TfmOpenCur : public TKestorChild {
    Q_OBJECT
public:
    TfmOpenCur(KestorSession& session, const OpenWindow& openWindow, int sid = 0,
               const QString& type = QStringLiteral("OPEN"), QWidget* parent = nullptr);

    void FormActivate() override;
    void refreshSession();
    void refreshAll();

    // Matters for the kind "OPEN"; the count over all sessions does not use it.
    int currSID;
    QString currType;

    db::TOracleDataSet quOpenCur;
    db::TOracleDataSet quAllOpen;
    db::TOracleDataSet quAll;

    QStackedWidget* pages;
    QWidget* tsSession;
    QWidget* tsAll;
    QLineEdit* edFilter;
    QPushButton* btRefresh;
    QPushButton* btClose;
    TThemedDBGrid* dbgOpenCur;
    QLineEdit* edStevec;
    QPushButton* btAllRefresh;
    QPushButton* btAllClose;
    TThemedDBGrid* dbgAllOpen;

private:
    // Set once the session number stands in the title, so that it is added a single time.
    bool m_captioned = false;
};

} // namespace zu::kestor
