#pragma once

#include <QString>
#include <QVariant>

// Field-type codes of the database layer that label parameters are bound with.
enum TTipoCampo : quint8 {
    ftString = 1,
    ftInteger = 3,
    ftFloat = 6,
    ftDate = 9,
    ftDateTime = 11,
};

// One named, typed value bound to a label layout's statement.
struct TParametrosEtiqueta {
    QString nome; // as written after the colon; compared case-insensitively
    QVariant valor;
    quint8 tipoDados = ftString;
};
