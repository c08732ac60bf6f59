#pragma once

namespace zu::palvin {

// Before the application object exists: without a display to show windows on, palvin runs on Qt's
// offscreen platform (an unattended run from cron or a service). False when it had to choose it.
bool chooseDisplayPlatform();

} // namespace zu::palvin
