#pragma once

#include <QByteArray>
#include <QString>

// The system's 8-bit code page (Windows-1252): what work files and ports of export labels hold.
QByteArray ParaAnsi(const QString& texto);
QString DeAnsi(const QByteArray& bytes);
