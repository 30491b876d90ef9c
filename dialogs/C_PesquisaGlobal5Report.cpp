/*
 * Runs a modal search described by parametrosPesquisa and returns the result field of the chosen
 * rows as text. Open first opens the query with the filter off to learn whether the flag field is
 * in the result, then opens it again with the filter settled. Showing the window queues a first
 * search, in which podeBuscar and condicoesExtras apply the two check boxes. Row marks are kept in
 * the model, where resultado reads them after OK. The request is reset at the end, so it must be
 * filled before each Open.
 */
#include "dialogs/C_PesquisaGlobal5Report.h"

#include "dialogs/PesquisaSql.h"
#include "dialogs/TModeloPesquisa.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cmath>
#include <stdexcept>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace
{
const QString selecao = QStringLiteral("SEL");
} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TF_PesquisaCampo({ operadoresIniciado, QStringLiteral("&Localizar"), true }, parent)
{
    CB_Ativos = new QCheckBox(QStringLiteral("Ativos"), PanelPesquisa);
    CB_Inativos = new QCheckBox(QStringLiteral("Inativos"), PanelPesquisa);
    painelLayout->addWidget(CB_Ativos, 2, 0);
    painelLayout->addWidget(CB_Inativos, 2, 1);

    PanelSelecao = new QWidget(this);
    B_SelecionarTodos = new QPushButton(QStringLiteral("Selecionar Todos"), PanelSelecao);
    B_DesmarcarTodos = new QPushButton(QStringLiteral("Desmarcar Todos"), PanelSelecao);
    B_InverterSelecao = new QPushButton(QStringLiteral("Inverter Seleção"), PanelSelecao);
    auto* selecaoLayout = new QHBoxLayout(PanelSelecao);
    for (QPushButton* b : { B_SelecionarTodos, B_DesmarcarTodos, B_InverterSelecao })
        selecaoLayout->addWidget(b);
    // indexOf gives the grid's own place, so the buttons land between the search panel and the
    // grid.
    janelaLayout->insertWidget(janelaLayout->indexOf(cxGrid1), PanelSelecao);

    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setStyleSheet(QStringLiteral(
        "QTableView { selection-background-color: rgb(10, 36, 106); selection-color: white; }"));

    connect(
        B_SelecionarTodos, &QPushButton::clicked, this, [this] { marcaTodas([](bool) { return true; }); });
    connect(
        B_DesmarcarTodos, &QPushButton::clicked, this, [this] { marcaTodas([](bool) { return false; }); });
    connect(
        B_InverterSelecao, &QPushButton::clicked, this, [this] { marcaTodas([](bool m) { return !m; }); });
}

bool TF_PesquisaGlobal5Report::campoOculto(const QString& nome) const
{
    return filtroAtivo_ && nome.compare(parametrosPesquisa.nomeCampoAtivo, Qt::CaseInsensitive) == 0;
}

// Also -1 when multiple selection is asked for but the SELECT has no "SEL" field.
int TF_PesquisaGlobal5Report::colunaSelecao() const
{
    return parametrosPesquisa.utilizaMultiplasSelecao ? coluna(selecao) : -1;
}

int TF_PesquisaGlobal5Report::colunaAtivo() const
{
    return filtroAtivo_ ? coluna(parametrosPesquisa.nomeCampoAtivo) : -1;
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::optional<QStringList> lista;
    try {
        PanelSelecao->setVisible(parametrosPesquisa.utilizaMultiplasSelecao);
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty() && parametrosPesquisa.Sql.toUpper().contains("ATIVO"))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        // campoOculto and colunaAtivo read this flag during preparaConsulta; a value left by the
        // previous Open would hide a column before the new result is known.
        filtroAtivo_ = false;
        preparaConsulta(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql);
        // "ATIVO" may occur in the text without being a field of the result (a condition, "INATIVO"):
        // filtering on a missing field would make every search fail.
        filtroAtivo_ = coluna(parametrosPesquisa.nomeCampoAtivo) >= 0;
        CB_Ativos->setVisible(filtroAtivo_);
        CB_Inativos->setVisible(filtroAtivo_);
        // The flag column is now hidden and leaves the field list, which has to happen before
        // preseleciona counts positions: with the fields A, ATIVO and B and the filter on,
        // DefaultField 2 selects B.
        abre();
        preencheCampos();
        preseleciona(parametrosPesquisa.DefaultField.toInt(), parametrosPesquisa.DefaultOperator.toInt());
        if (exec() == QDialog::Accepted)
            lista = resultado();
    } catch (...) {
        // Any failure, a result field outside the SELECT's included: no result, the request reset.
        lista.reset();
    }
    // Reached after success, cancel and failure alike. reseta must come after resultado(), which
    // still reads ResultField and the selection mode.
    Query1.close();
    reseta();
    return lista;
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set before the queued search runs, so with the filter on the first list holds active rows
    // only.
    CB_Ativos->setChecked(true);
    CB_Inativos->setChecked(false);
    focaPalavraOuGrade();
    // After the modal loop has started, so that a single row can close the dialog at once.
    QMetaObject::invokeMethod(this, &TF_PesquisaGlobal5Report::B_LocalizaClick, Qt::QueuedConnection);
}

bool TF_PesquisaGlobal5Report::podeBuscar()
{
    // Both boxes empty would ask for no rows at all, so the user is told to choose one.
    if (!filtroAtivo_ || CB_Ativos->isChecked() || CB_Inativos->isChecked())
        return true;
    platform::UiService::instance().showMessage(
        QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), windowTitle(),
        platform::MsgIcon::Information, platform::MsgButtons::Ok);
    return false;
}

QStringList TF_PesquisaGlobal5Report::condicoesExtras() const
{
    // Equal boxes add no condition: both checked means all rows, and podeBuscar has already
    // stopped the case of neither.
    if (!filtroAtivo_ || CB_Ativos->isChecked() == CB_Inativos->isChecked())
        return {};
    // Begins with AND because it follows the word's condition on the same line. Only "Ativos"
    // checked compares the field with 1, only "Inativos" with 0.
    return { QStringLiteral("AND %1 = %2")
                 .arg(
                     pesquisa::identificador(colunas().value(coluna(parametrosPesquisa.nomeCampoAtivo)).name),
                     CB_Ativos->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) };
}

void TF_PesquisaGlobal5Report::duploClique()
{
    // In multiple selection resultado looks at marks, not at the current row, so the clicked row
    // is marked first and joins those already marked.
    if (parametrosPesquisa.utilizaMultiplasSelecao && cxGrid1->currentIndex().isValid())
        modelo->marca(cxGrid1->currentIndex().row(), true);
    B_OKClick();
}

void TF_PesquisaGlobal5Report::marcaTodas(const std::function<bool(bool)>& novaMarca)
{
    // novaMarca receives the row's present mark, which is what lets one loop select, clear and
    // invert.
    for (int linha = 0; linha < modelo->rowCount(); ++linha)
        modelo->marca(linha, novaMarca(modelo->marcada(linha)));
}

QStringList TF_PesquisaGlobal5Report::resultado() const
{
    const bool multipla = parametrosPesquisa.utilizaMultiplasSelecao;
    bool numero = false;
    const double posicao = parametrosPesquisa.ResultField.toDouble(&numero);
    // A text such as "3" converts and passes; 0, 2.5 and text that is no number are refused. Open
    // turns the exception into an empty optional.
    if (!numero || posicao < 1 || posicao != std::floor(posicao))
        throw std::out_of_range("search result: the result field is not a field position");
    // "SEL" takes column 0 in multiple selection, so position 1 is column 1 there and column 0
    // otherwise. With the columns SEL, A and B, position 2 gives B and position 3 throws.
    const int campo = static_cast<int>(posicao) - (multipla ? 0 : 1);
    if (campo >= modelo->columnCount())
        throw std::out_of_range("search result: the result field is past the SELECT's last field");
    QStringList lista;
    if (!multipla) {
        // Without a current row the list is empty, which the caller can tell from a cancel, where
        // Open returns no list.
        if (cxGrid1->currentIndex().isValid())
            lista << modelo->texto(cxGrid1->currentIndex().row(), campo);
    } else if (modelo->rowCount() == 1) {
        // A lone row counts as chosen even unmarked, because a search that finds it accepts the
        // window before the user can mark it.
        lista << modelo->texto(0, campo);
    } else {
        // Marked rows come in grid order; with none marked the list is empty.
        for (int linha = 0; linha < modelo->rowCount(); ++linha)
            if (modelo->marcada(linha))
                lista << modelo->texto(linha, campo);
    }
    return lista;
}
