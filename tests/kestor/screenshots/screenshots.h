#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace zu {
class IniFile;
}

namespace zu::kestor {
class TfmMonitor;
class WindowRegistry;
} // namespace zu::kestor

namespace zu::test {

// What the screenshot of one window shows: the widget grabbed and the rows its main grid shows now.
struct ShotView {
    QWidget* grab = nullptr;
    std::function<int()> rows;
    // Reads the window again while it shows no rows yet (a lock comes and goes, a transaction ends).
    std::function<void()> refresh;
    // Once rows are shown, just before the grab (select a row, show its details).
    std::function<void()> beforeGrab;
};

// Opens one window (or one page of it) on the logged-on main window.
using OpenShot = std::function<ShotView(kestor::TfmMonitor&)>;

// The screenshots of Kestor's windows on a live instance, one PNG per registered window.
class Screenshots {
public:
    void add(const QString& name, OpenShot open) { m_shots.emplace_back(name, std::move(open)); }
    QStringList names() const;

    struct Written {
        QString name;
        QString file; // empty when the window could not be shown with rows
        int rows = 0;
        QString problem;
    };
    // Each window is grabbed once its main grid shows rows, read again every half second for up to
    // `wait`; a window that shows none, fails to read or shows a message gets no file but a problem.
    // The windows are closed after their grab.
    QList<Written> writeAll(kestor::TfmMonitor& monitor, const QString& folder,
                            std::chrono::milliseconds wait) const;

private:
    std::vector<std::pair<QString, OpenShot>> m_shots;
};

// The windows kestor's main registers, for a main window like the program's.
void registerProgramWindows(kestor::WindowRegistry& windows);
// Every Kestor window built so far; each later window adds its line here.
void addKestorWindows(Screenshots& shots);

// The rows a grid shows (for a grid that keeps an empty first line, the lines with text).
int rowsOf(const QAbstractItemView* grid);

// The demo's log-on in a settings file: instance, user and passwords saved, the password in the vault.
// zu::Error for a password the vault cannot give back as it is (empty, longer than the vault keeps).
void saveLogOn(IniFile& ini, const QString& instance, const QString& user, const QString& password);

// Shows the main window and logs on through its log-on dialog as the settings fill it in (no typing).
// Empty when the log-on stands, else what went wrong.
QString logOnAsSettingsSay(kestor::TfmMonitor& monitor, std::chrono::milliseconds wait);

} // namespace zu::test
