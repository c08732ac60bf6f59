/*
 * Merges the service names of two drivers into one list and maps a chosen or typed name back to
 * the driver that serves it. A name found in both sources gets a mark on the way out, and routing
 * strips that mark to pick the driver. Both directions compare without regard to letter case and
 * ask the drivers afresh on each call.
 */
#include "db/drivers.h"

#include "db/core/error.h"
#include "db/embedded/driver.h"
#include "db/oci/driver.h"

namespace zu::db {

const QString embeddedMark = QStringLiteral(" (embedded)");
const QString tnsnamesMark = QStringLiteral(" (tnsnames)");

namespace {

// Built on first use and kept until exit, so the pointers handed out in the driver list and in a
// Route stay valid.
embedded::EmbeddedDriver& embeddedDriver() {
    static embedded::EmbeddedDriver d;
    return d;
}

oci::OciDriver& ociDriver() {
    static oci::OciDriver d;
    return d;
}

bool listed(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

const std::vector<driver::Driver*>& drivers() {
    static const std::vector<driver::Driver*> all{&embeddedDriver(), &ociDriver()};
    return all;
}

QStringList serviceNames() {
    const QStringList embedded = embeddedDriver().serviceNames();
    const QStringList tns = ociDriver().serviceNames();
    QStringList names;
    for (const QString& n : embedded)
        names << (listed(tns, n) ? n + embeddedMark : n);
    for (const QString& n : tns)
        names << (listed(embedded, n) ? n + tnsnamesMark : n);
    names.sort(Qt::CaseInsensitive);
    // Dropping repeats by looking only at the last name kept works because the sort ignores case
    // too: "TEST" and "test" end up adjacent.
    QStringList unique;
    for (const QString& n : names)
        if (unique.isEmpty() || unique.back().compare(n, Qt::CaseInsensitive) != 0) unique << n;
    return unique;
}

Route route(const QString& typed) {
    const QString name = typed.trimmed();
    if (name.endsWith(embeddedMark, Qt::CaseInsensitive)) {
        // "TEST (embedded)" loses its 11-character mark and leaves "TEST". If the bare name is not
        // served, the other branches are skipped and control reaches the ORA-12154 below.
        const QString bare = name.chopped(embeddedMark.size()).trimmed();
        if (embeddedDriver().serves(bare)) return {&embeddedDriver(), bare};
    } else if (name.endsWith(tnsnamesMark, Qt::CaseInsensitive)) {
        const QString bare = name.chopped(tnsnamesMark.size()).trimmed();
        if (listed(ociDriver().serviceNames(), bare)) return {&ociDriver(), bare};
    } else if (embeddedDriver().serves(name)) {
        if (listed(ociDriver().serviceNames(), name))
            throw EOracleError(0,
                               QStringLiteral("%1 names both an embedded instance and a net service name of "
                                              "tnsnames.ora: choose \"%1%2\" or \"%1%3\".")
                                   .arg(name, embeddedMark, tnsnamesMark));
        return {&embeddedDriver(), name};
    } else if (ociDriver().serves(name)) {
        return {&ociDriver(), name};
    }
    throw EOracleError::ora(12154, QStringLiteral("TNS:could not resolve the connect identifier specified"));
}

} // namespace zu::db
