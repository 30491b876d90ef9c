/*
 * Declares the database logging category for the sources that write to it.
 */
#pragma once

#include <QLoggingCategory>

namespace platform::db
{
Q_DECLARE_LOGGING_CATEGORY(lcDb)
}
