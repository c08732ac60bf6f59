#pragma once

#include "db/core/driver.h"

namespace zu::db {

// The drivers a session can use, in the order they are asked whether they serve a net service name.
const std::vector<driver::Driver*>& drivers();
// The driver for a net service name; ORA-12154 when none serves it.
driver::Driver& driverFor(const QString& service);

} // namespace zu::db
