/*
 * Defines the logging categories declared in the header; Qt's filter rules select them by these
 * strings, as in "kavro.ui.debug=false".
 */
#include "platform/Log.h"

namespace platform
{

Q_LOGGING_CATEGORY(lcStation, "kavro.station")
Q_LOGGING_CATEGORY(lcThread, "kavro.thread")
Q_LOGGING_CATEGORY(lcUi, "kavro.ui")
Q_LOGGING_CATEGORY(lcSound, "kavro.sound")
Q_LOGGING_CATEGORY(lcSettings, "kavro.settings")
Q_LOGGING_CATEGORY(lcApplication, "kavro.application")
Q_LOGGING_CATEGORY(lcLibrary, "kavro.library")

} // namespace platform
