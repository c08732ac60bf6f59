#pragma once

#include <functional>
#include <optional>

namespace zu::palvin {

class DatasetRegistry;
class DezContext;

// How the window logs on: through the dialog, shown to a person, or with the dialog's log-on run at once
// because nobody could answer it.
enum class LogOnWay { Dialog, AtOnce };

// The decisions of the window's start-up and of its unattended run, without the window: with what it logs
// on and how, whether the command list runs, and with which exit code the program ends. The window only
// carries them out (its pages, the dialog, the caption, the timer, closing).
class StartUp {
public:
    // personPresent: a person can answer a window (there is a display); a single-command call may then
    // wait for them at the log-on. Command files never wait.
    StartUp(DezContext& context, const DatasetRegistry& registry, bool personPresent);

    // Nobody answers a window: a command file, or call parameters without a display. Messages then go to
    // the log, and questions take their safe answer.
    bool unattended() const;

    // Before every log-on of the window: outside multi-installation mode the dialog logs on by itself only
    // when connectGeslo found a password.
    LogOnWay prepareLogOn();

    // The first showing, up to the log-on: the folders, multi-installation mode, the command file's CONNECT
    // line.
    struct BeforeLogOn {
        bool foldersMissing = false; // the settings page is shown; the start-up goes on
        std::optional<int> exitCode; // the program ends before any log-on
        LogOnWay logOn = LogOnWay::Dialog;
    };
    BeforeLogOn beforeLogOn();

    // After the window's log-on.
    struct AfterLogOn {
        std::optional<int> exitCode; // the program ends
        bool multiUser = false;      // connected to a database of several installations
        bool runList = false;        // the unattended run starts (500 ms later)
    };
    AfterLogOn afterLogOn();

    // The unattended run: the command list, once per installation in multi-installation mode; the program's
    // exit code. afterConnect is told the connected state after every CONNECT.
    int runList(const std::function<void(bool connected)>& afterConnect);

private:
    DezContext& m_context;
    const DatasetRegistry& m_registry;
    bool m_personPresent;
};

} // namespace zu::palvin
