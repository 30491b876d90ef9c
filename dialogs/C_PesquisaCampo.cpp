/*
 * Searches inside a SELECT wrapped in a frame that has two marker lines, one for the condition and
 * one for the order. preparaConsulta sets the frame, opens it and fills the field list; after that
 * B_LocalizaClick and ordenaPor each replace only the text at their own marker in Query1 and call
 * abre, which reloads the model. Fields are looked up in colunas(), which the first abre fills, so
 * preparaConsulta has to come before a search, an order or a preselection.
 */
#include "dialogs/C_PesquisaCampo.h"

#include "dialogs/Ampulheta.h"
#include "dialogs/PesquisaSql.h"
#include "dialogs/TModeloPesquisa.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>

namespace
{
// Default operators are given as positions in this list, so its order matters: 3 is "Contendo" in
// operadoresIniciado but "Finalizado" in operadoresContendo, and "=" is 4 in both.
QStringList comOperadores(std::initializer_list<const char*> primeiros)
{
    QStringList lista;
    for (const char* p : primeiros)
        lista << QString::fromUtf8(p);
    return lista << QStringLiteral("=") << QStringLiteral("<") << QStringLiteral("<=") << QStringLiteral(">")
                 << QStringLiteral(">=") << QStringLiteral("<>");
}
} // namespace

const QStringList TF_PesquisaCampo::operadoresIniciado
    = comOperadores({ "Iniciado", "Finalizado", "Contendo" });
const QStringList TF_PesquisaCampo::operadoresContendo
    = comOperadores({ "Contendo", "Iniciado", "Finalizado" });

// The base can still read feitio because a base class is initialised before the members, hence
// before the move.
TF_PesquisaCampo::TF_PesquisaCampo(TFeitioPesquisa feitio, QWidget* parent)
    : TF_PesquisaJanela(feitio.textoBusca, feitio.enterNaGradeOk, parent)
    , feitio_(std::move(feitio))
{
    // The word edit starts empty. Only the button follows the text: F3 and Enter in the edit reach
    // B_LocalizaClick with an empty word too.
    B_Localiza->setEnabled(false);
    ComboBox1 = new QComboBox(PanelPesquisa);
    ComboBox2 = new QComboBox(PanelPesquisa);
    ComboBox2->addItems(feitio_.operadores);
    RB_Maiusculas = new QRadioButton(QStringLiteral("&Maiúsculas"), PanelPesquisa);
    RB_Minusculas = new QRadioButton(QStringLiteral("Mi&núsculas"), PanelPesquisa);
    RB_Identico = new QRadioButton(QStringLiteral("&Idêntico"), PanelPesquisa);
    RB_Maiusculas->setChecked(true);
    painelLayout->addWidget(ComboBox1, 0, 0);
    painelLayout->addWidget(ComboBox2, 0, 1);
    painelLayout->addWidget(RB_Maiusculas, 1, 0);
    painelLayout->addWidget(RB_Minusculas, 1, 1);
    painelLayout->addWidget(RB_Identico, 1, 2);

    connect(Word_Search, &QLineEdit::textChanged, this,
        [this](const QString& texto) { B_Localiza->setEnabled(!texto.isEmpty()); });
}

bool TF_PesquisaCampo::campoOculto(const QString&) const
{
    return false;
}

void TF_PesquisaCampo::tituloClicado(int coluna)
{
    if (feitio_.ordenaPeloTitulo)
        ordenaPor(coluna);
}

int TF_PesquisaCampo::coluna(const QString& nome) const
{
    for (int i = 0; i < colunas().size(); ++i)
        if (colunas().at(i).textName.compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TF_PesquisaCampo::abre()
{
    Ampulheta ampulheta;
    Query1.close();
    Query1.open();
    platform::db::ResultSet resultado = Query1.result();
    // Has to precede carrega: colunaSelecao and colunaAtivo may look a field up in colunas(),
    // which a first opening fills here.
    nomesEstaveis(resultado);
    modelo->carrega(resultado, colunaSelecao(), colunaAtivo());
    mostraLinhas();
    for (int c = 0; c < colunas().size(); ++c)
        DBGrid1->setColumnHidden(c, campoOculto(colunas().at(c).textName));
}

// An entry shows textName and carries name as its data, the form that goes into the SQL. Skipped
// columns take no position, so an index in this list can differ from the grid's column number.
void TF_PesquisaCampo::preencheCampos()
{
    ComboBox1->clear();
    for (int c = 0; c < colunas().size(); ++c)
        if (c != colunaSelecao() && !campoOculto(colunas().at(c).textName))
            ComboBox1->addItem(colunas().at(c).textName, colunas().at(c).name);
    if (ComboBox1->count() > 3)
        DBGrid1->resizeColumnsToContents();
    else
        DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void TF_PesquisaCampo::preseleciona(int campo, int operador)
{
    // With five entries, 2 gives index 1, while 0 and 6 both give index 0.
    const auto dentro = [](int posicao, const QComboBox* lista) {
        return posicao >= 1 && posicao <= lista->count() ? posicao - 1 : 0;
    };
    ComboBox1->setCurrentIndex(dentro(campo, ComboBox1));
    ComboBox2->setCurrentIndex(dentro(operador, ComboBox2));
}

void TF_PesquisaCampo::preparaConsulta(const QString& prefixo, const QString& sql, const QString& ordem)
{
    Query1.setSql(pesquisa::moldura(prefixo, sql));
    esqueceNomes();
    abre();
    // The lookup needs the result just opened, so an ordered search opens the query twice. A field
    // the result lacks is ignored.
    if (!ordem.isEmpty() && coluna(ordem) >= 0)
        ordenaPor(coluna(ordem));
    preencheCampos();
}

void TF_PesquisaCampo::ordenaPor(int coluna)
{
    if (coluna < 0 || coluna >= colunas().size())
        return;
    QStringList sql = Query1.sql();
    // Needs the marker as a line of its own. It goes with everything after it and is put back with
    // the new clause, so the next search or order finds it again; the condition above it is
    // untouched.
    sql.erase(sql.begin() + sql.indexOf(pesquisa::marcaOrderBy), sql.end());
    sql << pesquisa::marcaOrderBy
        << QStringLiteral("ORDER BY ") + pesquisa::identificador(colunas().at(coluna).name);
    Query1.setSql(sql);
    abre();
}

void TF_PesquisaCampo::B_LocalizaClick()
{
    if (!podeBuscar())
        return;
    const pesquisa::Caixa caixa = RB_Maiusculas->isChecked() ? pesquisa::Caixa::Maiusculas
        : RB_Minusculas->isChecked()                         ? pesquisa::Caixa::Minusculas
                                                             : pesquisa::Caixa::Identico;
    const int posicao = coluna(ComboBox1->currentText());
    // The kind decides how the condition is built. An unknown field gives -1 and is treated as no
    // date.
    const bool data = posicao >= 0 && colunas().at(posicao).kind == platform::db::FieldKind::DateTime;
    const pesquisa::Busca busca = pesquisa::condicaoBusca(
        ComboBox1->currentData().toString(), data, ComboBox2->currentText(), Word_Search->text(), caixa);
    const QStringList condicoes = QStringList { QStringLiteral("WHERE ") + busca.sql } + condicoesExtras();
    // The previous condition goes; an order chosen by a title click stays.
    QStringList sql = Query1.sql();
    const auto where = sql.indexOf(pesquisa::marcaWhere) + 1;
    sql.erase(sql.begin() + where, sql.begin() + sql.indexOf(pesquisa::marcaOrderBy));
    sql.insert(where, condicoes.join(QLatin1Char(' ')));
    Query1.setSql(sql);
    // Comes after setSql, so hasParam answers for the new condition, which need not use both
    // parameters.
    for (const auto& [nome, valor] :
        { std::pair { pesquisa::parametro, busca.valor }, { pesquisa::parametroFim, busca.fim } })
        if (Query1.hasParam(nome))
            Query1.paramByName(nome).setValue(valor);
    abre();
    // Accepting hides the window, which is why the base's Enter handler tests isVisible() after a
    // search.
    if (feitio_.okComUmaLinha && modelo->rowCount() == 1 && isVisible())
        B_OKClick();
}

bool TF_PesquisaSimples::abreSimples(const QString& sql, int resultField, QVariant& resultado,
    const QString& ordem, pgStyle style, int defaultOperator, int defaultField)
{
    resultado = QVariant();
    mostraPesquisa(style == pgWordSearch);
    // Closes the query on each way out: OK, cancel or an exception.
    const auto fecha = qScopeGuard([this] { Query1.close(); });
    preparaConsulta(QStringLiteral("SELECT * FROM ("), sql, ordem);
    preseleciona(defaultField, defaultOperator);
    if (exec() != QDialog::Accepted)
        return false;
    // Position 1 is element 0. OK on an empty grid still returns true, with resultado null, since
    // value() gives a null QVariant outside the list.
    resultado = linhaAtual().value(resultField - 1);
    return true;
}

void TF_PesquisaSimples::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    focaPalavraOuGrade();
}
