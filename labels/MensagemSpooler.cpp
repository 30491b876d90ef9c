/*
 * Turns a failed spooler result into the Portuguese text the operator reads, choosing it by the
 * step that failed.
 */
#include "labels/MensagemSpooler.h"

QString MensagemSpooler(const platform::Spooler::Result& r)
{
    // Built before the switch because three messages end with it; a missing printer gives only
    // advice and an unprinted job quotes r.message instead.
    const QString codigo = QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(r.code);
    switch (r.failedAt) {
    case platform::Spooler::Step::OpenPrinter:
        return QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale "
                              "uma ou use impressão diretamente para porta da Impressora selecionando por "
                              "exemplo a porta \"LPT1\"!");
    case platform::Spooler::Step::CreateJob:
        return QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + codigo;
    case platform::Spooler::Step::Transfer:
        return QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + codigo;
    case platform::Spooler::Step::Complete:
        return QStringLiteral("A fila de Impressão não imprimiu a etiqueta!\r\r") + r.message;
    // Schedule and None share the text after the switch, so a step outside the cases still gets a
    // message.
    case platform::Spooler::Step::Schedule:
    case platform::Spooler::Step::None:
        break;
    }
    return QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + codigo;
}
