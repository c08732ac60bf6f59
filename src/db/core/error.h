#pragma once

#include "ground/error.h"

namespace zu::db {

// A database error as the server reports it: the ORA code and the whole message ("ORA-00942: table or
// view does not exist", several lines for PL/SQL). The one exception type of the access layer.
class EOracleError : public zu::Error {
public:
    EOracleError(int code, const QString& message) : zu::Error(message), m_code(code) {}
    int ErrorCode() const noexcept { return m_code; }

    // "ORA-" + the code in five digits + ": " + text.
    static EOracleError ora(int code, const QString& text);
    // The code of a text that begins with "ORA-nnnnn", else 0.
    static int codeOf(const QString& message);

private:
    int m_code;
};

} // namespace zu::db
