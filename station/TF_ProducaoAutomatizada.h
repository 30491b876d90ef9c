#pragma once

#include "data/Traduzivel.h"
#include "platform/Guarded.h"
#include "platform/db/Query.h"
#include "station/TAvisosLeitura.h"
#include "station/TConfiguracaoLeitura.h"
#include "station/TDadosEtiquetaErro.h"

#include <QColor>
#include <QDate>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class TModeloMainTable;
class TThreadLeitura;

namespace platform
{
class ClientSocket;
class PacketFramer;
class SerialPort;
} // namespace platform

// The station window: picks the line and the date, starts and stops the reading thread, shows its
// progress and the day's production records. It hands the thread what it needs when it builds it
// and hears from it only through the thread's reports.
class TF_ProducaoAutomatizada : public Traduzivel<QWidget>
{
    Q_OBJECT
public:
    static const QColor kVerde;
    static const QColor kVermelho; // running
    static const QColor kCinza; // cannot start
    static const QColor kCorErroGeral;
    static const QColor kCorCaixaUtilizada;

    explicit TF_ProducaoAutomatizada(QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    qint32 codControleConexao = 0;
    qint32 codigoSIF = 0;

    QComboBox* DBLookupComboBox1 = nullptr;
    QDateEdit* cxDateEdit1 = nullptr;
    QLineEdit* edtestacao = nullptr;
    QLineEdit* edtprogresso = nullptr;
    // Labels that may have printed without the printer confirming it, shown until the operator has
    // checked them ("btnEtiquetaConferida").
    QFrame* pnEtiquetaIncerta = nullptr;
    QLabel* lblEtiquetaIncerta = nullptr;
    QPushButton* btnEtiquetaConferida = nullptr;
    QFrame* pnInicio = nullptr;
    QPushButton* btnInicio = nullptr;
    QPushButton* btnatualizar = nullptr;
    QPushButton* btnTabelaErros = nullptr;
    QTableView* cxGrid1 = nullptr;
    TModeloMainTable* cxGrid1DBTableView1 = nullptr;
    QFrame* pnLegenda = nullptr;
    QLabel* pnERROR_9999 = nullptr;
    QLabel* pnERROR_0005 = nullptr;
    QCheckBox* cbReiniciaThread = nullptr;
    QCheckBox* cbMonitorar = nullptr;
    QFrame* pnlLog = nullptr;
    QPlainTextEdit* mmMonitorar = nullptr;
    QTimer* TimerThread = nullptr;

    platform::SerialPort* ComPortLeitor = nullptr;
    platform::PacketFramer* DataPacketLeitor = nullptr;
    platform::SerialPort* ComPortBalanca = nullptr;
    platform::PacketFramer* DataPacketBalanca = nullptr;
    platform::ClientSocket* ssClientBalanca = nullptr;

    platform::db::Query Q_Empresa;
    platform::db::Query Q_Parametros;
    platform::db::Query Q_ParametrosProducao;
    platform::db::Query Q_Processo;
    platform::db::Query Q_ValidaTodasLinhasAplipack;
    platform::db::Query Q_ValidaTodasLinhasTorfresma;
    platform::db::Query MainTable;
    platform::db::Query Q_ListError;

    // The current reading thread; it releases itself, and this reference is dropped when it ends.
    TThreadLeitura* ThreadLeitura = nullptr;

    void FormShow(); // also run without showing the window (headless station)
    void AtualizarBotaoInicio();
    void IniciarPararProcesso(int modo); // 1 start, 0 stop
    // The reading thread has ended, as fim says: the station stops, and starts again when the
    // operator asked for it and the thread allows it.
    void ExecutarDepoisThread(TThreadLeitura* thread, TFimLeitura fim);
    // The last controller text a reading thread took (kept across restarts).
    const platform::Guarded<QString>& controleValor() const { return *controleValor_; }
    // Any thread: the reading thread gives up on a failure it cannot ride out. The station stops
    // after the box in progress, says why, and does not restart by itself; a headless station then
    // ends its process with kSaidaFalhaLinha, so a service manager starts it again.
    void FalhaFatal(const QString& motivo);
    static constexpr int kSaidaFalhaLinha = 3;
    // A diagnostic line; callable from any thread.
    void Monitoragem(const QString& FMsg);
    // Main thread: the station's part of every error label, taken once per start.
    TDadosEtiquetaErro DadosEtiquetaErro() const;

    void btnInicioClick();
    QString MotivoParaNaoIniciar() const;
    void btnatualizarClick();
    // After a box: the records that are not shown yet go into the grid (and the headless log).
    void AcrescentarNovosRegistros();
    void btnTabelaErrosClick();
    // Main thread: one more label whose fate the printer did not confirm.
    void MostrarEtiquetaIncerta(const QString& aviso);
    void btnEtiquetaConferidaClick();
    void TimerThreadTimer();
    void cbMonitorarClick();

    // Selects a row of the line list (0 is the first row); -1 clears the selection.
    void SelecionarLinha(int indice);
    bool selecionaLinhaPorId(double idLinha);
    bool linhaSelecionada() const;
    QDate dataProducao() const;
    bool emExecucao() const; // started: the button then offers "Parar" (or its translation)
    QColor corPainelInicio() const;

protected:
    void retranslateUi() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void criarControles();
    void carregarEstacao(); // the lines, the date, the station's name and parameters
    void criarComponentes();
    void rotularBotaoInicio();
    void Q_EmpresaAfterScroll();
    void edtprogressoChange(const QString& texto);
    void FormKeyDown(int key);
    void pintarPainelInicio(const QColor& cor, bool habilitado);
    void travarSelecao(bool travar);
    // What the host asked for (--line, --date, --start, --headless).
    void aplicarOpcoesEstacao();
    // Headless service: stop after the box in progress, then close.
    void encerrarServico();
    void pararPorFalha(const QString& motivo);
    // A start whose reading thread could not be built (the operator was told).
    void naoIniciada(const QString& motivo);
    // Headless service: the process ends with kSaidaFalhaLinha and `motivo`, once the window closes.
    void encerrarPorFalha(const QString& motivo);
    // A thread built for a start that then failed: never run, it lets go of its ports here.
    void descartarThreadNaoIniciada();
    // What the reading thread is handed when built, and how its reports reach this window.
    TConfiguracaoLeitura configuracaoLeitura();
    TAvisosLeitura avisosLeitura();
    std::shared_ptr<platform::Guarded<QString>> controleValor_
        = std::make_shared<platform::Guarded<QString>>();
    bool reiniciarThread_ = false; // the operator's choice at the start, dropped by a stop
    // The station's parameters could not be read: nothing can start, the window can still close.
    void falhaAoLerParametros(const QString& erro);
    // The grid re-reads the day; line, date and start change what it shows.
    void recarregarGrade();
    void vincularDiaLinha(platform::db::Query& query);
    double ultimoIdGravado();
    // Logs, oldest first, the rows of the query (newest first) that `novo` accepts.
    void registrarNovosRegistros(platform::db::Query& query, const std::function<bool(double)>& novo);
    platform::db::Query Q_NovosRegistros;
    platform::db::Query Q_UltimoId;
    // The newest record id at the grid's last look: the next look starts a little below it.
    double idLido_ = 0;
    bool carregando_ = false; // FormShow fills the line list and the date
    bool parametrosLidos_ = false; // nothing starts on parameters that could not be read
    bool headless_ = false;
    bool encerrar_ = false; // close once the thread has ended
    QString falhaFatal_; // why the running thread gave up
    double ultimoRegistro_ = 0;
    void adicionarLinhaLog(const QString& linha);
    QString fornecedorThread() const;
    bool mostrado_ = false;
    QStringList etiquetasIncertas_;
    bool emExecucao_ = false;
    bool asuan_ = false; // the title names an Asuan line
    QLabel* lblPararAsuan_ = nullptr;
};
