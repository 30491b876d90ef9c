/*
 * Keeps a set of normalised host names and checks Host values against it. Both sides are lowered
 * and trimmed of port and brackets where present, so a plain set lookup decides.
 */
#include "painel/HostsPermitidos.h"

#include <QNetworkInterface>

namespace painel
{

HostsPermitidos::HostsPermitidos(const QHostAddress& escuta, const QStringList& configurados)
{
    if (escuta == QHostAddress::AnyIPv4 || escuta == QHostAddress::AnyIPv6 || escuta == QHostAddress::Any) {
        for (const QHostAddress& endereco : QNetworkInterface::allAddresses())
            incluir(endereco);
    } else {
        incluir(escuta);
    }
    for (const QString& nome : configurados)
        if (!nome.trimmed().isEmpty())
            nomes_.insert(nome.trimmed().toLower());
}

void HostsPermitidos::incluir(const QHostAddress& endereco)
{
    QHostAddress semZona = endereco;
    // An IPv6 link-local address may carry a zone such as %eth0, which would keep it from
    // matching.
    semZona.setScopeId(QString());
    nomes_.insert(semZona.toString().toLower());
    if (endereco.isLoopback())
        nomes_.insert(QStringLiteral("localhost"));
}

bool HostsPermitidos::aceita(const QByteArray& host) const
{
    QString nome = QString::fromLatin1(host).trimmed().toLower();
    if (nome.startsWith(u'[')) {
        // "[::1]:8080" becomes "::1"; text after the bracket must start with a colon. Without
        // brackets, only a single colon marks a port, so a bare IPv6 address stays whole.
        const qsizetype fim = nome.indexOf(u']');
        if (fim < 0 || (fim + 1 < nome.size() && nome[fim + 1] != u':'))
            return false;
        nome = nome.mid(1, fim - 1);
    } else if (nome.count(u':') == 1) {
        nome = nome.left(nome.indexOf(u':'));
    }
    return !nome.isEmpty() && nomes_.contains(nome);
}

} // namespace painel
