/*
 * Routes messages and file dialogs to one replaceable implementation and defines the button set
 * behind them. Until a program installs its own, an unattended implementation answers without
 * waiting and writes the texts to stderr. Button sets are bit masks whose bit numbers index the
 * button table, which gives each button its result.
 */
#include "ground/dialogs.h"

#include <cstdio>

namespace zu {
namespace {

// Created on first use, so a dialog call works even during static initialisation.
std::unique_ptr<Dialogs>& current() {
    static std::unique_ptr<Dialogs> instance = std::make_unique<UnattendedDialogs>(
        [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); });
    return instance;
}

int firstPresent(DlgButtons buttons, std::initializer_list<int> candidates) {
    // The order of the candidates decides, not the order of the bits.
    for (int index : candidates)
        if (buttons & (1u << index)) return index;
    return -1;
}

} // namespace

const std::array<DialogButtonInfo, 10>& dialogButtons() {
    // The position is the bit number in DlgButton, so the order must match that enum. Retry and
    // Popravi share mrRetry, so a caller cannot tell them apart by the result.
    static const std::array<DialogButtonInfo, 10> buttons = {{
        {u"&Da", "Yes", mrYes},
        {u"&Ne", "No", mrNo},
        {u"&OK", "OK", mrOk},
        {u"&Prekliči", "Cancel", mrCancel},
        {u"Pre&kini", "Abort", mrAbort},
        {u"Po&novi", "Retry", mrRetry},
        {u"Prez&ri", "Ignore", mrIgnore},
        {u"&Vse", "All", mrAll},
        {u"Po&moč", "Help", mrNone},
        {u"&Popravi", "Popravi", mrRetry},
    }};
    return buttons;
}

// OK, else Yes, else Retry.
int defaultButtonIndex(DlgButtons buttons) {
    return firstPresent(buttons, {2, 0, 5});
}
// Cancel, else No, else Ignore, else OK.
int cancelButtonIndex(DlgButtons buttons) {
    return firstPresent(buttons, {3, 1, 6, 2});
}

Dialogs& dialogs() {
    return *current();
}

std::unique_ptr<Dialogs> installDialogs(std::unique_ptr<Dialogs> implementation) {
    // The caller owns the returned object and can install it again later. The new one must not be
    // null, because dialogs() dereferences it.
    std::unique_ptr<Dialogs> previous = std::move(current());
    current() = std::move(implementation);
    return previous;
}

int messageDialog(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext, int safeAnswer) {
    return dialogs().message(text, kind, buttons, helpContext, safeAnswer);
}

void showMessage(const QString& text) {
    dialogs().message(text, DlgKind::Custom, mbOK, 0, mrOk);
}

int unattendedAnswer(DlgButtons buttons, int safeAnswer) {
    if (safeAnswer != 0) return safeAnswer;
    // For Yes and No without a safe answer, the cancel index is 1 and the result mrNo (7). A set
    // with only Retry has no cancel button and gives mrCancel (2).
    const int cancel = cancelButtonIndex(buttons);
    return cancel >= 0 ? dialogButtons()[size_t(cancel)].result : mrCancel;
}

UnattendedDialogs::UnattendedDialogs(Log log) : m_log(std::move(log)) {}

int UnattendedDialogs::message(const QString& text, DlgKind, DlgButtons buttons, int, int safeAnswer) {
    const int answer = unattendedAnswer(buttons, safeAnswer);
    if (m_log) m_log(text);
    return answer;
}

QString UnattendedDialogs::openFileName(const QString& caption, const QString&, const QString&) {
    if (m_log) m_log(caption);
    // Empty text reads as a cancelled dialog, so the caller takes its cancel path.
    return {};
}

QString UnattendedDialogs::saveFileName(const QString& caption, const QString&, const QString&) {
    if (m_log) m_log(caption);
    return {};
}

QString UnattendedDialogs::directory(const QString& caption, const QString&) {
    if (m_log) m_log(caption);
    return {};
}

} // namespace zu
