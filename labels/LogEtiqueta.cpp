/*
 * Defines the log category that the label code writes under.
 */
#include "labels/LogEtiqueta.h"

Q_LOGGING_CATEGORY(lcEtiqueta, "kavro.labels")
