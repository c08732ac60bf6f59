#pragma once

#include "ground/dialogs.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace zu {

// The message dialog window: icon, word-wrapped text and the chosen buttons, sized in units of the
// font's average character width and height, centred on the screen, on top of the other windows.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                 QWidget* parent = nullptr);
    QPushButton* button(int index) const { return m_buttons[size_t(index)]; }
    QPushButton* defaultButton() const { return m_default; }
    QPushButton* escapeButton() const { return m_escape; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QPushButton*, 10> m_buttons{};
    QPushButton* m_default = nullptr;
    QPushButton* m_escape = nullptr;
    int m_helpContext = 0;
};

// The dialogs a person sees.
class QtDialogs : public Dialogs {
public:
    int message(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                int safeAnswer) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString directory(const QString& caption, const QString& dir) override;

    // What "Po&moč" opens; without a handler the button does nothing.
    static void setHelpHandler(std::function<void(int helpContext)> handler);
    static void showHelp(int helpContext);
};

} // namespace zu
