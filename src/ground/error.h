#pragma once

#include <QString>
#include <stdexcept>

namespace zu {

// An error that crosses layers (file, settings, process); its text is shown to the person as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace zu
