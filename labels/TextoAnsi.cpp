/*
 * Converts between Unicode text and Windows-1252 bytes, with Latin-1 as the fallback when Qt
 * offers no converter for that code page.
 */
#include "labels/TextoAnsi.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray ParaAnsi(const QString& texto)
{
    QStringEncoder ansi("windows-1252");
    return ansi.isValid() ? QByteArray(ansi.encode(texto)) : texto.toLatin1();
}

QString DeAnsi(const QByteArray& bytes)
{
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? QString(ansi.decode(bytes)) : QString::fromLatin1(bytes);
}
