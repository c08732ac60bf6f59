#pragma once

#include "kestor/shell/fmmonitor.h"
#include "shared/connecton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace zu::test {

// Runs `act` on the next log-on dialog as soon as it is shown modally, then leaves the dialog with
// "&Izhod" if it is still open.
inline void onConnectDialog(std::function<void(TfmConnectOn&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, tries] {
        auto* dialog = qobject_cast<TfmConnectOn*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow()) {
            if (++*tries > 1000) {
                ADD_FAILURE() << "no log-on dialog";
                poll->deleteLater();
                poll->stop();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*dialog);
        if (dialog->isVisible()) dialog->btExit->click();
    });
    poll->start();
}

// Types a log-on into the dialog and presses "&Prijava".
inline std::function<void(TfmConnectOn&)> typeLogOn(const QString& user, const QString& password,
                                                    const QString& database, bool sysdba = false) {
    return [=](TfmConnectOn& d) {
        d.edUser->setText(user);
        d.edPassword->setText(password);
        d.cbDatabases->setCurrentText(database);
        if (d.cbSysdba) d.cbSysdba->setChecked(sysdba);
        d.btConnect->click();
    };
}

// Shows the main window and answers its first log-on dialog; true once its start-up is over.
inline bool startMonitor(kestor::TfmMonitor& monitor, std::function<void(TfmConnectOn&)> act) {
    onConnectDialog(std::move(act));
    QSignalSpy started(&monitor, &kestor::TfmMonitor::started);
    monitor.show();
    return started.wait(10000);
}

} // namespace zu::test
