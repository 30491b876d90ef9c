#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace painel
{

// painel's command line; the settings file fills what it leaves out.
struct OpcoesPainel {
    QString banco; // --db: a SQLite data folder or a postgresql:// URI
    QString configuracao; // --config
    QString escuta; // --listen HOST:PORT as given; empty: the settings' painel/listen, else 127.0.0.1:8080

    // Throws std::invalid_argument with the message for the user.
    static OpcoesPainel analisar(const QStringList& argumentos);
    static QString uso();
    // "HOST:PORT" ([::1]:8080 for IPv6) into an address and a port; throws std::invalid_argument.
    static QPair<QHostAddress, quint16> endereco(const QString& texto);
    // --db as a message may show it: a URI without its password.
    static QString semSenha(const QString& banco);
};

} // namespace painel
