/*
 * Shows a text file read-only in a modal window. showResultsFile builds the window on the stack,
 * loads the file and blocks until it is closed. The window appears even when the file cannot be
 * read, with the reason in place of the text.
 */
#include "palvin/general/ui/fmresult.h"

#include "ground/codepage.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::palvin {

TfmResult::TfmResult(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmResult"));
    setWindowTitle(QStringLiteral("Spremembe"));
    resize(800, 600);
    meResult = new QPlainTextEdit(this);
    meResult->setObjectName(QStringLiteral("meResult"));
    meResult->setReadOnly(true);
    meResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    btIzhod = new QPushButton(QStringLiteral("Izhod"), this);
    btIzhod->setObjectName(QStringLiteral("btIzhod"));
    connect(btIzhod, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(meResult);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btIzhod);
    layout->addLayout(buttons);
}

void TfmResult::loadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        meResult->setPlainText(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(path, f.errorString()));
        return;
    }
    // The file is opened without text mode, so CR LF pairs survive decoding and are reduced to
    // single line feeds here.
    QString text = CodePage().decode(f.readAll());
    meResult->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void showResultsFile(const QString& path, QWidget* parent) {
    TfmResult window(parent);
    window.loadFile(path);
    window.exec();
}

} // namespace zu::palvin
