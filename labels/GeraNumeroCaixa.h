#pragma once

#include <QString>
#include <optional>

// What becomes of the factory code when it cannot be read: the label thread keeps the one it has,
// the reading thread starts from an empty one.
enum class CodigoFabricaSeFalhar { Mantem, Limpa };

// The next box number: the box sequence formatted with the company's number picture (eight zeros
// when it has none), followed by the line's factory code as three digits when the company prints
// it. codigoFabrica receives the line's factory code, imprimeEmpresa (when given) whether the company
// prints it, once the number is made. Any failure gives the empty text.
QString GeraNumeroCaixa(double idLinhaProducao, QString& codigoFabrica, CodigoFabricaSeFalhar seFalhar,
    const QString& alias = QStringLiteral("Data_Base"), std::optional<bool>* imprimeEmpresa = nullptr);

// A number in a picture of '0' (digit, zero-padded) and '#' (digit when needed); other characters
// stand as they are. Digits beyond the picture go before its first digit.
QString FormataNumeroMascara(qint64 numero, const QString& mascara);
