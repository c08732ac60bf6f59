#pragma once

#include "ground/dialogs.h"

#include <deque>
#include <memory>
#include <vector>

namespace zu::test {

// Records every text that reaches the person and answers questions from a queue. A question (more than
// one button) without a queued answer fails the test and takes the cancel button.
class ScriptedDialogs : public Dialogs {
public:
    struct Call {
        QString text;
        DlgKind kind;
        DlgButtons buttons;
    };

    ScriptedDialogs& answer(int result) {
        m_answers.push_back(result);
        return *this;
    }
    ScriptedDialogs& file(const QString& path) {
        m_files.push_back(path);
        return *this;
    }

    const std::vector<Call>& calls() const { return m_calls; }
    QStringList texts() const;
    bool saw(const QString& fragment) const;
    void clear() { m_calls.clear(); }
    size_t pendingAnswers() const { return m_answers.size(); }

    int message(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                int safeAnswer) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString directory(const QString& caption, const QString& dir) override;

private:
    QString nextFile(const QString& caption);

    std::vector<Call> m_calls;
    std::deque<int> m_answers;
    std::deque<QString> m_files;
};

// Installs a ScriptedDialogs for the life of the object and puts the previous seam back afterwards.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;
    ScriptedDialogs* operator->() { return m_scripted; }
    ScriptedDialogs& operator*() { return *m_scripted; }

private:
    ScriptedDialogs* m_scripted;
    std::unique_ptr<Dialogs> m_previous;
};

} // namespace zu::test
