#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace zu {

// Kinds of message (the icon): warning, error, information, confirmation, custom (no icon).
enum class DlgKind : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// The ten buttons in their fixed order; a call names the buttons it wants as a set of these bits.
enum DlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbHelp = 1u << 8,
    mbPopravi = 1u << 9,
};
using DlgButtons = unsigned;
constexpr DlgButtons mbYesNo = mbYes | mbNo;
constexpr DlgButtons mbOKCancel = mbOK | mbCancel;

// Results of the buttons; a dialog closed otherwise gives mrCancel.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
              mrAll = 12;

struct DialogButtonInfo {
    const char16_t* caption; // with the accelerator mark '&'
    const char* name;
    int result;
};
const std::array<DialogButtonInfo, 10>& dialogButtons();
// Index (0..9) of the Enter and Esc buttons of a set, or -1 when the set has none of the candidates.
int defaultButtonIndex(DlgButtons buttons);
int cancelButtonIndex(DlgButtons buttons);

// The one seam through which every message, question and file dialog of both programs goes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The result of the pressed button. safeAnswer is the result an unattended run takes; 0 means the
    // result of the set's cancel button (Esc).
    virtual int message(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                        int safeAnswer) = 0;
    // Empty text when the person cancels.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString directory(const QString& caption, const QString& dir) = 0;
};

Dialogs& dialogs();
// Installs the implementation for the whole program and returns the one it replaces.
std::unique_ptr<Dialogs> installDialogs(std::unique_ptr<Dialogs> implementation);

// The program's message dialog: Slovenian captions, Yes = 6, No = 7.
int messageDialog(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext = 0,
                  int safeAnswer = 0);
// A plain notice with an OK button.
void showMessage(const QString& text);

// For unattended runs: never blocks; hands every text to the log and takes the safe answer.
class UnattendedDialogs : public Dialogs {
public:
    using Log = std::function<void(const QString&)>;
    explicit UnattendedDialogs(Log log);
    int message(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                int safeAnswer) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString directory(const QString& caption, const QString& dir) override;

private:
    Log m_log;
};

// The answer an unattended run takes: safeAnswer when given, else the cancel button's result.
int unattendedAnswer(DlgButtons buttons, int safeAnswer);

} // namespace zu
