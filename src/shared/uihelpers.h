#pragma once

#include <QValidator>

class QLineEdit;

namespace zu {

// A password edit that shows "*" for each typed character, whatever the style's own character is.
void setPasswordEcho(QLineEdit* edit);

// Letters become capitals as they are typed.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
void setUpperCase(QLineEdit* edit);

} // namespace zu
