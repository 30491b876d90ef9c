#pragma once

#include "platform/Spooler.h"

#include <QString>

// The operator's message for a spooler job that did not print, by the step that failed.
QString MensagemSpooler(const platform::Spooler::Result& r);
