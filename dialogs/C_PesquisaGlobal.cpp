/*
 * Runs the caller's own SELECT, changing only the value of its word parameter and, on a title
 * click, its ORDER BY text. Open clears what the last call left, runs the query once and then
 * shows the window modally; later searches and title clicks go through abre as well, which reopens
 * Query and reloads the model. The accepted row is copied to Results, where GetResults can read it
 * after the query is closed.
 */
#include "dialogs/C_PesquisaGlobal.h"

#include "dialogs/Ampulheta.h"
#include "dialogs/PesquisaSql.h"
#include "dialogs/TModeloPesquisa.h"
#include "platform/Text.h"
#include "platform/UiService.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

namespace
{
const QString parametroPalavra = QStringLiteral("WordSearch");

// The order clause of a title click: ascending, descending when the field is already ascending,
// none when the old clause is that bare field.
QString novaOrdem(const QString& texto, const QString& campo)
{
    // The search for the order clause starts at the first "where", passing over an "order by" that
    // stands before it; without a "where", qMax turns -1 into 0 and the whole text is searched.
    const qsizetype where = texto.indexOf(QLatin1String("where"), 0, Qt::CaseInsensitive);
    const qsizetype order
        = texto.indexOf(QLatin1String("order by"), qMax<qsizetype>(where, 0), Qt::CaseInsensitive);
    const QString semOrdem = platform::TrimRight(order < 0 ? texto : texto.left(order));
    // 8 is the length of "order by".
    const QString ordemAntiga = order < 0 ? QString() : texto.mid(order + 8).trimmed();
    if (ordemAntiga == campo)
        return semOrdem;
    const QString ascendente = campo + QStringLiteral(" ASC /* ORDER ASC */");
    return semOrdem + QStringLiteral(" order by ")
        + (ordemAntiga.contains(ascendente) ? campo + QStringLiteral(" DESC /* ORDER DESC */") : ascendente);
}
} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : TF_PesquisaJanela(QStringLiteral("&Pesquisar"), false, parent)
{
    RB_Conteudo = new QRadioButton(QStringLiteral("Conteúdo"), PanelPesquisa);
    RB_IniciadoPor = new QRadioButton(QStringLiteral("Iniciado por"), PanelPesquisa);
    RB_FinalizadoPor = new QRadioButton(QStringLiteral("Finalizado por"), PanelPesquisa);
    RB_Conteudo->setChecked(true);
    painelLayout->addWidget(RB_Conteudo, 1, 0);
    painelLayout->addWidget(RB_IniciadoPor, 1, 1);
    painelLayout->addWidget(RB_FinalizadoPor, 1, 2);
}

void TF_PesquisaGlobal::abre()
{
    Ampulheta ampulheta;
    Query.close();
    Query.open();
    platform::db::ResultSet resultado = Query.result();
    nomesEstaveis(resultado);
    modelo->carrega(resultado, -1, -1);
    mostraLinhas();
}

bool TF_PesquisaGlobal::Open(QVariant& resultado)
{
    resultado = QVariant();
    Results.clear();
    esqueceNomes();
    const auto fecha = qScopeGuard([this] { Query.close(); });
    Word_Search->clear();
    mostraPesquisa(WordSearch);
    // The first run goes through B_LocalizaClick because the word parameter must have a value,
    // here for an empty word, before Query is opened.
    if (WordSearch)
        B_LocalizaClick();
    else
        abre();
    if (exec() != QDialog::Accepted)
        return false;
    Results = linhaAtual();
    resultado = GetResults(ResultField);
    return true;
}

QVariant TF_PesquisaGlobal::GetResults(int campo) const
{
    return Results.value(campo - 1);
}

void TF_PesquisaGlobal::B_LocalizaClick()
{
    const QString operador = RB_IniciadoPor->isChecked() ? QStringLiteral("Iniciado")
        : RB_FinalizadoPor->isChecked()                  ? QStringLiteral("Finalizado")
                                                         : QStringLiteral("Contendo");
    // The three modes differ only in the value bound; the comparison itself is written in the
    // caller's SELECT.
    Query.paramByName(parametroPalavra)
        .setAsString(pesquisa::Predicado(operador, Word_Search->text().toUpper()).valor);
    abre();
}

void TF_PesquisaGlobal::ordenaPor(int coluna)
{
    const auto& colunas = Query.result().columns;
    if (coluna < 0 || coluna >= colunas.size())
        return;
    const QStringList antigo = Query.sql();
    // The lines are joined because a clause may span several. The column name is read here, while
    // the result it belongs to is still open.
    Query.setSql(novaOrdem(antigo.join(QLatin1Char('\n')), pesquisa::identificador(colunas.at(coluna).name)));
    try {
        abre();
    } catch (const std::exception&) {
        platform::UiService::instance().showMessage(QStringLiteral("Erro no filtro!"), windowTitle(),
            platform::MsgIcon::Error, platform::MsgButtons::Ok);
        // The failed abre had already closed the query, so the old text is restored and opened
        // again to bring the rows back.
        Query.setSql(antigo);
        abre();
    }
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (WordSearch)
        Word_Search->setFocus();
}
