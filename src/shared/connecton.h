#pragma once

#include "logon/logon.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zu {

// The log-on dialog of both programs; the opener's options choose its title and boxes ("Sysdba" or
// "Shrani nastavitev") and how it logs on by itself. Show it with exec(); afterwards the opener's session
// tells whether a connection exists.
class TfmConnectOn : public QDialog {
    Q_OBJECT
public:
    explicit TfmConnectOn(TConnectOnOpener& opener, QWidget* parent = nullptr);

    // Log on by itself when the dialog becomes active with a password present (for an opener that asks
    // the dialog).
    bool autoConnect = false;

    // A log-on after closing closes the dialog at once and logs on 500 ms later; exec() returns only after
    // that log-on, so the opener goes on with the connection made (or failed).
    int exec() override;

    TLogOn& logOnSteps() { return m_logOn; }

    QLineEdit* edUser;
    QLineEdit* edPassword;
    QComboBox* cbDatabases;
    QPushButton* btConnect;
    QPushButton* btExit;
    QCheckBox* cbSysdba = nullptr;           // with sysdbaChoice
    QCheckBox* cbShraniNastavitev = nullptr; // with saveChoice
    QTimer* tiAuto = nullptr;                // with logOnAfterClosing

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
