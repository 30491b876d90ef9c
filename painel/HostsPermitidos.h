#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QStringList>

namespace painel
{

// The host names painel answers to, against DNS rebinding: a page of another site whose name
// was made to point at painel's address sends that name in Host:. The names are the address
// listened on (every address of the machine when it is a wildcard), localhost when it is a
// loopback one, and the configured ones.
class HostsPermitidos
{
public:
    HostsPermitidos(const QHostAddress& escuta, const QStringList& configurados);

    // A Host: header's value, with or without its port.
    bool aceita(const QByteArray& host) const;

private:
    void incluir(const QHostAddress& endereco);

    QSet<QString> nomes_; // lower case, IPv6 without brackets
};

} // namespace painel
