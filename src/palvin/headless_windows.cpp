#include "palvin/headless.h"

#include <QByteArray>
#include <QtGlobal>

namespace zu::palvin {

// Windows always has a desktop to show windows on.
bool chooseDisplayPlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    return chosen != "offscreen" && chosen != "minimal";
}

} // namespace zu::palvin
