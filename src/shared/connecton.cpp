/*
 * Builds the log-on dialog and carries a log-on from the fields to m_logOn and back. Showing the
 * dialog marks a fill as due, and becoming the active window carries it out in FormActivate(),
 * which may also start an automatic log-on. The button and the automatic way both end in
 * btConnectClick(), which closes the dialog on success and refills it on failure. With
 * logOnAfterClosing the log-on runs from a timer once the dialog has closed, while exec() waits
 * for it in an event loop of its own.
 */
#include "shared/connecton.h"

#include "shared/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zu {

TfmConnectOn::TfmConnectOn(TConnectOnOpener& opener, QWidget* parent) : QDialog(parent), m_logOn(opener) {
    build();
}

// The options decide which optional widgets exist. Those left out stay null, and the later code
// tests for null instead of asking the options again.
void TfmConnectOn::build() {
    const LogOnOptions& options = m_logOn.options();
    setObjectName(QStringLiteral("fmConnectOn"));
    setWindowTitle(options.title);

    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    edUser = named(new QLineEdit(this), "edUser");
    edPassword = named(new QLineEdit(this), "edPassword");
    setPasswordEcho(edPassword);
    cbDatabases = named(new QComboBox(this), "cbDatabases");
    cbDatabases->setEditable(false);
    cbDatabases->setMinimumContentsLength(20);

    auto* form = new QFormLayout;
    form->addRow(named(new QLabel(QStringLiteral("Uporabnik:"), this), "laUser"), edUser);
    form->addRow(named(new QLabel(QStringLiteral("Geslo:"), this), "laPassword"), edPassword);
    form->addRow(named(new QLabel(QStringLiteral("Baza:"), this), "laDatabases"), cbDatabases);
    if (options.sysdbaChoice) {
        cbSysdba = named(new QCheckBox(QStringLiteral("Sysdba"), this), "cbSysdba");
        form->addRow(QString(), cbSysdba);
    }
    if (options.saveChoice) {
        cbShraniNastavitev =
            named(new QCheckBox(QStringLiteral("Shrani nastavitev"), this), "cbShraniNastavitev");
        form->addRow(QString(), cbShraniNastavitev);
    }
    if (options.logOnAfterClosing) {
        tiAuto = named(new QTimer(this), "tiAuto");
        tiAuto->setInterval(500);
        tiAuto->setSingleShot(false);
        connect(tiAuto, &QTimer::timeout, this, &TfmConnectOn::tiAutoTimer);
    }

    btConnect = named(new QPushButton(QStringLiteral("&Prijava"), this), "btConnect");
    btConnect->setDefault(true);
    btExit = named(new QPushButton(QStringLiteral("&Izhod"), this), "btExit");
    connect(btConnect, &QPushButton::clicked, this, &TfmConnectOn::btConnectClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btConnect);
    buttons->addWidget(btExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

int TfmConnectOn::exec() {
    m_autoTried = false;
    int result = QDialog::exec();
    // A timer still running here means that FormActivate() closed the dialog for a delayed log-on,
    // not that the person left it. The Rejected of that close is then replaced by the real outcome
    // from m_logOn.
    if (tiAuto && tiAuto->isActive()) {
        QEventLoop wait;
        connect(this, &TfmConnectOn::autoLogOnDone, &wait, &QEventLoop::quit);
        wait.exec();
        result = m_logOn.lConnect() ? Accepted : Rejected;
    }
    return result;
}

void TfmConnectOn::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; they must not cause a refill.
    if (!event->spontaneous()) m_fillPending = true;
}

void TfmConnectOn::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_fillPending) {
        // Cleared before the fill, so that an activation delivered during it does not ask for
        // another.
        m_fillPending = false;
        FormActivate();
    }
}

void TfmConnectOn::FormActivate() {
    // Drawing the dialog below may deliver another activation.
    if (m_activating) return;
    m_activating = true;
    const TLogOn::Shown shown = m_logOn.activate();
    edUser->setText(shown.user);
    edPassword->setText(shown.password);
    cbDatabases->clear();
    cbDatabases->addItems(shown.databases);
    cbDatabases->setCurrentIndex(shown.selected);
    // Lets the filled dialog be painted before an automatic log-on keeps this thread busy.
    QCoreApplication::processEvents();
    m_activating = false;

    // Once per showing: an automatic log-on that failed is not tried again when its message closes.
    if (m_autoTried || !m_logOn.wantsAutoLogOn(edPassword->text(), autoConnect)) return;
    // Set before the attempt, because a failed btConnectClick() comes back into this method and
    // would otherwise log on again without end.
    m_autoTried = true;
    if (tiAuto) {
        tiAuto->start();
        reject();
    } else {
        btConnectClick();
    }
}

void TfmConnectOn::btConnectClick() {
    TLogOn::Entry entry;
    entry.user = edUser->text();
    entry.password = edPassword->text();
    // Without a selected entry the index is -1 and the database name is passed on empty.
    entry.database = cbDatabases->currentIndex() >= 0 ? cbDatabases->currentText() : QString();
    entry.sysdba = cbSysdba && cbSysdba->isChecked();
    entry.shraniNastavitev = cbShraniNastavitev && cbShraniNastavitev->isChecked();
    if (m_logOn.logOn(entry)) {
        accept();
        return;
    }
    // The message has closed: the dialog shows the opener's values again for another try.
    FormActivate();
}

void TfmConnectOn::tiAutoTimer() {
    // The timer repeats, so it is stopped first: a log-on that shows a message runs events for
    // longer than 500 ms and would be started a second time.
    tiAuto->stop();
    btConnectClick();
    // Sent after a failure as well, since exec() waits for this signal and would otherwise not
    // return.
    emit autoLogOnDone();
}

} // namespace zu
