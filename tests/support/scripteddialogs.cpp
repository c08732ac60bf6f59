/*
 * Stands in for the dialogs during a test: each message or file request is recorded, then settled
 * from queues the test filled beforehand, first in, first out. ScopedDialogs installs such an
 * object and keeps a plain pointer to it, because ownership passes on with the installation.
 */
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace zu::test {

QStringList ScriptedDialogs::texts() const {
    QStringList list;
    for (const Call& c : m_calls)
        list << c.text;
    return list;
}

bool ScriptedDialogs::saw(const QString& fragment) const {
    for (const Call& c : m_calls)
        if (c.text.contains(fragment)) return true;
    return false;
}

int ScriptedDialogs::message(const QString& text, DlgKind kind, DlgButtons buttons, int, int) {
    m_calls.push_back({text, kind, buttons});
    // Each set bit is a button, and its position indexes dialogButtons(): 0x4 gives count 1 and
    // only 2, so it is answered at once and the queue stays untouched. 0x5 gives count 2 and takes
    // a queued answer, and so does 0.
    int count = 0, only = -1;
    for (int i = 0; i < 10; ++i)
        if (buttons & (1u << i)) {
            ++count;
            only = i;
        }
    if (count == 1) return dialogButtons()[size_t(only)].result;
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return unattendedAnswer(buttons, 0);
    }
    const int result = m_answers.front();
    m_answers.pop_front();
    return result;
}

QString ScriptedDialogs::nextFile(const QString& caption) {
    m_calls.push_back({caption, DlgKind::Custom, 0});
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << caption.toStdString();
        return {};
    }
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedDialogs::openFileName(const QString& caption, const QString&, const QString&) {
    return nextFile(caption);
}
QString ScriptedDialogs::saveFileName(const QString& caption, const QString&, const QString&) {
    return nextFile(caption);
}
QString ScriptedDialogs::directory(const QString& caption, const QString&) {
    return nextFile(caption);
}

ScopedDialogs::ScopedDialogs() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    m_scripted = scripted.get();
    m_previous = installDialogs(std::move(scripted));
}

ScopedDialogs::~ScopedDialogs() {
    // While an exception unwinds the test, leftover answers are a consequence and not reported.
    // The check precedes the swap, after which m_scripted may dangle.
    if (!std::uncaught_exceptions()) {
        EXPECT_EQ(m_scripted->pendingAnswers(), 0u) << "answers left unused";
    }
    installDialogs(std::move(m_previous));
}

} // namespace zu::test
