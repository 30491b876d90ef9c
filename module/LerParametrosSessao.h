#pragma once

#include <QStringList>

// Consumes the connection parameters the host left as "*BDE*" rows of kavro.kavro_session: returns
// them as name=value lines in n_value order (every "*BDE*" removed from the name, duplicates kept)
// and deletes the rows.
QStringList LerParametrosSessao(const QString& alias = QStringLiteral("Data_Base"));
