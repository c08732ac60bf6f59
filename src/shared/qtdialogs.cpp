/*
 * Builds message boxes by hand from Qt widgets and hands file and folder questions to Qt's own
 * dialogs. QtDialogs::message runs a TMessageForm modally on the stack; a clicked button passes
 * its result to done(), which makes exec() return it to the caller. Help requests go from the form
 * to one process-wide handler that setHelpHandler stores. Dialogs opened through QtDialogs take
 * the window active at that moment as their parent.
 */
#include "shared/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace zu {
namespace {

// Built on first use, so the handler can be set from a static initialiser without depending on
// construction order. It is returned by reference because setHelpHandler assigns through it.
std::function<void(int)>& helpHandler() {
    static std::function<void(int)> handler;
    return handler;
}

// SP_CustomBase serves as the mark for "no icon": the constructor then adds no image and the text
// starts at the left margin.
QStyle::StandardPixmap iconFor(DlgKind kind) {
    switch (kind) {
    case DlgKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case DlgKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case DlgKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case DlgKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case DlgKind::Custom:
        break;
    }
    return QStyle::SP_CustomBase;
}

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

} // namespace

// All positions are computed here and set as fixed geometry, without a layout, so text size comes
// first, then the button row, then the window that must hold both.
TMessageForm::TMessageForm(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext,
                           QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_helpContext(helpContext) {
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setSizeGripEnabled(true);

    const QFontMetrics fm(font());
    // Averages the 52 letters; the lower limit of 1 keeps margins and buttons from shrinking to
    // zero width.
    const int avgWidth = qMax(
        1, fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
    const int height = fm.height();
    // Widths count in quarters of the average character width, heights in eighths of the font
    // height. With a width of 6 and a height of 16, hMargin is 12, vSpacing 20 and a button 75 by
    // 28. Multiplying before dividing keeps the integer rounding small.
    const int hMargin = avgWidth * 8 / 4, vMargin = height * 8 / 8;
    const int hSpacing = avgWidth * 10 / 4, vSpacing = height * 10 / 8;
    const int buttonWidth = avgWidth * 50 / 4, buttonHeight = height * 14 / 8,
              buttonSpacing = avgWidth * 4 / 4;

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Text wraps at half the screen width; the zero height sets no limit, and the result is the
    // area the wrapped text needs.
    const QRect textRect = fm.boundingRect(QRect(0, 0, screen.width() / 2, 0), Qt::TextWordWrap, text);

    int textLeft = hMargin;
    int textHeight = textRect.height();
    const QStyle::StandardPixmap icon = iconFor(kind);
    if (icon != QStyle::SP_CustomBase) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
        image->setGeometry(hMargin, vMargin, 32, 32);
        textLeft += 32 + hSpacing;
        textHeight = qMax(textHeight, 32);
    }
    // The 2 extra pixels are counted again in textBlockWidth below, so both must change together.
    message->setGeometry(textLeft, vMargin, textRect.width() + 2, textHeight);

    int count = 0;
    for (int i = 0; i < 10; ++i)
        if (buttons & (1u << i)) ++count;
    // Three buttons of 75 with gaps of 6 need 237. qMax keeps an empty set from giving a negative
    // width.
    const int buttonsWidth = count * buttonWidth + qMax(0, count - 1) * buttonSpacing;
    const int textBlockWidth = textLeft - hMargin + textRect.width() + 2;
    const int clientWidth = qMax(textBlockWidth, buttonsWidth) + 2 * hMargin;
    const int clientHeight = vMargin + textHeight + vSpacing + buttonHeight + vMargin;

    int x = (clientWidth - buttonsWidth) / 2;
    const int defaultIndex = defaultButtonIndex(buttons);
    const int cancelIndex = cancelButtonIndex(buttons);
    for (int i = 0; i < 10; ++i) {
        if (!(buttons & (1u << i))) continue;
        const DialogButtonInfo& info = dialogButtons()[size_t(i)];
        auto* b = new QPushButton(QString::fromUtf16(info.caption), this);
        b->setObjectName(QLatin1String(info.name));
        b->setGeometry(x, vMargin + textHeight + vSpacing, buttonWidth, buttonHeight);
        // Buttons in a QDialog are auto-default unless this is off, and Enter would then follow
        // the focus instead of staying with m_default.
        b->setAutoDefault(false);
        x += buttonWidth + buttonSpacing;
        m_buttons[size_t(i)] = b;
        const int result = info.result;
        // Button 8 is help: it does not call done(), so the form stays open for an answer.
        if (i == 8)
            connect(b, &QPushButton::clicked, this, [this] { QtDialogs::showHelp(m_helpContext); });
        else
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    }
    // A negative index means no such button; the pointer then stays null.
    if (defaultIndex >= 0) {
        m_default = m_buttons[size_t(defaultIndex)];
        m_default->setDefault(true);
        m_default->setFocus();
    }
    if (cancelIndex >= 0) m_escape = m_buttons[size_t(cancelIndex)];

    resize(clientWidth, clientHeight);
    move(screen.center() - QPoint(clientWidth / 2, clientHeight / 2));
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    // Escape clicks the cancel button, so the caller gets the same result as from the mouse. The
    // base class would end the dialog with Rejected instead.
    if (event->key() == Qt::Key_Escape) {
        if (m_escape)
            m_escape->click();
        else
            done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(event);
}

int QtDialogs::message(const QString& text, DlgKind kind, DlgButtons buttons, int helpContext, int) {
    TMessageForm form(text, kind, buttons, helpContext, dialogParent());
    const int result = form.exec();
    // Closing the window by its frame ends exec() with Rejected, which callers receive as
    // mrCancel.
    return result == QDialog::Rejected ? mrCancel : result;
}

// Qt gives an empty string when the person cancels; this method and the two below pass it on
// unchanged.
QString QtDialogs::openFileName(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(dialogParent(), caption, dir, filter);
}

QString QtDialogs::directory(const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(dialogParent(), caption, dir);
}

void QtDialogs::setHelpHandler(std::function<void(int)> handler) {
    helpHandler() = std::move(handler);
}

void QtDialogs::showHelp(int helpContext) {
    // Calling an empty std::function throws, hence the test.
    if (helpHandler()) helpHandler()(helpContext);
}

} // namespace zu
