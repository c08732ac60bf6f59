#pragma once

#include "logon/logon.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zu {

// The log-on dialog of both programs. Kestor's variant ("Prijava") adds "Sysdba" and the access rule;
// Palvin's ("Connect") adds "Shrani nastavitev" and the automatic log-on. Show it with exec(); afterwards
// the opener's session tells whether a connection exists.
class TfmConnectOn : public QDialog {
    Q_OBJECT
public:
    explicit TfmConnectOn(TKestorConnectOpener& opener, QWidget* parent = nullptr);
    explicit TfmConnectOn(TPalvinConnectOpener& opener, QWidget* parent = nullptr);

    // Kestor: log on by itself when the dialog becomes active with a password present.
    bool autoConnect = false;

    // Palvin's automatic log-on closes the dialog at once and logs on 500 ms later; exec() returns only
    // after that log-on, so the opener goes on with the connection made (or failed).
    int exec() override;

    TLogOn& logOnSteps() { return m_logOn; }

    QLineEdit* edUser;
    QLineEdit* edPassword;
    QComboBox* cbDatabases;
    QPushButton* btConnect;
    QPushButton* btExit;
    QCheckBox* cbSysdba = nullptr;           // Kestor only
    QCheckBox* cbShraniNastavitev = nullptr; // Palvin only
    QTimer* tiAuto = nullptr;                // Palvin only

signals:
    void autoLogOnDone();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    // Fills the fields from the opener: when the dialog is shown and after a failed attempt, never on a
    // mere return from another program (that would throw away what was typed).
    void FormActivate();
    void btConnectClick();
    void tiAutoTimer();

    TLogOn m_logOn;
    bool m_autoTried = false;
    bool m_activating = false;
    bool m_fillPending = false;
};

} // namespace zu
