/*
 * Logs the main window on through its own modal dialog and then turns each registered opener into
 * a PNG or a stated problem. The log-on comes first, as the openers read the live instance through
 * the main window's session. For each shot writeAll opens the view, reads it again until it counts
 * rows, runs its last step, grabs it and closes it before the next. While either part runs, the
 * program's dialogs are replaced by ones that only collect their texts, so no message can block
 * the run, and a collected text counts as a problem. A shot that fails does not stop those after
 * it.
 */
#include "screenshots.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "kestor/core/current.h"
#include "kestor/shell/fmmonitor.h"
#include "shared/connecton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <exception>

namespace zu::test {

namespace {

// Waits in an event loop instead of sleeping, so the windows go on painting and their timers go on
// firing between two reads.
void pause(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// zu::Error carries its text as a QString in message(); what() of other exceptions is taken as
// text in the local encoding.
QString reason(const std::exception& e) {
    if (const auto* error = dynamic_cast<const zu::Error*>(&e)) return error->message();
    return QString::fromLocal8Bit(e.what());
}

// Every message a window shows while its screenshot is made is kept; none is waited for.
class Messages {
public:
    // The lambda holds this object's address, which is why the class cannot be copied. The dialogs
    // installed before are kept and put back by the destructor, also when an exception ends the
    // scope.
    Messages()
        : m_previous(installDialogs(
              std::make_unique<UnattendedDialogs>([this](const QString& text) { m_texts << text; }))) {}
    ~Messages() { installDialogs(std::move(m_previous)); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    // Hands over the texts and leaves an empty list, so a message is reported for one shot only.
    QStringList takeAll() { return std::exchange(m_texts, {}); }

private:
    // Declared before m_previous so that the list already exists when the constructor installs
    // dialogs that write to it.
    QStringList m_texts;
    std::unique_ptr<Dialogs> m_previous;
};

// The main window stays open for the next shot; a separate window is closed by itself and MDI
// children through their area. Null is allowed, as a view that did not open has nothing grabbed.
// Deferred deletes are asked for by type because processEvents alone may leave them pending, and
// the old window would then still exist when the next one opens.
void closeShot(kestor::TfmMonitor& monitor, QWidget* grabbed) {
    if (grabbed && grabbed != &monitor && grabbed->isWindow()) grabbed->close();
    monitor.mdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

QStringList Screenshots::names() const {
    QStringList out;
    for (const auto& shot : m_shots)
        out << shot.first;
    return out;
}

QList<Screenshots::Written> Screenshots::writeAll(kestor::TfmMonitor& monitor, const QString& folder,
                                                  std::chrono::milliseconds wait) const {
    // A folder that cannot be made is noticed when the first file is saved, as "cannot write".
    QDir().mkpath(folder);
    Messages messages;
    QList<Written> written;
    for (const auto& [name, open] : m_shots) {
        Written w;
        w.name = name;
        // When the opener throws, the view keeps its null grab and empty functions, and the steps
        // below are skipped because a problem is set.
        ShotView view;
        try {
            view = open(monitor);
        } catch (const std::exception& e) {
            w.problem = QStringLiteral("does not open: %1").arg(reason(e));
        }
        if (w.problem.isEmpty() && (!view.grab || !view.rows)) w.problem = QStringLiteral("nothing to grab");
        if (w.problem.isEmpty()) {
            QString lastError;
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents();
            // The rows are counted before the time is checked, so a window that has rows at once
            // is never read again and even a wait of 0 gets one count. With 20 s and a pause of
            // 500 ms there are at most about 40 further reads.
            while ((w.rows = view.rows()) == 0 && timer.elapsed() < wait.count()) {
                pause(std::chrono::milliseconds(500));
                if (!view.refresh) continue;
                try {
                    view.refresh();
                    // A read that works clears an earlier failure, so the report names an error
                    // only when the last read failed.
                    lastError.clear();
                } catch (const std::exception& e) {
                    lastError = reason(e);
                }
            }
            if (w.rows == 0)
                w.problem = lastError.isEmpty() ? QStringLiteral("shows no rows")
                                                : QStringLiteral("shows no rows: %1").arg(lastError);
        }
        if (w.problem.isEmpty() && view.beforeGrab) {
            try {
                view.beforeGrab();
            } catch (const std::exception& e) {
                w.problem = reason(e);
            }
        }
        // Lets the selection and details set by beforeGrab be painted, and lets messages still on
        // their way arrive before they are collected.
        QCoreApplication::processEvents();
        // The texts are taken even when a problem is already set, so they cannot be blamed on the
        // next window. A message fails the shot although rows were shown.
        if (const QStringList said = messages.takeAll(); w.problem.isEmpty() && !said.isEmpty())
            w.problem = QStringLiteral("said: %1").arg(said.join(QStringLiteral(" | ")));
        if (w.problem.isEmpty()) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
            if (view.grab->grab().save(file, "PNG"))
                w.file = file;
            else
                w.problem = QStringLiteral("cannot write %1").arg(file);
        }
        // Runs for failed shots as well, since a window may be open although its rows or its last
        // step failed.
        closeShot(monitor, view.grab);
        // Drops what the closing itself made the window say.
        messages.takeAll();
        written << w;
    }
    return written;
}

// In a table widget a row counts only with text in its first column: five lines with the first one
// empty give 4. Other views give their model's row count, and a missing grid or model gives 0.
int rowsOf(const QAbstractItemView* grid) {
    if (!grid || !grid->model()) return 0;
    if (const auto* table = qobject_cast<const QTableWidget*>(grid)) {
        int rows = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            if (const QTableWidgetItem* item = table->item(r, 0); item && !item->text().isEmpty()) ++rows;
        return rows;
    }
    return grid->model()->rowCount();
}

// The password is encrypted and decrypted as a trial before anything is written, so a refused one
// leaves the settings unchanged.
void saveLogOn(IniFile& ini, const QString& instance, const QString& user, const QString& password) {
    // The vault keeps a password in upper case, cut to its length; the instance compares without regard
    // to letter case, so only what the cut or the trim would change is refused.
    if (password.isEmpty() || TKript::deKriptiraj(instance, user, TKript::kriptiraj(instance, user, password))
                                      .compare(password, Qt::CaseInsensitive) != 0)
        throw zu::Error(QStringLiteral("the password vault keeps passwords of 1 to %1 characters without "
                                       "blanks at the end; choose another password")
                            .arg(TKript::kLength));
    const QString section = kestor::TKestorCurrent::kSection;
    QList<IniValue> values{{section, QStringLiteral("CURR_SERVER"), instance},
                           {section, QStringLiteral("CURR_USER"), user},
                           {section, QStringLiteral("CURR_SHRANI"), kestor::TKestorCurrent::kPasswordsSaved}};
    if (const auto saved = TKript::vnosGesla(instance, user, user, password)) values << *saved;
    // Log-on and password are written in one call, after all values have been gathered.
    ini.writeValues(values);
}

// The modal dialog holds up the code that shows it, so the timer set up here presses its buttons
// from within the dialog's own event loop.
QString logOnAsSettingsSay(kestor::TfmMonitor& monitor, std::chrono::milliseconds wait) {
    Messages messages;
    QString problem;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer timer;
    timer.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfmConnectOn*>(QApplication::activeModalWidget());
        // Text in the user field is the sign that the settings have been filled in; until then
        // each tick returns and tries again, up to the wait.
        const bool filled = dialog && dialog->isActiveWindow() && !dialog->edUser->text().isEmpty();
        if (!filled) {
            if (timer.elapsed() < wait.count()) return;
            problem = dialog ? QStringLiteral("the log-on dialog is not filled in from the settings")
                             : QStringLiteral("no log-on dialog");
            poll.stop();
            if (dialog) dialog->btExit->click();
            return;
        }
        // Stopped before the click, since connecting may run events and a further tick would press
        // the button twice.
        poll.stop();
        if (dialog->edPassword->text().isEmpty())
            problem =
                QStringLiteral("the settings give no saved password for %1").arg(dialog->edUser->text());
        else
            dialog->btConnect->click();
        // A dialog still visible did not log on. Leaving it lets the start of the program go on
        // instead of waiting for a person.
        if (dialog->isVisible()) dialog->btExit->click();
    });
    QEventLoop started;
    QObject::connect(&monitor, &kestor::TfmMonitor::started, &started, &QEventLoop::quit);
    // Ends the loop even if the main window never reports its start. It gets twice the wait, 40 s
    // for 20 s, so that the poll's own time limit comes first.
    QTimer::singleShot(wait * 2, &started, &QEventLoop::quit);
    poll.start();
    monitor.show();
    monitor.activateWindow();
    started.exec();
    if (const QStringList said = messages.takeAll(); !said.isEmpty())
        problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) + said.join(QStringLiteral(" | "));
    // Checked last, so a log-on that failed without a word is still reported.
    if (problem.isEmpty() && !monitor.session().osOracle.Connected())
        problem = QStringLiteral("not logged on");
    return problem;
}

} // namespace zu::test
