#pragma once

#include "db/core/driver.h"

namespace zu::db {

// The drivers a session can use: the embedded instances, then the installed Oracle client.
const std::vector<driver::Driver*>& drivers();

// A name that is both an embedded instance and a net service name of tnsnames.ora is ambiguous. The list
// carries it twice, each with its source appended ("TEST (embedded)", "TEST (tnsnames)"), and a log-on to
// the bare name is refused with a message that names both: nobody reaches the other database by mistake.
extern const QString embeddedMark; // " (embedded)"
extern const QString tnsnamesMark; // " (tnsnames)"

// The names of all drivers, sorted (letter case aside) and without duplicates.
QStringList serviceNames();

// The driver that serves a name of the list (or a typed one) and the name it is given, its mark removed.
// ORA-12154 when no driver serves it; an error naming both choices when the bare name is ambiguous.
struct Route {
    driver::Driver* driver = nullptr;
    QString service;
};
Route route(const QString& name);

} // namespace zu::db
