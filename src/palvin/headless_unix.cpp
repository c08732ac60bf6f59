/*
 * Decides from the environment whether windows can be shown: an explicit QT_QPA_PLATFORM wins,
 * macOS counts as having a display, and otherwise DISPLAY or WAYLAND_DISPLAY must be set.
 */
#include "palvin/headless.h"

#include <QByteArray>
#include <QtGlobal>

namespace zu::palvin {

bool chooseDisplayPlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) return chosen != "offscreen" && chosen != "minimal";
#if defined(Q_OS_MACOS)
    return true;
#else
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return false;
#endif
}

} // namespace zu::palvin
