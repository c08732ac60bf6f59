/*
 * Sets up line edits for password and capital-letter entry through Qt's echo mode, style sheet and
 * validator.
 */
#include "shared/uihelpers.h"

#include <QLineEdit>

namespace zu {

void setPasswordEcho(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
    input = input.toUpper();
    return Acceptable;
}

void setUpperCase(QLineEdit* edit) {
    // The edit is the validator's parent and deletes it.
    edit->setValidator(new UpperCaseValidator(edit));
}

} // namespace zu
