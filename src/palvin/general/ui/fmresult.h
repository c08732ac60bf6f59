#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zu::palvin {

// "Spremembe": a refresh's results file, read-only.
class TfmResult : public QDialog {
    Q_OBJECT
public:
    explicit TfmResult(QWidget* parent = nullptr);
    // Loads the file (Windows-1250); a file that cannot be read shows the reason instead.
    void loadFile(const QString& path);

    QPlainTextEdit* meResult;
    QPushButton* btIzhod;
};

// Shows a results file modally.
void showResultsFile(const QString& path, QWidget* parent = nullptr);

} // namespace zu::palvin
