#pragma once

#include "labels/TRastreioOrigem.h"
#include "platform/PrintRun.h"
#include "platform/db/Types.h"

#include <QString>
#include <QVariant>
#include <QVector>

// The printer text of one result row: every "<<NAME>>" of a column (present with exactly the
// column's text-facing name, replaced in any letter case) becomes the column's value as text, and
// every "<<UNICODE NAME>>" the column's hexadecimal UTF-16 text decoded. Columns are applied one by
// one on the growing text; placeholders of no column stay.
QString PreencheModeloEtiqueta(
    const QString& modelo, const QVector<platform::db::Column>& colunas, const QVector<QVariant>& linha);

// Hexadecimal digits of UTF-16 little-endian text, decoded.
QString DecodificaUnicode(const QString& hex);

// Sends one text to a printer port: "GENERIC" (any case) as a spooler job on the first printer
// named like "Generic", "TSPRN" the current printer, "tcp://host:port" a socket printer, anything
// else a file or device. The text goes as UTF-8 plus CR LF. Blank text sends nothing. Raises
// ErroEtiqueta when the label did not print. The run may stop it and hears what was handed over.
void EnviaDadosImpressora(
    const QString& dados, const QString& porta, const platform::PrintRun& impressao = platform::PrintRun());

// A RAW job of the UTF-8 bytes on the first printer whose name contains the fragment, which becomes
// the current printer. Raises ErroEtiqueta with the spooler's message when the job did not print.
void EnviaImpressoraSpooler(const QString& fragmentoNome, const QString& dados,
    const platform::PrintRun& impressao = platform::PrintRun());

// Received, produced and remaining weight of a traced receipt item; zeros when it has none.
void CarregaRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem);
