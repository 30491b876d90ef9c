/*
 * Lets an operator or a service configuration pick a production line and date, runs the reading
 * thread for that line and shows the day's records. The first show reads the station's parameters
 * and then applies the configured options; a start click copies the chosen settings into a new
 * TThreadLeitura, whose notices come back to the window's thread. Running and having a thread are
 * two separate states: `emExecucao_` falls at the stop, while `ThreadLeitura` stays set until the
 * thread reports its end. Restarting and closing both hang on that end report, so a stop must be
 * followed through ExecutarDepoisThread. New records reach the grid, and in a headless service the
 * log, by comparing record ids.
 */
#include "station/TF_ProducaoAutomatizada.h"

#include "data/OpcoesEstacao.h"
#include "data/U_KAVRO.h"
#include "platform/ClientSocket.h"
#include "platform/ExceptionText.h"
#include "platform/ExitStatus.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/LogSink.h"
#include "platform/MainThread.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "station/RelatorioErros.h"
#include "station/SinalEncerramento.h"
#include "station/SqlEstacao.h"
#include "station/TLigacaoLinha.h"
#include "station/TModeloMainTable.h"
#include "station/TThreadLeitura.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace
{
// The progress line stays as the reading thread writes it (it also goes to the log).
const QString kParado = QStringLiteral("Parado");
// In milliseconds, as QTimer takes it: 25 * 60 * 1000.
constexpr int kIntervaloReinicio = 1500000; // 25 minutes
// Another session's record may commit after newer ids were read: each look after a box goes back
// this many ids (and takes only the records the grid does not show).
constexpr double kIdsRelidos = 20;

// Sets both palette roles because widgets differ in which one they paint their background with.
// Without autoFillBackground a child such as a label would keep showing its parent's background.
// corPainelInicio reads the Window role back.
void colorir(QWidget* w, const QColor& fundo)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fundo);
    p.setColor(QPalette::Base, fundo);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
} // namespace

// The first three are the start panel's states: green can start, red is running, grey cannot
// start.
const QColor TF_ProducaoAutomatizada::kVerde = QColor(0, 128, 0);
const QColor TF_ProducaoAutomatizada::kVermelho = QColor(204, 0, 0);
const QColor TF_ProducaoAutomatizada::kCinza = QColor(160, 160, 164);
// This colour and the next go both to the grid's model and to the legend labels, so a row and its
// legend entry match.
const QColor TF_ProducaoAutomatizada::kCorErroGeral = QColor(255, 117, 117);
const QColor TF_ProducaoAutomatizada::kCorCaixaUtilizada = QColor(255, 255, 128);

// Only the SQL texts are set here; the queries are opened later, by carregarEstacao or by the
// method that needs them, so building the window reads nothing through them.
TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* parent)
    : Traduzivel(parent)
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    // The controls must exist before the log connection below, whose slot reads `cbMonitorar` and
    // writes to `mmMonitorar`.
    criarControles();
    criarComponentes();

    Q_Empresa.setSql(sqlestacao::Q_Empresa());
    Q_Parametros.setSql(sqlestacao::Q_Parametros());
    Q_ParametrosProducao.setSql(sqlestacao::Q_ParametrosProducao());
    Q_Processo.setSql(sqlestacao::Q_Processo());
    Q_ValidaTodasLinhasAplipack.setSql(sqlestacao::Q_ValidaTodasLinhas(QStringLiteral("Aplipack")));
    Q_ValidaTodasLinhasTorfresma.setSql(sqlestacao::Q_ValidaTodasLinhas(QStringLiteral("Torfresma")));
    MainTable.setSql(sqlestacao::MainTable());
    Q_NovosRegistros.setSql(sqlestacao::MainTableNovos());
    Q_UltimoId.setSql(sqlestacao::UltimoIdProducaoAutomatica());
    Q_ListError.setSql(sqlestacao::Q_ListError());

    // Qt's automatic connection brings a line written on another thread through this window's
    // event loop, so `mmMonitorar` is touched on the window's own thread only.
    connect(&platform::LogSink::instance(), &platform::LogSink::lineWritten, this,
        &TF_ProducaoAutomatizada::adicionarLinhaLog);
    // Filtering at the application lets F10 work whichever child of the window has the focus.
    qApp->installEventFilter(this);
}

// In the usual close there is no thread left by now, because closeEvent refuses to close while one
// is held.
TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada()
{
    qApp->removeEventFilter(this);
    if (ThreadLeitura) {
        // Only when the process goes away under a running station. The thread reads this window's
        // holders and ports until it has ended, so the window is never freed under it: the wait is
        // bounded only by the thread's own bounded waits.
        TThreadLeitura* thread = ThreadLeitura;
        // The member is emptied first and the local pointer carries on, so from here the window no
        // longer counts as having a thread.
        ThreadLeitura = nullptr;
        // Disconnecting comes before the request to end, the same order IniciarPararProcesso uses
        // for a normal stop.
        thread->DesconectarThread();
        thread->terminate();
        while (!thread->AguardarFim(std::chrono::seconds(10)))
            qCWarning(platform::lcStation) << "station window waits for its reading thread to end";
    }
}

// Builds the widgets first and connects the signals last, so that setting initial values does not
// run the slots. What a slot would have done for those values is called by hand at the end.
void TF_ProducaoAutomatizada::criarControles()
{
    auto* layout = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(280);
    cxDateEdit1 = new QDateEdit(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setReadOnly(true);
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    auto* pnLayout = new QHBoxLayout(pnInicio);
    btnInicio = new QPushButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    // A flat button draws no background of its own, so the colour painted on `pnInicio` stays
    // visible behind its text.
    btnInicio->setFlat(true);
    pnLayout->addWidget(btnInicio);
    btnatualizar = new QPushButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnTabelaErros = new QPushButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    topo->addWidget(DBLookupComboBox1);
    topo->addWidget(cxDateEdit1);
    topo->addWidget(edtestacao);
    topo->addWidget(pnInicio);
    topo->addWidget(btnatualizar);
    topo->addWidget(btnTabelaErros);
    layout->addLayout(topo);

    edtprogresso = new QLineEdit(kParado, this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    QFont fonte = edtprogresso->font();
    fonte.setPointSize(20);
    fonte.setBold(true);
    edtprogresso->setFont(fonte);
    layout->addWidget(edtprogresso);

    pnEtiquetaIncerta = new QFrame(this);
    pnEtiquetaIncerta->setObjectName(QStringLiteral("pnEtiquetaIncerta"));
    auto* incerta = new QHBoxLayout(pnEtiquetaIncerta);
    lblEtiquetaIncerta = new QLabel(pnEtiquetaIncerta);
    lblEtiquetaIncerta->setObjectName(QStringLiteral("lblEtiquetaIncerta"));
    lblEtiquetaIncerta->setWordWrap(true);
    lblEtiquetaIncerta->setStyleSheet(
        QStringLiteral("color: white; background: #c00000; font-weight: bold; padding: 4px"));
    btnEtiquetaConferida = new QPushButton(pnEtiquetaIncerta);
    btnEtiquetaConferida->setObjectName(QStringLiteral("btnEtiquetaConferida"));
    incerta->addWidget(lblEtiquetaIncerta, 1);
    incerta->addWidget(btnEtiquetaConferida);
    // Stays hidden until MostrarEtiquetaIncerta has a notice, and hides again when the operator
    // confirms.
    pnEtiquetaIncerta->hide();
    layout->addWidget(pnEtiquetaIncerta);

    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new TModeloMainTable(cxGrid1);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setCores(kCorErroGeral, kCorCaixaUtilizada);
    cxGrid1->setModel(cxGrid1DBTableView1);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A selection highlight would cover the row colours that mark the errors.
    cxGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(cxGrid1, 1);

    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    auto* legenda = new QHBoxLayout(pnLegenda);
    pnERROR_9999 = new QLabel(pnLegenda);
    pnERROR_9999->setObjectName(QStringLiteral("pnERROR_9999"));
    colorir(pnERROR_9999, kCorErroGeral);
    pnERROR_0005 = new QLabel(pnLegenda);
    pnERROR_0005->setObjectName(QStringLiteral("pnERROR_0005"));
    colorir(pnERROR_0005, kCorCaixaUtilizada);
    auto* lblF10 = new QLabel(QStringLiteral("F10"), pnLegenda);
    lblF10->setObjectName(QStringLiteral("lblF10"));
    lblF10->hide();
    lblPararAsuan_ = new QLabel(pnLegenda);
    lblPararAsuan_->setObjectName(QStringLiteral("lblPararAsuan"));
    lblPararAsuan_->hide();
    legenda->addWidget(pnERROR_9999);
    legenda->addWidget(pnERROR_0005);
    legenda->addWidget(lblF10);
    legenda->addWidget(lblPararAsuan_);
    legenda->addStretch();
    // Hidden, yet its state counts: IniciarPararProcesso copies it into `reiniciarThread_` at each
    // start.
    cbReiniciaThread = new QCheckBox(pnLegenda);
    cbReiniciaThread->setObjectName(QStringLiteral("cbReiniciaThread"));
    cbReiniciaThread->hide();
    cbMonitorar = new QCheckBox(pnLegenda);
    cbMonitorar->setObjectName(QStringLiteral("cbMonitorar"));
    cbMonitorar->hide();
    legenda->addWidget(cbReiniciaThread);
    legenda->addWidget(cbMonitorar);
    layout->addWidget(pnLegenda);

    pnlLog = new QFrame(this);
    pnlLog->setObjectName(QStringLiteral("pnlLog"));
    auto* logLayout = new QVBoxLayout(pnlLog);
    mmMonitorar = new QPlainTextEdit(pnlLog);
    mmMonitorar->setObjectName(QStringLiteral("mmMonitorar"));
    mmMonitorar->setReadOnly(true);
    logLayout->addWidget(mmMonitorar);
    pnlLog->hide();
    mmMonitorar->hide();
    layout->addWidget(pnlLog);

    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(kIntervaloReinicio);

    // The index is ignored because Q_EmpresaAfterScroll reads it from the selector itself.
    connect(
        DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int) { Q_EmpresaAfterScroll(); });
    // carregarEstacao sets the date while `carregando_` is true; the button is still refreshed
    // then, but the grid is not read.
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] {
        AtualizarBotaoInicio();
        if (!carregando_)
            recarregarGrade();
    });
    connect(btnInicio, &QPushButton::clicked, this, &TF_ProducaoAutomatizada::btnInicioClick);
    connect(btnatualizar, &QPushButton::clicked, this, &TF_ProducaoAutomatizada::btnatualizarClick);
    connect(btnTabelaErros, &QPushButton::clicked, this, &TF_ProducaoAutomatizada::btnTabelaErrosClick);
    connect(btnEtiquetaConferida, &QPushButton::clicked, this,
        &TF_ProducaoAutomatizada::btnEtiquetaConferidaClick);
    connect(TimerThread, &QTimer::timeout, this, &TF_ProducaoAutomatizada::TimerThreadTimer);
    // `clicked` is not emitted by setChecked, so checking the box from code would not open the log
    // panel.
    connect(cbMonitorar, &QCheckBox::clicked, this, &TF_ProducaoAutomatizada::cbMonitorarClick);
    connect(edtprogresso, &QLineEdit::textChanged, this, &TF_ProducaoAutomatizada::edtprogressoChange);
    // The text was set before the connection existed, so its colour has to be worked out once
    // here.
    edtprogressoChange(edtprogresso->text());
    // Grey and disabled until the parameters are read and a line is chosen.
    pintarPainelInicio(kCinza, false);
    retranslateUi();
}

// Runs once while the window is being built and again from carregarEstacao, when `asuan_` is
// known. On the first run `mostrado_` is still false, so the title is left alone.
void TF_ProducaoAutomatizada::retranslateUi()
{
    rotularBotaoInicio();
    btnatualizar->setText(tr("Atualizar"));
    btnatualizar->setToolTip(tr("Atualiza Informações"));
    btnTabelaErros->setText(tr("Erros"));
    btnTabelaErros->setToolTip(tr("Tabela de Erros PLC/ERP"));
    pnERROR_9999->setText(tr("Erros gerais"));
    pnERROR_0005->setText(tr("Caixa já utilizada"));
    lblPararAsuan_->setText(tr("- Parar Automação Asuan"));
    cbReiniciaThread->setText(tr("Reiniciar Processo Automaticamente"));
    cbMonitorar->setText(tr("Monitorar"));
    btnEtiquetaConferida->setText(tr("Etiqueta conferida"));
    cxGrid1DBTableView1->retraduzir();
    // The title names the line's kind, known once the lines are read.
    if (mostrado_)
        setWindowTitle(asuan_ ? tr("Produção Automática - Asuan")
                              : tr("Produção Automática - Conexão Balança/Leitor Serial"));
}

// Follows `emExecucao_`, so it must be called after that flag changes; both branches of
// IniciarPararProcesso do so.
void TF_ProducaoAutomatizada::rotularBotaoInicio()
{
    btnInicio->setText(emExecucao_ ? tr("Parar") : tr("Iniciar"));
}

// The ports and framers are children of this window, which configuracaoLeitura hands to the thread
// as `donoPortas`. They therefore have to live as long as the thread uses them, which is why the
// window waits for its end.
void TF_ProducaoAutomatizada::criarComponentes()
{
    ComPortLeitor = new platform::SerialPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    ComPortLeitor->setPort(QStringLiteral("COM2"));
    ComPortLeitor->setFlowControl(platform::SerialPort::FlowControl::Hardware);
    DataPacketLeitor = new platform::PacketFramer(this);
    DataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    DataPacketLeitor->setComPort(ComPortLeitor);
    ComPortBalanca = new platform::SerialPort(this);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    ComPortBalanca->setPort(QStringLiteral("COM3"));
    DataPacketBalanca = new platform::PacketFramer(this);
    DataPacketBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    DataPacketBalanca->setComPort(ComPortBalanca);
    DataPacketBalanca->setIncludeStrings(true);
    ssClientBalanca = new platform::ClientSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
}

// ---- state of the start button

bool TF_ProducaoAutomatizada::emExecucao() const
{
    return emExecucao_;
}

// Read back from the palette that colorir sets, so there is no second copy of the state to keep in
// step.
QColor TF_ProducaoAutomatizada::corPainelInicio() const
{
    return pnInicio->palette().color(QPalette::Window);
}

// Enabling works on the panel, and Qt passes it down to `btnInicio`. While it is disabled,
// btnInicio->click() does nothing, which is why F10 and the automatic start ask the panel first.
void TF_ProducaoAutomatizada::pintarPainelInicio(const QColor& cor, bool habilitado)
{
    colorir(pnInicio, cor);
    pnInicio->setEnabled(habilitado);
}

// The index is -1 after the list is filled, until a line is picked.
bool TF_ProducaoAutomatizada::linhaSelecionada() const
{
    return DBLookupComboBox1->currentIndex() >= 0 && !DBLookupComboBox1->currentText().isEmpty();
}

QDate TF_ProducaoAutomatizada::dataProducao() const
{
    return cxDateEdit1->date();
}

// The only place that weighs all the conditions for starting. Call it after a change to the line,
// the date, the station name, `parametrosLidos_` or `emExecucao_`.
void TF_ProducaoAutomatizada::AtualizarBotaoInicio()
{
    // One missing item is enough for grey: with the parameters read, a station name and a date but
    // no line, the button stays disabled.
    const bool completo = parametrosLidos_ && !edtestacao->text().isEmpty() && linhaSelecionada()
        && !cxDateEdit1->text().isEmpty();
    if (!completo)
        pintarPainelInicio(kCinza, false);
    else if (emExecucao())
        pintarPainelInicio(kVermelho, true);
    else
        pintarPainelInicio(kVerde, true);
}

// Red depends on an exact match with kParado, so code that reports a stop must set that constant
// and not a similar text.
void TF_ProducaoAutomatizada::edtprogressoChange(const QString& texto)
{
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, texto == kParado ? Qt::red : Qt::black);
    edtprogresso->setPalette(p);
}

// ---- show, line list

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event)
{
    // Later shows, for example after the window was hidden or minimised, do not read the station
    // again.
    QWidget::showEvent(event);
    if (!mostrado_)
        FormShow();
}

void TF_ProducaoAutomatizada::FormShow()
{
    // Set before the read, so another show event cannot start a second one even if this one fails.
    // retranslateUi also needs it to set the title.
    mostrado_ = true;
    try {
        carregarEstacao();
    } catch (...) {
        // The exception skipped the end of carregarEstacao. Left true, the flag would keep later
        // line and date changes from reloading the grid.
        carregando_ = false;
        falhaAoLerParametros(platform::exceptionText(std::current_exception()));
        // The options are not applied after a failure, so nothing tries to start automatically.
        return;
    }
    aplicarOpcoesEstacao();
}

// Reads what the station needs in order of dependence: the lines first, then the company code from
// their first row and the station name, then the two parameter queries that take those as inputs.
void TF_ProducaoAutomatizada::carregarEstacao()
{
    // Holds back the grid reload that setting the date below would otherwise cause.
    carregando_ = true;
    // Turns true again only after the last query has opened, so a failure on the way leaves the
    // start button grey.
    parametrosLidos_ = false;
    setWindowState(windowState() | Qt::WindowMaximized);
    Q_Empresa.close();
    Q_Empresa.open();
    Q_ValidaTodasLinhasAplipack.close();
    Q_ValidaTodasLinhasAplipack.open();
    Q_ValidaTodasLinhasTorfresma.close();
    Q_ValidaTodasLinhasTorfresma.open();

    {
        // Filling the list is not a choice of line.
        const QSignalBlocker bloqueio(DBLookupComboBox1);
        // Items go in the order of Q_Empresa's rows, and Q_EmpresaAfterScroll relies on it to find
        // the row by position. Each item's data is the line id that selecionaLinhaPorId searches
        // for.
        DBLookupComboBox1->clear();
        for (Q_Empresa.first(); !Q_Empresa.eof(); Q_Empresa.next())
            DBLookupComboBox1->addItem(Q_Empresa.fieldByName(QStringLiteral("descricao")).asString(),
                Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asFloat());
        // Qt makes the first item added to an empty list current, so the choice has to be undone
        // for the operator to make it.
        DBLookupComboBox1->setCurrentIndex(-1);
    }
    // The supplier and the company code below are taken from the first row, whichever line is
    // chosen later.
    Q_Empresa.first();

    asuan_ = Q_Empresa.fieldByName(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString()
        == QLatin1String("Asuan");
    // Called again because the title depends on `asuan_`, which has only just been read.
    retranslateUi();
    AtualizarBotaoInicio();
    cxDateEdit1->setDate(DataHoraServidor().date());
    // Must be filled before Q_ParametrosProducao is opened, since its text is the station name
    // that query looks for.
    edtestacao->setText(NomeEstacao());
    const double empresa = Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    Q_Parametros.close();
    Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    Q_Parametros.open();
    codigoSIF = qint32(Q_Parametros.fieldByName(QStringLiteral("sif")).asInteger());
    Q_ParametrosProducao.close();
    Q_ParametrosProducao.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    Q_ParametrosProducao.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(edtestacao->text());
    Q_ParametrosProducao.open();
    // Differs from kParado, so edtprogressoChange shows it in black.
    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloReinicio);
    codControleConexao = 10;
    // Completes the parameters' part of the condition; the button still waits for a line, as the
    // list was left without a choice.
    parametrosLidos_ = true;
    AtualizarBotaoInicio();
    carregando_ = false;
}

// Reports the failure and leaves the station stopped: a window shows a message, a service asks for
// exit status 1 and closes.
void TF_ProducaoAutomatizada::falhaAoLerParametros(const QString& erro)
{
    const QString mensagem = QStringLiteral("Não foi possível ler os parâmetros da estação: ") + erro;
    qCCritical(platform::lcStation).noquote() << mensagem;
    edtprogresso->setText(kParado);
    AtualizarBotaoInicio();
    // Read straight from the configuration because `headless_` is set in aplicarOpcoesEstacao,
    // which a failed read does not reach.
    if (TOpcoesEstacao::lerConfiguracao().headless) {
        // A service that cannot run says so and ends, instead of idling without a line.
        platform::ExitStatus::request(1, mensagem);
        // Closing waits for the next turn of the event loop, since this runs inside the window's
        // own show event.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    platform::UiService::instance().showMessage(
        mensagem, QStringLiteral("Aviso"), platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

// Order matters: line and date come first, because they decide whether the start panel is enabled
// when the automatic start looks at it.
void TF_ProducaoAutomatizada::aplicarOpcoesEstacao()
{
    const TOpcoesEstacao opcoes = TOpcoesEstacao::lerConfiguracao();
    // A line that is not in the list is logged and leaves the selection empty, so an automatic
    // start then finds the panel disabled.
    if (opcoes.linha && !selecionaLinhaPorId(*opcoes.linha))
        Monitoragem(QStringLiteral("Linha %1 não disponível para esta estação").arg(*opcoes.linha));
    if (opcoes.data.isValid())
        cxDateEdit1->setDate(opcoes.data);
    headless_ = opcoes.headless;
    // A terminal's Ctrl+C or a service manager's stop finishes the box in progress, with or without
    // a window; the station's state goes to the log either way.
    connect(new SinalEncerramento(this), &SinalEncerramento::pedido, this,
        &TF_ProducaoAutomatizada::encerrarServico);
    // From here on each change of the progress text is logged as well. Setting the same text twice
    // is no change and gives one line.
    connect(
        edtprogresso, &QLineEdit::textChanged, this, [this](const QString& texto) { Monitoragem(texto); });
    if (headless_)
        btnatualizarClick(); // records already there are not news
    // click() runs btnInicioClick before it returns, so the check on emExecucao() below already
    // sees whether the start worked.
    if (opcoes.iniciar) {
        if (pnInicio->isEnabled())
            btnInicio->click();
        else
            Monitoragem(QStringLiteral("Estação sem linha, data ou nome: processo não iniciado"));
    }
    // A service with nothing to run ends at once.
    if (headless_ && !emExecucao())
        QTimer::singleShot(0, this, &TF_ProducaoAutomatizada::encerrarServico);
}

// Ends the station in one or two steps. With no thread it closes at once; otherwise it stops the
// line and leaves the closing to ExecutarDepoisThread, when the thread has ended.
void TF_ProducaoAutomatizada::encerrarServico()
{
    // Set before the stop, so that the end of the thread leads to a close and not to a restart.
    encerrar_ = true;
    if (emExecucao())
        btnInicio->click();
    if (!ThreadLeitura)
        close();
}

// A changed index raises currentIndexChanged, which runs Q_EmpresaAfterScroll; this is how a
// choice made in code also moves the query.
void TF_ProducaoAutomatizada::SelecionarLinha(int indice)
{
    DBLookupComboBox1->setCurrentIndex(indice);
}

// Returns false, with the selection untouched, when no item carries this id.
bool TF_ProducaoAutomatizada::selecionaLinhaPorId(double idLinha)
{
    const int indice = DBLookupComboBox1->findData(idLinha);
    if (indice < 0)
        return false;
    SelecionarLinha(indice);
    return true;
}

void TF_ProducaoAutomatizada::Q_EmpresaAfterScroll()
{
    // The list's current row follows the selector.
    Q_Empresa.first();
    // Index 2 means two steps from the first row, to the third. Index -1 takes no step and leaves
    // the first row current, so a caller that needs a chosen line must ask linhaSelecionada().
    for (int i = 0; i < DBLookupComboBox1->currentIndex() && !Q_Empresa.eof(); ++i)
        Q_Empresa.next();
    AtualizarBotaoInicio();
    // The process belongs to the line, and configuracaoLeitura later reads it from this query as
    // it stands.
    Q_Processo.close();
    Q_Processo.paramByName(QStringLiteral("ID_LINHA_PRODUCAO"))
        .setAsFloat(Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asFloat());
    Q_Processo.open();
    if (!carregando_)
        recarregarGrade();
}

// Keeps the line and date fixed while running: the thread works on a copy of the line's settings,
// while the grid binds whatever is selected at the moment.
void TF_ProducaoAutomatizada::travarSelecao(bool travar)
{
    DBLookupComboBox1->setEnabled(!travar);
    cxDateEdit1->setEnabled(!travar);
}

// ---- start and stop

QString TF_ProducaoAutomatizada::fornecedorThread() const
{
    // Empty without a thread, so the comparisons with "Asuan" are then simply false.
    return ThreadLeitura ? ThreadLeitura->vEsteira : QString();
}

// A station without its peripheral record, or without a printer, would accept boxes and print
// nothing: it does not start, and says which station name it looked for.
QString TF_ProducaoAutomatizada::MotivoParaNaoIniciar() const
{
    const QString estacao = edtestacao->text();
    if (Q_ParametrosProducao.isEmpty())
        return QStringLiteral("ATENÇÃO! Não existe parametrização de periféricos para a estação \"%1\". "
                              "Por favor verifique.")
            .arg(estacao);
    // Trimmed first, so a printer port of blanks counts as not configured.
    if (platform::Trim(Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString())
            .isEmpty())
        return QStringLiteral(
            "ATENÇÃO! A estação \"%1\" não tem impressora configurada. Por favor verifique.")
            .arg(estacao);
    // An empty text means the station may start.
    return {};
}

// One button for both directions. The start is checked, then the thread is built, then
// IniciarPararProcesso sets it running; the stop only asks, and the thread ends later.
void TF_ProducaoAutomatizada::btnInicioClick()
{
    if (emExecucao()) {
        // A stop by click is meant to last: left set, the flag would make ExecutarDepoisThread
        // start the line again.
        reiniciarThread_ = false;
        IniciarPararProcesso(0);
        return;
    }
    const QString motivo = MotivoParaNaoIniciar();
    if (!motivo.isEmpty()) {
        Monitoragem(motivo);
        platform::UiService::instance().showMessage(
            motivo, QStringLiteral("Aviso"), platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }
    // Kept in a local until the construction succeeds, so a failed one does not change
    // `ThreadLeitura`.
    TThreadLeitura* thread = nullptr;
    mmMonitorar->clear();
    try {
        thread = new TThreadLeitura(configuracaoLeitura(), avisosLeitura());
    } catch (const TThreadLeitura::ConstrucaoAbortada& e) {
        naoIniciada(e.motivo); // the operator was told
        return;
    } catch (...) {
        // With a window the error travels on; a service has nobody to read a dialog, so it goes to
        // naoIniciada and ends with a status.
        if (!headless_)
            throw; // the error dialog tells the operator
        naoIniciada(platform::exceptionText(std::current_exception()));
        return;
    }
    ThreadLeitura = thread;
    // pararPorFalha ignores a failure when one is already noted, so the note of the previous run
    // must go before this one begins.
    falhaFatal_.clear();
    try {
        IniciarPararProcesso(1);
    } catch (...) {
        // Stopped and closable, as before the click; the error goes on to the error dialog.
        Monitoragem(
            QStringLiteral("Estação não iniciada: ") + platform::exceptionText(std::current_exception()));
        descartarThreadNaoIniciada();
        throw;
    }
}

// The station stays stopped. A service whose line cannot be prepared ends with a failure status and
// says why, instead of idling without a line.
void TF_ProducaoAutomatizada::naoIniciada(const QString& motivo)
{
    edtprogresso->setText(kParado);
    if (!headless_)
        return;
    // The caller may have no reason to give, so a fixed text keeps the exit message from being
    // empty.
    encerrarPorFalha(motivo.isEmpty() ? QStringLiteral("a linha não pôde ser preparada") : motivo);
    // Deferred, so that the window does not close while the click that led here is still being
    // handled.
    QTimer::singleShot(0, this, &TF_ProducaoAutomatizada::encerrarServico);
}

// Notes the failure and its exit status but does not close. The callers do that: naoIniciada
// queues encerrarServico, and ExecutarDepoisThread closes at its end.
void TF_ProducaoAutomatizada::encerrarPorFalha(const QString& motivo)
{
    qCCritical(platform::lcStation).noquote() << "Estação encerrada por falha:" << motivo;
    platform::ExitStatus::request(kSaidaFalhaLinha, motivo);
    encerrar_ = true;
}

void TF_ProducaoAutomatizada::descartarThreadNaoIniciada()
{
    // A thread that has started releases itself after its end event; deleting it here too would
    // free it twice. Only one that never ran belongs to this method.
    if (!ThreadLeitura || ThreadLeitura->started())
        return;
    // The member is emptied before the object is taken apart, so nothing finds it through the
    // window meanwhile.
    TThreadLeitura* thread = std::exchange(ThreadLeitura, nullptr);
    // Closing the endpoints first ensures that no message arrives for an object being deleted.
    thread->ligacao().FecharEndpoints();
    delete thread;
}

TDadosEtiquetaErro TF_ProducaoAutomatizada::DadosEtiquetaErro() const
{
    TDadosEtiquetaErro dados;
    dados.portaImpressora
        = platform::Trim(Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString());
    dados.nomeTerminal = edtestacao->text();
    return dados;
}

// Gathers the settings on the window's thread at the moment of the start, from Q_Empresa's current
// row, Q_Processo and the parameter queries. Later changes in those queries do not alter the
// values already taken.
TConfiguracaoLeitura TF_ProducaoAutomatizada::configuracaoLeitura()
{
    auto campo = [this](const char* nome) { return Q_Empresa.fieldByName(QString::fromLatin1(nome)); };
    TConfiguracaoLeitura c;
    c.idLinha = campo("id_linha_producao").asFloat();
    // An exact match on the description decides whether this entry stands for all lines together.
    c.todasLinhas = campo("descricao").asString() == QLatin1String("TODAS");
    c.fornecedorEsteira = campo("FORNECEDOR_ESTEIRA_AUTOMAT").asString();
    c.imprimeEtiquetaErro = qint32(campo("imprime_etiqueta_erro").asInteger());
    c.codigoSIF = codigoSIF;
    c.etiquetaErro = DadosEtiquetaErro();
    TProcessamentoCaixa::Janela& e = c.estacao;
    e.idProcesso = Q_Processo.fieldByName(QStringLiteral("ID_PROCESSO")).asFloat();
    e.codigoAlmoxarifadoProcesso = Q_Processo.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
    e.agruparProcesso = Q_Processo.fieldByName(QStringLiteral("AGRUPAR")).asString();
    // The column may be absent from the result, and asking for it blindly is avoided; absence
    // counts as 0.
    e.possuiProcessoIrmao = Q_Processo.fieldExists(QStringLiteral("POSSUI_PROCESSO_IRMAO"))
        ? Q_Processo.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asFloat()
        : 0;
    e.empresaSelecionada = campo("codigo_empresa").asFloat();
    e.nomeTerminal = edtestacao->text();
    // The window's dataset: the peripheral record is loaded only on reader-and-scale lines.
    e.portaImpressora1 = c.etiquetaErro.portaImpressora;
    // No row means no controller, which is passed on as an empty optional and not as a blank host
    // with port 0.
    auto controlador = [](const platform::db::Query& q) -> std::optional<TControladorLinha> {
        if (q.isEmpty())
            return std::nullopt;
        return TControladorLinha { q.fieldByName(QStringLiteral("host_automatizacao")).asString(),
            quint16(q.fieldByName(QStringLiteral("port_automatizacao")).asInteger()) };
    };
    c.todasAplipack = controlador(Q_ValidaTodasLinhasAplipack);
    c.todasTorfresma = controlador(Q_ValidaTodasLinhasTorfresma);
    c.donoPortas = this;
    c.controleValor = controleValor_;
    return c;
}

// Builds the callbacks the thread reports through. naJanela wraps a step on the window: called on
// the main thread it runs at once, called elsewhere it is queued there.
TAvisosLeitura TF_ProducaoAutomatizada::avisosLeitura()
{
    // Taken to this window's thread, in order with what the thread queued before; a window gone by
    // then hears nothing.
    auto naJanela = [janela = QPointer<TF_ProducaoAutomatizada>(this)](auto passo) {
        return [janela, passo](auto... valores) {
            // The values are captured as copies, because a queued call runs after the caller's own
            // variables may be gone.
            auto chamada = [janela, passo, valores...] {
                if (janela)
                    passo(*janela, valores...);
            };
            if (platform::MainThread::isCurrent())
                chamada();
            else
                platform::MainThread::queue(chamada);
        };
    };
    TAvisosLeitura a;
    // Goes straight to the log sink on the calling thread, without waiting for the window.
    a.monitora = [](const QString& linha) { platform::LogSink::instance().write(linha); };
    a.progresso = naJanela([](TF_ProducaoAutomatizada& j, const QString& texto) { j.edtprogresso->setText(texto); });
    // Only the new records: re-reading the whole day after every box would slow the line as the
    // day fills.
    a.novosRegistros = naJanela([](TF_ProducaoAutomatizada& j) { j.AcrescentarNovosRegistros(); });
    // Also while the thread is being built, and perhaps never runs: always after the click's work.
    a.registroDaLinha = [janela = QPointer<TF_ProducaoAutomatizada>(this)] {
        platform::MainThread::queue([janela] {
            if (janela)
                janela->btnatualizarClick();
        });
    };
    a.etiquetaIncerta
        = naJanela([](TF_ProducaoAutomatizada& j, const QString& aviso) { j.MostrarEtiquetaIncerta(aviso); });
    // This callback and the next hold a bare `this`, so they depend on the window outliving the
    // thread that calls them. ExecutarDepoisThread also sets widgets, so it has to be called on
    // the main thread.
    a.falhaFatal = [this](const QString& motivo) { FalhaFatal(motivo); };
    a.terminou = [this](TThreadLeitura* thread, TFimLeitura fim) { ExecutarDepoisThread(thread, fim); };
    return a;
}

// Mode 1 starts and any other value stops. The stop returns without waiting: the thread may still
// be finishing its box, and `ThreadLeitura` stays set until ExecutarDepoisThread.
void TF_ProducaoAutomatizada::IniciarPararProcesso(int modo)
{
    if (modo == 1) {
        // Read before anything changes: a failing read leaves the station as it was.
        const QVariant rendimento
            = ThreadLeitura ? ValorConfiguracao(QStringLiteral("utiliza_rendimento")) : QVariant();
        // Taken anew at each start, because the click that stops the line clears it.
        reiniciarThread_ = cbReiniciaThread->isChecked();
        edtprogresso->setText(QStringLiteral("Aguardando a pesagem..."));
        emExecucao_ = true;
        rotularBotaoInicio();
        pintarPainelInicio(kVermelho, true);
        // Only an Asuan line gets the periodic restart; its stop below halts the timer again.
        if (fornecedorThread() == QLatin1String("Asuan"))
            TimerThread->start();
        if (ThreadLeitura) {
            // The grid then takes in each box's records; it starts from the day as it stands.
            recarregarGrade();
            // Comes after the grid reload, so `idLido_` is already set when the first box's
            // records are announced.
            ThreadLeitura->Iniciar(rendimento);
        }
        travarSelecao(true);
        return;
    }
    edtprogresso->setText(kParado);
    emExecucao_ = false;
    rotularBotaoInicio();
    pintarPainelInicio(kVerde, true);
    // Asked while `ThreadLeitura` is still held; without it the supplier would be empty and the
    // timer would go on running.
    const QString fornecedor = fornecedorThread();
    if (fornecedor == QLatin1String("Asuan"))
        TimerThread->stop();
    if (ThreadLeitura) {
        ThreadLeitura->ligacao().PararEstacao();
        // A thread already asked to end is not disconnected or asked a second time.
        if (!ThreadLeitura->terminated()) {
            ThreadLeitura->DesconectarThread();
            ThreadLeitura->terminate();
        }
        Monitoragem(QStringLiteral("Finalizando Processo"));
    }
    travarSelecao(false);
    // Corrects the green painted above to grey if the line, date or station name is missing.
    AtualizarBotaoInicio();
}

// The last word of a thread: it lets go of the object, then decides between ending with a failure,
// restarting and closing. The order counts, since encerrarPorFalha sets `encerrar_`, which rules
// out the restart and brings the close.
void TF_ProducaoAutomatizada::ExecutarDepoisThread(TThreadLeitura* thread, TFimLeitura fim)
{
    edtprogresso->setText(kParado);
    // An end that cannot be repeated overrides the operator's wish to restart automatically.
    if (!fim.reiniciavel)
        reiniciarThread_ = false;
    // Still holding the ended thread: the stop routine follows its line (the Asuan controller is
    // told the station is not ready, the periodic restart is stopped).
    if (fim.erro)
        IniciarPararProcesso(0);
    // The thread releases itself right after this event.
    if (ThreadLeitura == thread)
        ThreadLeitura = nullptr;
    // A service whose line stopped by a failure ends with a failure status, to be started again;
    // idling without a line would look healthy to the service manager.
    const bool falhou = !falhaFatal_.isEmpty() || (fim.erro && !reiniciarThread_);
    if (headless_ && falhou) {
        encerrarPorFalha(!falhaFatal_.isEmpty() ? falhaFatal_
                                                : QStringLiteral("o processo de leitura terminou por um erro"));
    }
    // A restart builds a new thread object, as the periodic restart does.
    if (reiniciarThread_ && !ThreadLeitura && !emExecucao() && !encerrar_)
        btnInicioClick();
    if (encerrar_ && !ThreadLeitura)
        close();
}

// Queued even when called on the main thread, so the stop runs after the work in hand and not in
// the middle of it.
void TF_ProducaoAutomatizada::FalhaFatal(const QString& motivo)
{
    platform::MainThread::queue([janela = QPointer<TF_ProducaoAutomatizada>(this), motivo] {
        if (janela)
            janela->pararPorFalha(motivo);
    });
}

void TF_ProducaoAutomatizada::pararPorFalha(const QString& motivo)
{
    if (!ThreadLeitura || !falhaFatal_.isEmpty())
        return; // the thread already ended, or the failure was told already
    // Noted before the stop, so that ExecutarDepoisThread finds the reason, and a second failure
    // reported meanwhile is ignored.
    falhaFatal_ = motivo;
    reiniciarThread_ = false;
    Monitoragem(QStringLiteral("Estação parada por falha: ") + motivo);
    // The operator may have stopped the line already while its thread was still finishing.
    if (emExecucao())
        IniciarPararProcesso(0);
    // Comes after the stop has been asked for, so the line does not wait for the operator to
    // answer. A service shows nothing; its failure status is set when the thread ends.
    if (!headless_)
        platform::UiService::instance().showMessage(QStringLiteral("Estação parada por falha: ") + motivo,
            QStringLiteral("Aviso"), platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

// The first click stops and the second starts with a new thread, without waiting for the old one.
// When the old one ends, ExecutarDepoisThread sees that `ThreadLeitura` is another object and
// leaves the pointer alone. The stop and start also restart the timer, so the 25 minutes count
// anew.
void TF_ProducaoAutomatizada::TimerThreadTimer()
{
    btnInicio->click();
    btnInicio->click();
}

// ---- keys and closing

bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The application's filter sees keys for other windows too; a dialog is its own window(),
        // so F10 pressed there does not touch the line.
        if (w && w->window() == this) {
            FormKeyDown(static_cast<QKeyEvent*>(event)->key());
            // Consumed even when the button is disabled. Passed on, an unhandled key travels up
            // through the parent widgets and the filter would see it at each one, turning one
            // press into several clicks.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TF_ProducaoAutomatizada::FormKeyDown(int key)
{
    if (key == Qt::Key_F10 && pnInicio->isEnabled())
        btnInicio->click();
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event)
{
    // The station ends only by its own close after a stop.
    if (emExecucao()) {
        event->ignore();
        return;
    }
    // Stopped, its thread still finishing the box: the thread reads this window's holders and ports
    // until it has ended, so the window only hides now and closes when the thread is gone.
    if (ThreadLeitura) {
        // Makes ExecutarDepoisThread call close() once the thread is gone; that second close event
        // finds no thread and is accepted.
        encerrar_ = true;
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

// ---- grid, error table, log

void TF_ProducaoAutomatizada::vincularDiaLinha(platform::db::Query& q)
{
    // Both grid queries are bound here, so a full read and a read of new records look at the same
    // day and line. The day goes in as two dates, itself and the next. Callers close the query
    // first and open it afterwards.
    const QDate dia = dataProducao();
    q.paramByName(QStringLiteral("data_criacao")).setAsDate(dia);
    q.paramByName(QStringLiteral("data_seguinte")).setAsDate(dia.addDays(1));
    // With no line chosen Q_Empresa still stands on its first row, so 0 is sent to avoid showing
    // that line's records.
    q.paramByName(QStringLiteral("id_linha_producao"))
        .setAsFloat(
            linhaSelecionada() ? Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asFloat() : 0);
}

double TF_ProducaoAutomatizada::ultimoIdGravado()
{
    // Closed and opened again, as an open query would keep giving the id it read before.
    Q_UltimoId.close();
    Q_UltimoId.open();
    return Q_UltimoId.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
}

// Reads the whole day again, on a change of line or date, on a refresh and at a start. After each
// box the cheaper AcrescentarNovosRegistros is used.
void TF_ProducaoAutomatizada::recarregarGrade()
{
    // Taken before the read: a record committed meanwhile is looked at again after the next box.
    idLido_ = ultimoIdGravado();
    MainTable.close();
    vincularDiaLinha(MainTable);
    MainTable.open();
    cxGrid1DBTableView1->recarregar(MainTable);
}

void TF_ProducaoAutomatizada::btnatualizarClick()
{
    recarregarGrade();
    if (!headless_)
        return;
    // Nothing seen yet, not running and not ending: this is the look at startup, which only raises
    // `ultimoRegistro_`.
    const bool primeiraVez = ultimoRegistro_ == 0 && !encerrar_ && !emExecucao();
    // Copied before the loop raises the member. With 120 seen before and rows 118, 120 and 123,
    // the member becomes 123 and only 123 is above the copy and gets logged.
    const double desde = ultimoRegistro_;
    for (MainTable.first(); !MainTable.eof(); MainTable.next())
        ultimoRegistro_ = std::max(
            ultimoRegistro_, MainTable.fieldByName(QStringLiteral("id_producao_automatica")).asFloat());
    MainTable.first();
    // Records already there when the service starts are not news.
    if (!primeiraVez)
        registrarNovosRegistros(MainTable, [desde](double id) { return id > desde; });
}

// Adds to the grid what came since the last look and, in a service, logs the same records.
void TF_ProducaoAutomatizada::AcrescentarNovosRegistros()
{
    // Taken before the records are read, so one committed in between is not counted as seen.
    const double ultimo = ultimoIdGravado();
    Q_NovosRegistros.close();
    vincularDiaLinha(Q_NovosRegistros);
    // With `idLido_` at 500 the query starts from 480, so a record 490 committed late is still
    // found; those already in the grid are dropped by the model.
    Q_NovosRegistros.paramByName(QStringLiteral("id_desde")).setAsFloat(idLido_ - kIdsRelidos);
    Q_NovosRegistros.open();
    // The mark does not move back if the last id comes out lower than before.
    idLido_ = std::max(idLido_, ultimo);
    const QList<double> novos = cxGrid1DBTableView1->acrescentar(Q_NovosRegistros);
    if (!headless_ || novos.isEmpty())
        return;
    // Keeps btnatualizarClick from logging these records again. The maximum needs a non-empty
    // list, which the return above ensures.
    ultimoRegistro_ = std::max(ultimoRegistro_, *std::max_element(novos.begin(), novos.end()));
    // Chosen by the ids the grid took in and not by a threshold: a late 490 is logged even if 500
    // was logged before.
    registrarNovosRegistros(Q_NovosRegistros, [&novos](double id) { return novos.contains(id); });
}

void TF_ProducaoAutomatizada::registrarNovosRegistros(
    platform::db::Query& q, const std::function<bool(double)>& novo)
{
    QStringList linhas;
    for (q.first(); !q.eof(); q.next()) {
        const double id = q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
        if (!novo(id))
            continue;
        // Prepending turns the query's order round: rows 7, 6, 5 are logged as 5, 6, 7.
        linhas.prepend(QStringLiteral("Registro %1 linha %2 pré-etiqueta %3: %4")
                           .arg(platform::Format::instance().floatToStr(id),
                               q.fieldByName(QStringLiteral("id_linha_producao")).asString(),
                               q.fieldByName(QStringLiteral("id_pre_etiqueta")).asString(),
                               q.fieldByName(QStringLiteral("mensagem")).asString()));
    }
    // Leaves the query on its first row, as the loop ended past the last.
    q.first();
    for (const QString& linha : linhas)
        Monitoragem(linha);
}

void TF_ProducaoAutomatizada::MostrarEtiquetaIncerta(const QString& aviso)
{
    // Notices add up, one per line, until the operator confirms them together, so a second one
    // does not hide the first.
    etiquetasIncertas_.append(aviso);
    lblEtiquetaIncerta->setText(etiquetasIncertas_.join(QLatin1Char('\n')));
    pnEtiquetaIncerta->show();
}

void TF_ProducaoAutomatizada::btnEtiquetaConferidaClick()
{
    // Logged before the list is emptied, since the line is made from it; it records which notices
    // the operator confirmed.
    Monitoragem(QStringLiteral("Etiquetas sem confirmação conferidas pelo operador: ")
        + etiquetasIncertas_.join(QStringLiteral(" | ")));
    etiquetasIncertas_.clear();
    lblEtiquetaIncerta->clear();
    pnEtiquetaIncerta->hide();
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick()
{
    // Opened anew at each click, so the report shows the table as it is now.
    Q_ListError.close();
    Q_ListError.open();
    // The report is a local object over the open query, so it lasts only until visualizar returns.
    RelatorioErros relatorio(Q_ListError);
    relatorio.visualizar(this);
}

void TF_ProducaoAutomatizada::cbMonitorarClick()
{
    if (cbMonitorar->isChecked()) {
        // Lines are not collected while the box is unchecked, so older text would run on into the
        // new with an unseen gap.
        mmMonitorar->clear();
        pnlLog->show();
        mmMonitorar->show();
    } else {
        pnlLog->hide();
        mmMonitorar->hide();
    }
}

// Writes to the sink only; the line comes back through lineWritten to adicionarLinhaLog, so
// writing it to `mmMonitorar` here as well would show it twice.
void TF_ProducaoAutomatizada::Monitoragem(const QString& FMsg)
{
    platform::LogSink::instance().write(FMsg);
}

// With the box unchecked the line is left out of the window only; the sink has already received
// it.
void TF_ProducaoAutomatizada::adicionarLinhaLog(const QString& linha)
{
    if (cbMonitorar->isChecked())
        mmMonitorar->appendPlainText(linha);
}
