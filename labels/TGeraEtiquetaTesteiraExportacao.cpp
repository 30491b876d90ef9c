/*
 * Prints a label through an export layout: builds its text, puts it in a work file and sends the
 * file on. ImprimeLayoutExportacao drives it: ArquivoDeTrabalho claims a file,
 * EscreveLayoutExportacao queries the data and fills it, and ImprimeArquivoSpool or
 * ImprimeArquivoPorta delivers it. Layouts with a Unicode field take a shorter way, straight to
 * the port, and Impressaodll tells the driver that no file needs sending. Missing data, an error
 * while writing and a failed delivery of the file each cancel the lot entry, under a numbered
 * reason.
 */
#include "data/U_KAVRO.h"
#include "labels/ErroEtiqueta.h"
#include "labels/LogEtiqueta.h"
#include "labels/MensagemSpooler.h"
#include "labels/MontaColunaLayout.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "labels/TParametrosEtiquetaList.h"
#include "labels/TextoAnsi.h"
#include "labels/U_EtiquetaZPL.h"
#include "platform/Format.h"
#include "platform/PrinterPort.h"
#include "platform/PrinterWorkFolder.h"
#include "platform/Printers.h"
#include "platform/Settings.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QScopeGuard>

using platform::db::Query;
using platform::db::ResultSet;

namespace
{

// Renames allowed after the plain name: that makes twelve attempts in all before ArquivoDeTrabalho
// raises.
constexpr int kRenomeacoes = 11;

// Sorted by record and then by field, the grouping that MontaLinhasLayout depends on to close its
// lines.
std::vector<TCampoLayout> leCampos(const QString& alias, double idLayout)
{
    Query q(alias);
    q.setSql(QStringLiteral(
        "SELECT r.ordem AS ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, "
        "l.TIPO,\n"
        "       l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO\n"
        "FROM KAVRO_VEN.LAYOUT_EXP_CAMPO l\n"
        "JOIN KAVRO_VEN.layout_exp_registro r ON r.id_layout_exp_registro = l.id_layout_exp_registro\n"
        "WHERE r.id_layout_exp = :id_layout_exp\n"
        "ORDER BY r.ordem, l.ordem"));
    q.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
    q.open();
    std::vector<TCampoLayout> campos;
    for (q.first(); !q.eof(); q.next()) {
        TCampoLayout c;
        c.ordemRegistro = q.fieldByName(QStringLiteral("ordem_registro")).asString();
        c.tipo = q.fieldByName(QStringLiteral("TIPO")).asString();
        c.formato = q.fieldByName(QStringLiteral("FORMATO")).asString();
        // Kept as a variant so that a null width stays distinguishable from zero: null raises in
        // preenche, zero gives empty text.
        c.tamanho = q.fieldByName(QStringLiteral("TAMANHO")).value();
        c.conteudo = q.fieldByName(QStringLiteral("CONTEUDO")).asString();
        c.eliminaEspacoVazio = q.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asInteger() == 1;
        c.fixo = q.fieldByName(QStringLiteral("FIXO")).asInteger() == 1;
        campos.push_back(c);
    }
    return campos;
}

// Runs all rows and records together without trimming or line ends, unlike MontaLinhasLayout; only
// "U" fields are decoded.
QString textoUnicode(const std::vector<TCampoLayout>& campos, const ResultSet& dados)
{
    QString texto;
    for (int linha = 0; linha < dados.rows.size(); ++linha) {
        for (const TCampoLayout& c : campos) {
            if (const std::optional<QString> valor = MontaColunaLayout(c, dados, linha))
                texto += c.unicode() ? DecodificaUnicode(*valor) : *valor;
        }
    }
    return texto;
}

// A bound value as the operator reads it: the station's decimal separator and short date.
QString textoDoParametro(const QVariant& valor)
{
    if (valor.typeId() == QMetaType::QDate)
        return platform::Format::instance().dateToStr(valor.toDate());
    return platform::db::Field({}, valor).asString();
}

QString nomeSeguro(const QString& numeroCaixa)
{
    // "12/34" becomes "12_34"; a separator left in would make the name point to another folder.
    QString nome = numeroCaixa;
    nome.replace(QLatin1Char('/'), QLatin1Char('_'));
    nome.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return nome;
}

} // namespace

QString TGeraEtiquetaTesteira::ArquivoDeTrabalho()
{
    const QString base = platform::PrinterWorkFolder::path() + QStringLiteral("etiqueta_")
        + nomeSeguro(etiqueta.numeroCaixa);
    QString arquivo = base;
    for (int renomeacoes = 0; !platform::PrinterWorkFolder::createExclusive(arquivo); ++renomeacoes) {
        if (renomeacoes == kRenomeacoes)
            throw ErroEtiqueta(
                QStringLiteral("Não foi possível criar o arquivo de impressão \"%1\"!").arg(base));
        arquivo = base
            + platform::Format::formatDateTime(
                QStringLiteral("ddmmyy_hh_nn_ss"), QDateTime::currentDateTime());
    }
    return arquivo;
}

bool TGeraEtiquetaTesteira::ImprimeLayoutExportacao(const Layout& layout)
{
    // Declared before the guard, which reads it by reference at exit; still empty if
    // ArquivoDeTrabalho raised, and then nothing is removed.
    QString arquivo;
    // Removed however the label ends, also when the bookkeeping below raises, so that no stale work
    // file is left for the box.
    const auto apaga = qScopeGuard([&arquivo] {
        if (!arquivo.isEmpty())
            QFile::remove(arquivo);
    });
    bool escrito = false;
    try {
        arquivo = ArquivoDeTrabalho();
        escrito = EscreveLayoutExportacao(layout, arquivo);
    } catch (const ErroEtiqueta& e) {
        FalhaLayoutExportacao(layout, e.mensagem());
    } catch (const std::exception& e) {
        FalhaLayoutExportacao(layout, QString::fromUtf8(e.what()));
    }
    if (layout.id != 0)
        RegistraUsoLayout(dataBaseNameThread, layout.id);
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !platform::Trim(etiqueta.cracha).isEmpty())
        MarcaRegistroAbateImpresso();

    bool impressa = escrito;
    // For a Unicode label escrito already means sent, so there is nothing left in the work file to
    // deliver.
    if (escrito && !Impressaodll) {
        const int falha = etiqueta.usaSpoolImpressora
            ? ImprimeArquivoSpool(arquivo, QString())
            : ImprimeArquivoPorta(arquivo, etiqueta.portaImpressora);
        impressa = falha == 0;
        // Prefix 04 marks a failed delivery; 02 marks a query without rows and 03 an error before
        // delivery.
        if (!impressa)
            CancelaLoteEntrada(QStringLiteral("04-Falha na impressão"));
    }
    // Cleared for the next layout, because the field loop only ever switches it on.
    Impressaodll = false;
    return impressa;
}

// The lines of every data row into the work file, or, for a Unicode label, the whole text straight
// to the port. False when there is nothing to print.
bool TGeraEtiquetaTesteira::EscreveLayoutExportacao(const Layout& layout, const QString& arquivo)
{
    const QString id = platform::Format::instance().floatToStr(layout.id);
    if (layout.ativo == 0) {
        const QString inativo
            = QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!").arg(id);
        MostraMensagem(inativo, 20, true);
        throw ErroEtiqueta(inativo);
    }
    Query dados(dataBaseNameThread);
    // A fixed statement in the request wins over the layout's own, yet the fields still come from
    // the layout, so it must supply their columns.
    dados.setSql(platform::Trim(etiqueta.sqlFixaImpressao).isEmpty()
            ? layout.sql
            : platform::Trim(etiqueta.sqlFixaImpressao));
    TParametrosEtiquetaList parametros;
    // The parameter names come from the statement, so setSql goes first and the binding must be
    // done before open().
    PreencheParametros(parametros, dados.paramNames(), false);
    parametros.VinculaParametros(dados, layout.id, false);
    dados.open();

    const std::vector<TCampoLayout> campos = leCampos(dataBaseNameThread, layout.id);
    for (const TCampoLayout& c : campos) {
        // Row -1 also brings out an invalid width in a fixed field, and does so even when the
        // query returned no rows.
        MontaColunaLayout(c, dados.result(), -1); // a column the statement lacks fails the label now
        // One Unicode field is enough to send the whole label down the Unicode path.
        Impressaodll = Impressaodll || c.unicode();
    }

    if (dados.isEmpty()) {
        QString lista;
        const QStringList nomes = dados.paramNames();
        for (const QString& nome : nomes)
            lista += nome + QStringLiteral(" = ") + textoDoParametro(dados.paramByName(nome).bound().value)
                + QLatin1Char('\r');
        const QString mensagem
            = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! "
                             "Parametros: %2Total parametros: %3")
                  .arg(id, lista)
                  .arg(nomes.size());
        CancelaLoteEntrada(QStringLiteral("02-") + mensagem);
        MostraMensagem(mensagem, 20, true);
        // Returned, not raised, so the label is cancelled once, under 02, and not again under 03.
        return false;
    }

    if (Impressaodll) {
        try {
            EnviaDadosImpressora(
                textoUnicode(campos, dados.result()), etiqueta.portaImpressora, etiqueta.impressao);
            return true;
        } catch (const ErroEtiqueta& e) {
            // Told to no one, as the Unicode path always was, yet the label's outcome all the same.
            qCWarning(lcEtiqueta) << "unicode label not printed:" << e.mensagem();
            // With no dialog shown, this is what lets the end signal name the cause.
            if (motivoFalha_.isEmpty())
                motivoFalha_ = e.mensagem();
            return false;
        }
    }
    QByteArray conteudo;
    // Each line is converted and ended by CR LF, the last one included.
    for (const QString& texto : MontaLinhasLayout(campos, dados.result()))
        conteudo += ParaAnsi(texto) + "\r\n";
    // Closed by its destructor on return, which is before the caller opens the same file to send
    // it.
    QFile saida(arquivo);
    // A short write counts as a failure like a refused open, so a partial label is not delivered.
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate) || saida.write(conteudo) != conteudo.size())
        throw ErroEtiqueta(saida.errorString());
    return true;
}

void TGeraEtiquetaTesteira::FalhaLayoutExportacao(const Layout& layout, const QString& erro)
{
    const QString mensagem
        = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - %2!\r\r%3")
              .arg(platform::Format::instance().floatToStr(layout.id), layout.descricao, erro);
    // Told first, so motivoFalha_ holds this text should the cancelling raise in turn.
    MostraMensagem(mensagem, 9, true);
    CancelaLoteEntrada(QStringLiteral("03-") + mensagem);
}

void TGeraEtiquetaTesteira::MostraFalhaPorta(const QString& mensagem)
{
    // The error sound flag also makes this the run's failure reason, if it is the first.
    MostraMensagem(mensagem, 20, true);
}

int TGeraEtiquetaTesteira::ImprimeArquivoPorta(const QString& arquivo, const QString& porta)
{
    QFile entrada(arquivo);
    // No message here, so the end signal falls back to "etiqueta não impressa" when nothing else
    // was recorded and no stop came.
    if (!entrada.exists())
        return 1;
    bool falhou = false;
    QString texto;
    if (!entrada.open(QIODevice::ReadOnly)) {
        MostraFalhaPorta(QStringLiteral("Problemas ao acessar o arquivo de impressão \"%1\"!").arg(arquivo));
        falhou = true;
    } else {
        const QByteArray bytes = entrada.readAll();
        if (entrada.error() != QFileDevice::NoError) {
            MostraFalhaPorta(QStringLiteral("Problemas ao ler o arquivo de impressão \"%1\"!").arg(arquivo));
            falhou = true;
        }
        // Line ends are dropped: "A\r\nB\r\n" splits into "A\r", "B\r" and an empty piece, and the
        // text becomes "AB".
        for (const QByteArray& linha : bytes.split('\n'))
            texto += DeAnsi(linha.endsWith('\r') ? linha.chopped(1) : linha);
    }
    // Nothing to send is not a failure by itself: an empty file returns 0 without touching the
    // port.
    if (texto.isEmpty())
        return falhou ? 1 : 0;

    // Matched in any letter case and sent through the spooler, while TSPRN and PRN below must be
    // in capitals.
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        try {
            EnviaImpressoraSpooler(porta, texto, etiqueta.impressao);
        } catch (const ErroEtiqueta& e) {
            MostraFalhaPorta(e.mensagem());
            falhou = true;
        }
        return falhou ? 1 : 0;
    }
    const bool dispositivoTexto = porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN");
    try {
        platform::PrinterPort saida(porta, dispositivoTexto, etiqueta.impressao);
        saida.open();
        saida.write(ParaAnsi(texto) + "\r\n");
        // Closed explicitly so that a failure at this point reaches the handler below and gets its
        // own message.
        saida.close();
    } catch (const platform::PrinterPort::Error& e) {
        qCWarning(lcEtiqueta) << "port" << porta << "failed:" << e.what();
        switch (e.step()) {
        case platform::PrinterPort::Step::Open:
            MostraFalhaPorta(QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta));
            break;
        case platform::PrinterPort::Step::Write:
            MostraFalhaPorta(QStringLiteral("Problemas ao enviar dados para a impressora !"));
            break;
        case platform::PrinterPort::Step::Close:
            MostraFalhaPorta(QStringLiteral("Problemas ao fechar a conexão com a impressora !"));
            break;
        }
        falhou = true;
    }
    return falhou ? 1 : 0;
}

int TGeraEtiquetaTesteira::ImprimeArquivoSpool(const QString& arquivo, const QString& impressora)
{
    const QString destino = impressora.isEmpty() ? platform::Printers::current() : impressora;
    QFile entrada(arquivo);
    const QByteArray bytes = entrada.open(QIODevice::ReadOnly) ? entrada.readAll() : QByteArray();
    // A job the queue holds (printer off, queue stopped) is not a printed label.
    const platform::Spooler::Result r = platform::Spooler::printRaw(destino, bytes, etiqueta.impressao);
    if (r.ok())
        return 0;
    MostraMensagem(MensagemSpooler(r), 9, true);
    // A failure without a code must not return 0, which the caller takes as printed, so it becomes
    // 1.
    return r.code != 0 ? r.code : 1;
}
