#include "dialogs/C_PesquisaGlobal5Report.h"

#include "dialogs/PesquisaSql.h"
#include "dialogs/TModeloPesquisa.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace
{
const QStringList operadores = { QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
    QStringLiteral("Contendo"), QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
    QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>") };
const QString selecao = QStringLiteral("SEL");

// The hourglass while a query runs, restored on every path.
struct Ampulheta {
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pesquisa"));
    auto* barra = new QToolBar(this);
    B_OK = new QToolButton(this);
    B_OK->setText(QStringLiteral("&OK"));
    B_Cancela = new QToolButton(this);
    B_Cancela->setText(QStringLiteral("&Cancela"));
    barra->addWidget(B_OK);
    barra->addWidget(B_Cancela);

    Word_Search = new QLineEdit(this);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Localiza = new QPushButton(QStringLiteral("&Localizar"), this);
    B_Localiza->setEnabled(false);
    ComboBox1 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->addItems(operadores);
    RB_Maiusculas = new QRadioButton(QStringLiteral("&Maiúsculas"), this);
    RB_Minusculas = new QRadioButton(QStringLiteral("Mi&núsculas"), this);
    RB_Identico = new QRadioButton(QStringLiteral("&Idêntico"), this);
    RB_Maiusculas->setChecked(true);
    CB_Ativos = new QCheckBox(QStringLiteral("Ativos"), this);
    CB_Inativos = new QCheckBox(QStringLiteral("Inativos"), this);

    PanelSelecao = new QWidget(this);
    B_SelecionarTodos = new QPushButton(QStringLiteral("Selecionar Todos"), PanelSelecao);
    B_DesmarcarTodos = new QPushButton(QStringLiteral("Desmarcar Todos"), PanelSelecao);
    B_InverterSelecao = new QPushButton(QStringLiteral("Inverter Seleção"), PanelSelecao);
    auto* selecaoLayout = new QHBoxLayout(PanelSelecao);
    for (QPushButton* b : { B_SelecionarTodos, B_DesmarcarTodos, B_InverterSelecao })
        selecaoLayout->addWidget(b);

    modelo_ = new TModeloPesquisa(this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(modelo_);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setStyleSheet(QStringLiteral(
        "QTableView { selection-background-color: rgb(10, 36, 106); selection-color: white; }"));

    auto* campos = new QGridLayout;
    campos->addWidget(ComboBox1, 0, 0);
    campos->addWidget(ComboBox2, 0, 1);
    campos->addWidget(Word_Search, 0, 2);
    campos->addWidget(B_Localiza, 0, 3);
    campos->addWidget(RB_Maiusculas, 1, 0);
    campos->addWidget(RB_Minusculas, 1, 1);
    campos->addWidget(RB_Identico, 1, 2);
    campos->addWidget(CB_Ativos, 2, 0);
    campos->addWidget(CB_Inativos, 2, 1);
    auto* janela = new QVBoxLayout(this);
    janela->addWidget(barra);
    janela->addLayout(campos);
    janela->addWidget(PanelSelecao);
    janela->addWidget(cxGrid1, 1);

    connect(B_OK, &QToolButton::clicked, this, &TF_PesquisaGlobal5Report::B_OKClick);
    connect(B_Cancela, &QToolButton::clicked, this, &QDialog::reject);
    connect(B_Localiza, &QPushButton::clicked, this, &TF_PesquisaGlobal5Report::B_LocalizaClick);
    connect(Word_Search, &QLineEdit::textChanged, this,
        [this](const QString& texto) { B_Localiza->setEnabled(!texto.isEmpty()); });
    connect(Word_Search, &QLineEdit::returnPressed, this, [this] {
        B_LocalizaClick();
        if (isVisible())
            cxGrid1->setFocus();
    });
    connect(cxGrid1, &QTableView::doubleClicked, this, &TF_PesquisaGlobal5Report::duploClique);
    connect(
        B_SelecionarTodos, &QPushButton::clicked, this, [this] { marcaTodas([](bool) { return true; }); });
    connect(
        B_DesmarcarTodos, &QPushButton::clicked, this, [this] { marcaTodas([](bool) { return false; }); });
    connect(
        B_InverterSelecao, &QPushButton::clicked, this, [this] { marcaTodas([](bool m) { return !m; }); });
}

int TF_PesquisaGlobal5Report::coluna(const QString& nome) const
{
    const auto& colunas = Query1.result().columns;
    for (int i = 0; i < colunas.size(); ++i)
        if (colunas.at(i).textName.compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TF_PesquisaGlobal5Report::abre()
{
    Ampulheta ampulheta;
    Query1.close();
    Query1.open();
    const int ativo = filtroAtivo_ ? coluna(parametrosPesquisa.nomeCampoAtivo) : -1;
    modelo_->carrega(
        Query1.result(), parametrosPesquisa.utilizaMultiplasSelecao ? coluna(selecao) : -1, ativo);
    if (modelo_->rowCount() > 0)
        cxGrid1->setCurrentIndex(modelo_->index(0, 0));
    for (int c = 0; c < modelo_->columnCount(); ++c)
        cxGrid1->setColumnHidden(c, c == ativo);
}

void TF_PesquisaGlobal5Report::preencheCampos()
{
    ComboBox1->clear();
    for (const auto& c : Query1.result().columns) {
        const bool escondido = c.textName.compare(parametrosPesquisa.nomeCampoAtivo, Qt::CaseInsensitive) == 0
            || (parametrosPesquisa.utilizaMultiplasSelecao
                && c.textName.compare(selecao, Qt::CaseInsensitive) == 0);
        if (!escondido)
            ComboBox1->addItem(c.textName, c.name);
    }
    if (ComboBox1->count() > 3)
        cxGrid1->resizeColumnsToContents();
    else
        cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::optional<QStringList> lista;
    try {
        PanelSelecao->setVisible(parametrosPesquisa.utilizaMultiplasSelecao);
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty() && parametrosPesquisa.Sql.toUpper().contains("ATIVO"))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        Query1.setSql(pesquisa::moldura(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql));
        filtroAtivo_ = false;
        abre();
        // "ATIVO" may occur in the text without being a field of the result (a condition, "INATIVO"):
        // filtering on a missing field would make every search fail.
        filtroAtivo_ = coluna(parametrosPesquisa.nomeCampoAtivo) >= 0;
        CB_Ativos->setVisible(filtroAtivo_);
        CB_Inativos->setVisible(filtroAtivo_);
        abre();
        preencheCampos();
        ComboBox1->setCurrentIndex(parametrosPesquisa.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(parametrosPesquisa.DefaultOperator.toInt() - 1);
        if (exec() == QDialog::Accepted)
            lista = resultado();
    } catch (const std::exception&) {
        lista.reset();
    }
    Query1.close();
    reseta();
    return lista;
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CB_Ativos->setChecked(true);
    CB_Inativos->setChecked(false);
    Word_Search->setFocus();
    Word_Search->selectAll();
    // After the modal loop has started, so that a single row can close the dialog at once.
    QMetaObject::invokeMethod(this, &TF_PesquisaGlobal5Report::B_LocalizaClick, Qt::QueuedConnection);
}

void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    if (filtroAtivo_ && !CB_Ativos->isChecked() && !CB_Inativos->isChecked()) {
        platform::UiService::instance().showMessage(
            QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), windowTitle(),
            platform::MsgIcon::Information, platform::MsgButtons::Ok);
        return;
    }
    const pesquisa::Caixa caixa = RB_Maiusculas->isChecked() ? pesquisa::Caixa::Maiusculas
        : RB_Minusculas->isChecked()                         ? pesquisa::Caixa::Minusculas
                                                             : pesquisa::Caixa::Identico;
    const pesquisa::Condicao condicao
        = pesquisa::Predicado(ComboBox2->currentText(), pesquisa::palavraNaCaixa(Word_Search->text(), caixa));
    QStringList sql = pesquisa::moldura(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql);
    QStringList condicoes = { QStringLiteral("WHERE ")
        + pesquisa::expressaoCampo(
            ComboBox1->currentData().toString(), caixa, condicao.sql.startsWith(QLatin1String("LIKE")))
        + QLatin1Char(' ') + condicao.sql };
    if (filtroAtivo_ && CB_Ativos->isChecked() != CB_Inativos->isChecked())
        condicoes
            << QStringLiteral("AND %1 = %2")
                   .arg(pesquisa::identificador(
                            Query1.result().columns.value(coluna(parametrosPesquisa.nomeCampoAtivo)).name),
                       CB_Ativos->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    sql.insert(sql.indexOf(pesquisa::marcaWhere) + 1, condicoes.join(QLatin1Char(' ')));
    Query1.setSql(sql);
    Query1.paramByName(pesquisa::parametro).setAsString(condicao.valor);
    abre();
    if (modelo_->rowCount() == 1 && isVisible())
        B_OKClick();
}

void TF_PesquisaGlobal5Report::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal5Report::duploClique()
{
    if (parametrosPesquisa.utilizaMultiplasSelecao && cxGrid1->currentIndex().isValid())
        modelo_->marca(cxGrid1->currentIndex().row(), true);
    B_OKClick();
}

void TF_PesquisaGlobal5Report::marcaTodas(const std::function<bool(bool)>& novaMarca)
{
    for (int linha = 0; linha < modelo_->rowCount(); ++linha)
        modelo_->marca(linha, novaMarca(modelo_->marcada(linha)));
}

QStringList TF_PesquisaGlobal5Report::resultado() const
{
    const bool multipla = parametrosPesquisa.utilizaMultiplasSelecao;
    const int campo = parametrosPesquisa.ResultField.toInt() - (multipla ? 0 : 1);
    QStringList lista;
    if (!multipla) {
        if (cxGrid1->currentIndex().isValid())
            lista << modelo_->texto(cxGrid1->currentIndex().row(), campo);
    } else if (modelo_->rowCount() == 1) {
        lista << modelo_->texto(0, campo);
    } else {
        for (int linha = 0; linha < modelo_->rowCount(); ++linha)
            if (modelo_->marcada(linha))
                lista << modelo_->texto(linha, campo);
    }
    return lista;
}
