#pragma once

#include "db/core/driver.h"

namespace zu::db::embedded {

// The embedded instances as a driver: net service names are the instances of the instances folder.
class EmbeddedDriver : public driver::Driver {
public:
    QStringList serviceNames() override;
    bool serves(const QString& service) override;
    std::unique_ptr<driver::Connection> logOn(const driver::LogonParams& params) override;
};

} // namespace zu::db::embedded
