#pragma once

#include "platform/CriticalSection.h"

// Held by every label run that prints to a port, for its whole run, so that port labels of
// different runs never interleave. One for the process, alive until it ends.
platform::CriticalSection& SecaoImpressaoPorta();
