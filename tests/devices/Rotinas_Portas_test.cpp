/*
 * Exercises the port routines of devices/Rotinas against pseudo-terminals, local sockets and a
 * simulated scale instead of hardware. PortasSeriais maps COM names to terminals through Settings,
 * points TMPDIR at a private folder and records operator messages; both fixtures inherit it, so
 * this is in place before a test body runs. Tests hand a parameter record and a port object to the
 * configure routines, then look at the object, PORT.INI and the messages. The detection tests add
 * a database row, because a found port is written back to it.
 */
#include "devices/Rotinas.h"
#include "platform/ClientSocket.h"
#include "platform/Format.h"
#include "platform/PacketFramer.h"
#include "platform/RecordingUiService.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Settings.h"
#include "platform/db/Query.h"
#include "tests/devices/EsquemaInstalado.h"
#include "tests/support/Pty.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::ClientSocket;
using platform::MsgIcon;
using platform::PacketFramer;
using platform::RecordingUiService;
using platform::SerialPort;
using platform::Settings;

namespace
{

const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");

// COM1..COM20 are pseudo-terminals, the working folder lives in a private temporary folder and
// every operator message is recorded.
class PortasSeriais
{
public:
    PortasSeriais()
    {
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        for (int i = 0; i < 20; ++i) {
            ptys[i] = std::make_unique<Pty>();
            Settings::instance().setValue(QStringLiteral("serial/COM%1").arg(i + 1), ptys[i]->slavePath());
        }
        Settings::instance().setValue("serial/COM21", tmp.path() + "/no-such-tty"); // never a real device
        auto service = std::make_unique<RecordingUiService>();
        // The raw pointer is taken before the move hands ownership to UiService; it stays usable
        // until the destructor replaces the instance.
        ui = service.get();
        platform::UiService::setInstance(std::move(service));
    }
    ~PortasSeriais()
    {
        platform::UiService::setInstance(nullptr);
        // Settings outlive the fixture, so the mappings are removed, COM21 included, or later
        // tests would find the paths of closed terminals.
        for (int i = 1; i <= 21; ++i)
            Settings::instance().remove(QStringLiteral("serial/COM%1").arg(i));
    }
    // n is the COM number, 1 to 20; COM21 has a mapping but no terminal.
    Pty& com(int n) { return *ptys[n - 1]; }
    // No separator is added because PastaTemporaria returns its path with a trailing slash.
    QString portIni() const { return PastaTemporaria() + "PORT.INI"; }
    // QSettings cannot be copied; returning the temporary directly constructs it in the caller's
    // variable.
    QSettings portIniFile() const { return QSettings(portIni(), QSettings::IniFormat); }

    QTemporaryDir tmp;
    std::array<std::unique_ptr<Pty>, 20> ptys;
    RecordingUiService* ui = nullptr;
};

TParametrizacaoPeriferico balancaSerial(const QString& porta)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = porta;
    p.BitsSegundos = 1200;
    p.BitsDados = 7;
    p.BitsParada = 1;
    p.Paridade = TParidadePeriferico::ppPar;
    p.ControleFluxo = TControleFluxo::cfNenhum;
    return p;
}

void expectMessage(const RecordingUiService::Message& m, const QString& text)
{
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(m.caption, kAdvertencia);
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    EXPECT_EQ(m.buttons, platform::MsgButtons::Ok);
}

} // namespace

class RotinasPortas : public ::testing::Test, public PortasSeriais
{
};

TEST_F(RotinasPortas, connectedScalePortStoresItsOldSettingsBeforeReopeningFromTheRecord)
{
    SerialPort porta;
    porta.setPort("COM3");
    porta.setBaudRate(4800);
    porta.open();
    // The port is open on COM3 at 4800 when the COM4 record arrives. The old settings have to be
    // written before the new ones replace them in the object, which is why PORT.INI holds COM3 and
    // 4800 while the object ends with COM4 and 1200.
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, balancaSerial("COM4")));
    EXPECT_TRUE(porta.connected());
    EXPECT_EQ(porta.port(), "COM4");
    EXPECT_EQ(porta.baudRate(), 1200);
    EXPECT_EQ(porta.dataBits(), 7);
    EXPECT_EQ(porta.parity(), SerialPort::Parity::Even);
    // COM4 is now held by porta and counts as unavailable, while COM3 has been released and can be
    // opened again.
    EXPECT_FALSE(PortaSerialExiste("COM4"));
    EXPECT_TRUE(PortaSerialExiste("COM3"));
    auto ini = portIniFile();
    EXPECT_EQ(ini.value("Port").toString(), "COM3");
    EXPECT_EQ(ini.value("BaudRate").toString(), "4800");
    EXPECT_TRUE(ui->messages().isEmpty());
    // 0x0077 selects the group and other digits of the permission flags; the owner's bits lie
    // above them.
    EXPECT_EQ(QFileInfo(PastaTemporaria()).permissions() & 0x0077, 0) << "working folder is private";
}

TEST_F(RotinasPortas, serialSettingsFromTheRecord)
{
    struct Case {
        bool leitor;
        qint32 baud;
        int dados;
        double parada;
        TParidadePeriferico paridade;
        TControleFluxo fluxo;
        // The reader turns 1200 into 9600 while the scale keeps it; 12345 becomes 9600 for the
        // scale, and 38400 passes for the reader.
        qint32 baudEsperado;
        // 9 lies outside the usable 5 to 8 data bits and becomes 8.
        int dadosEsperado;
        SerialPort::StopBits paradaEsperada;
        SerialPort::Parity paridadeEsperada;
        SerialPort::FlowControl fluxoEsperado;
    } cases[] = {
        { false, 1200, 5, 2.0, TParidadePeriferico::ppNenhum, TControleFluxo::cfHardware, 1200, 5,
            SerialPort::StopBits::Two, SerialPort::Parity::None, SerialPort::FlowControl::Hardware },
        { true, 1200, 8, 0.0, TParidadePeriferico::ppImpar, TControleFluxo::cfSoftware, 9600, 8,
            SerialPort::StopBits::Two, SerialPort::Parity::Odd, SerialPort::FlowControl::Software },
        { true, 38400, 9, 1.5, TParidadePeriferico::ppMarca, TControleFluxo::cfNenhum, 38400, 8,
            SerialPort::StopBits::OneAndHalf, SerialPort::Parity::Mark, SerialPort::FlowControl::None },
        { false, 12345, 6, 1.0, TParidadePeriferico::ppEspaco, TControleFluxo::cfNenhum, 9600, 6,
            SerialPort::StopBits::One, SerialPort::Parity::Space, SerialPort::FlowControl::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.leitor ? "reader " : "scale ") << c.baud << " " << c.parada);
        TParametrizacaoPeriferico p;
        p.Parametrizado = true;
        p.PortaComunicacao = p.PortaComunicacaoLeitor = "COM6";
        p.BitsSegundos = p.BitsSegundosLeitor = c.baud;
        p.BitsDados = p.BitsDadosLeitor = c.dados;
        p.BitsParada = p.BitsParadaLeitor = c.parada;
        p.Paridade = p.ParidadeLeitor = c.paridade;
        p.ControleFluxo = p.ControleFluxoLeitor = c.fluxo;
        SerialPort porta;
        PacketFramer pacote;
        ASSERT_TRUE(c.leitor ? ConfigurarPortaLeitor(&porta, &pacote, p) : ConfigurarPortaBalanca(&porta, p));
        EXPECT_EQ(porta.baudRate(), c.baudEsperado);
        EXPECT_EQ(porta.dataBits(), c.dadosEsperado);
        EXPECT_EQ(porta.stopBits(), c.paradaEsperada);
        EXPECT_EQ(porta.parity(), c.paridadeEsperada);
        EXPECT_EQ(porta.flowControl(), c.fluxoEsperado);
        porta.close();
    }
}

TEST_F(RotinasPortas, readerWithoutRecordOpensThePortNamedInTheSettingsFile)
{
    {
        // storeSettings needs no open port: this object only writes COM2 and 19200 to PORT.INI and
        // is gone before the reader is configured.
        SerialPort anterior;
        anterior.setPort("COM2");
        anterior.setBaudRate(19200);
        anterior.storeSettings(portIni());
    }
    SerialPort porta;
    PacketFramer pacote;
    ASSERT_TRUE(ConfigurarPortaLeitor(&porta, &pacote, TParametrizacaoPeriferico {}));
    EXPECT_EQ(porta.port(), "COM2");
    EXPECT_EQ(porta.baudRate(), 19200);
    EXPECT_EQ(pacote.comPort(), &porta);
    EXPECT_TRUE(ui->messages().isEmpty());
}

TEST_F(RotinasPortas, readerPacketsAreFramedByTheRecordsTexts)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = "COM7";
    p.BitsSegundosLeitor = 9600;
    p.StringInicioLeitor = "\x02";
    p.StringFimLeitor = "\x03";
    SerialPort porta;
    PacketFramer pacote;
    // The spy is attached before the port opens, so a stale frame that got through would be
    // counted and the size would be 2.
    QSignalSpy pacotes(&pacote, &PacketFramer::packet);
    com(7).write("\x02"
                 "stale bytes are cleared on open\x03");
    ASSERT_TRUE(ConfigurarPortaLeitor(&porta, &pacote, p));
    // The literal is split because a \x escape takes in every hexadecimal digit that follows, and
    // the packet starts with digits.
    com(7).write("\x02"
                 "0000012340000056789A10102\x03");
    ASSERT_TRUE(pacotes.wait(3000));
    EXPECT_EQ(pacotes.size(), 1);
    EXPECT_EQ(pacotes.at(0).at(0).toString(), "0000012340000056789A10102");
}

TEST_F(RotinasPortas, missingBusyOrUnnamedPortsAndUnknownDevices)
{
    SerialPort outro;
    outro.setPort("COM8");
    outro.open();

    SerialPort porta;
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, balancaSerial("COM21"))); // no such device
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, balancaSerial("COM8"))); // held by another port object
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, balancaSerial(""))); // no test, no message
    TParametrizacaoPeriferico leitor;
    leitor.Parametrizado = true;
    leitor.PortaComunicacaoLeitor = "COM8";
    EXPECT_FALSE(ConfigurarPortaLeitor(&porta, nullptr, leitor));
    // A plain QObject is neither a serial port nor a socket, so each routine reports an unknown
    // device.
    QObject estranho;
    EXPECT_FALSE(ConfigurarPortaBalanca(&estranho, balancaSerial("COM1")));
    EXPECT_FALSE(ConfigurarPortaLeitor(&estranho, nullptr, leitor));
    EXPECT_FALSE(porta.connected());

    const auto m = ui->messages();
    // Six calls fail but five leave a message: the empty port name is silent.
    ASSERT_EQ(m.size(), 5);
    expectMessage(m[0], u"Porta de Comunicação parametrizada \"COM21\" não existe ou está indisponível."_qs);
    expectMessage(m[1], u"Porta de Comunicação parametrizada \"COM8\" não existe ou está indisponível."_qs);
    expectMessage(m[2], m[1].text);
    expectMessage(m[3], u"Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"_qs);
    expectMessage(m[4], m[3].text);
}

TEST_F(RotinasPortas, scaleWithoutRecordLoadsTheSettingsFileButStaysClosed)
{
    {
        SerialPort anterior;
        anterior.setPort("COM2");
        anterior.setBaudRate(2400);
        anterior.storeSettings(portIni());
    }
    SerialPort porta;
    // Here scale and reader differ: without a record the reader opens the stored port, while the
    // scale only takes over the settings and returns false.
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, TParametrizacaoPeriferico {}));
    EXPECT_EQ(porta.baudRate(), 2400);
    EXPECT_FALSE(porta.connected());
    EXPECT_TRUE(ui->messages().isEmpty());
}

TEST_F(RotinasPortas, closingStoresSettingsOnlyForAConnectedPortAndSurvivesAStoreFailure)
{
    SerialPort porta;
    porta.setPort("COM9");
    // Closing a port that is not connected must not create PORT.INI, otherwise a later load would
    // pick up settings that were never in use.
    FecharPorta(&porta);
    EXPECT_FALSE(QFile::exists(portIni()));
    porta.open();
    GravarConfiguracaoPorta(&porta, "/nonexistent/folder/", "PORT.INI"); // swallowed
    FecharPorta(&porta);
    EXPECT_FALSE(porta.connected());
    EXPECT_EQ(portIniFile().value("Port").toString(), "COM9");
    // Folder and name are concatenated without a separator, so /x and .ini give x.ini. The port is
    // closed by now, so this routine stores regardless of the connection; FecharPorta is the one
    // that makes storing depend on it.
    GravarConfiguracaoPorta(&porta, tmp.path() + "/x", ".ini"); // joined as given
    EXPECT_TRUE(QFile::exists(tmp.path() + "/x.ini"));
}

TEST_F(RotinasPortas, unreachableSocketScaleShowsBothMessagesWithHostAndPort)
{
    quint16 livre;
    {
        // Listening on port 0 lets the system choose a free port. When probe leaves this scope the
        // port closes, and a connection to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        livre = probe.serverPort();
    }
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.balancaIP = "127.0.0.1";
    p.balancaIpPorta = livre;
    ClientSocket socket;
    EXPECT_FALSE(ConfigurarPortaBalanca(&socket, p));
    EXPECT_FALSE(VerificarConexaoSocket(&socket));
    const auto m = ui->messages();
    ASSERT_EQ(m.size(), 2);
    const QString destino = QStringLiteral("127.0.0.1:%1").arg(livre);
    // The text after the carriage return can vary, so only the prefix is compared and the next
    // check demands that something follows it.
    EXPECT_TRUE(m[0].text.startsWith(u"Não foi possível abrir a porta de comunicação \""_qs + destino + "\r"))
        << m[0].text.toStdString();
    EXPECT_GT(m[0].text.size(),
        QString(u"Não foi possível abrir a porta de comunicação \""_qs + destino + "\r").size());
    expectMessage(m[1],
        u"Porta de Comunicação parametrizada \""_qs + destino + u"\" não existe ou está indisponível."_qs);
}

TEST_F(RotinasPortas, reachableSocketScaleConnectsWithoutMessages)
{
    platform::ServerSocket indicador;
    indicador.setAddress(QHostAddress::LocalHost);
    indicador.open();
    TParametrizacaoPeriferico p;
    p.balancaIP = "127.0.0.1";
    p.balancaIpPorta = indicador.listeningPort();
    ClientSocket socket;
    EXPECT_FALSE(ConfigurarPortaBalanca(&socket, p)); // a socket never reports an opened serial port
    EXPECT_TRUE(VerificarConexaoSocket(&socket));
    EXPECT_TRUE(socket.connected());
    EXPECT_TRUE(ui->messages().isEmpty());
    FecharPorta(&socket);
    EXPECT_FALSE(socket.active());
}

TEST_F(RotinasPortas, readingAPortReturnsWhatArrivedOrNothing)
{
    SerialPort porta;
    QString resposta = "x";
    LerRespostaPorta(&porta, "COM21", resposta); // missing device: empty, no error
    EXPECT_EQ(resposta, "");
    LerRespostaPorta(&porta, "COM4", resposta);
    EXPECT_EQ(resposta, "");
    EXPECT_TRUE(porta.connected()) << "left open under the given name";
    // Written before COM5 is opened and still expected back: this routine must not discard waiting
    // input when it opens a port, unlike the reader setup above, which drops stale bytes.
    com(5).write("S 001000");
    LerRespostaPorta(&porta, "COM5", resposta);
    EXPECT_EQ(resposta, "S 001000");
    EXPECT_EQ(porta.port(), "COM5");
}

TEST(TextoParaNumero, convertsWithTheProcessFormat)
{
    struct Case {
        char separador;
        QString texto;
        double esperado;
    } cases[] = {
        { ',', "1.234,5", 1234.5 },
        { ',', "0001234567", 1234567 },
        { ',', "abc", -1 },
        { ',', "", -1 },
        { '.', "0001234567", 1234567 },
        { '.', "12.5", 12.5 },
        { '.', "1,5", -1 },
        { '.', " 42 ", 42 },
    };
    for (const Case& c : cases) {
        // The separator is process-wide and decides what a point means: with a comma as separator
        // 1.234,5 is 1234.5, while with a point 1,5 is refused and gives the fallback -1.
        platform::Format::instance().setDecimalSeparator(c.separador);
        EXPECT_DOUBLE_EQ(TextoParaNumero(c.texto, -1), c.esperado)
            << c.separador << " " << c.texto.toStdString();
    }
    platform::Format::instance().setDecimalSeparator('.');
}

TEST(PastaTemporaria, refusesAFolderThatIsNotThisUsersOwn)
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QString pasta = PastaTemporaria();
    EXPECT_TRUE(pasta.endsWith('/'));
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    // The folder is swapped for a symbolic link to another real folder. chopped(1) drops the
    // trailing slash so that the link takes the folder's own name. The link must be refused even
    // though its target belongs to the same user.
    QDir(pasta).removeRecursively();
    QTemporaryDir alheia;
    ASSERT_TRUE(QFile::link(alheia.path(), pasta.chopped(1)));
    EXPECT_THROW(PastaTemporaria(), std::runtime_error);
    QFile::remove(pasta.chopped(1));
    // Giving a folder to another owner needs root, so this half runs only then. The first call
    // creates the folder anew after the link is gone.
    if (::getuid() == 0) {
        PastaTemporaria();
        ASSERT_EQ(::chown(QFile::encodeName(pasta.chopped(1)).constData(), 65534, 65534), 0);
        EXPECT_THROW(PastaTemporaria(), std::runtime_error);
    }
}

// Detection stores the port on the scale item, so it runs against both databases.
class DeteccaoPorta : public testsupport::BackendTest, public PortasSeriais
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        instalarEsquema(conn(), isPostgres());
        exec("delete from kavro_pcp.parametro_balanca_item");
        exec("insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, "
             "porta,"
             " detectar_porta_serial) values (77, 1, 'COM3', 1)");
        // registro mirrors row 77; detection depends on its flag and on its item id, which names
        // the row to update. The id is a double, the type a loaded record carries.
        registro = balancaSerial("COM3");
        registro.detectar_porta_serial = 1;
        registro.id_parametro_balanca_item = 77.0;
    }
    QString portaGravada()
    {
        platform::db::Query q;
        q.setSql("select porta from kavro_pcp.parametro_balanca_item where id_parametro_balanca_item = 77");
        q.open();
        return q.fieldByName("porta").asString();
    }
    // Must run before the port is opened: it points the COM name at the simulator's terminal,
    // while the other names stay on silent ones.
    void balancaEm(int com)
    {
        ASSERT_TRUE(balanca.start({ "--pty", "--interval", "2" }));
        Settings::instance().setValue(QStringLiteral("serial/COM%1").arg(com), balanca.ptyPath());
    }
    TParametrizacaoPeriferico registro;
    SimProcess balanca { "sim_scale" };
};

TEST_P(DeteccaoPorta, scaleAnsweringOnAnotherPortIsStored)
{
    balancaEm(5);
    SerialPort porta;
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, registro));
    // Configuring has opened silent COM3; detection then moves the same port object to COM5,
    // leaves it open there and writes the name to row 77.
    DetectarPortaBalanca(registro, &porta);
    EXPECT_EQ(portaGravada(), "COM5");
    EXPECT_EQ(porta.port(), "COM5");
    EXPECT_TRUE(porta.connected());
    EXPECT_TRUE(ui->messages().isEmpty());
}

TEST_P(DeteccaoPorta, scaleAnsweringOnItsOwnPortStoresNothing)
{
    // The trailing blank is a marker: a rewrite would store COM3 without it, so its survival shows
    // that no update took place.
    exec("update kavro_pcp.parametro_balanca_item set porta = 'COM3 ' where id_parametro_balanca_item = 77");
    balancaEm(3);
    SerialPort porta;
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, registro));
    DetectarPortaBalanca(registro, &porta);
    EXPECT_EQ(portaGravada(), "COM3 ");
    EXPECT_EQ(porta.port(), "COM3");
}

TEST_P(DeteccaoPorta, noScaleProbesEveryPortThenWarnsAndStoresNothing)
{
    SerialPort porta;
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, registro));
    DetectarPortaBalanca(registro, &porta);
    // The ports are tried up to COM20 and the object stays on the last one tried, while the
    // database keeps COM3.
    EXPECT_EQ(porta.port(), "COM20");
    EXPECT_EQ(portaGravada(), "COM3");
    const auto m = ui->messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].text,
        u"Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
        u"Estação de Trabalho!!"_qs);
    EXPECT_EQ(m[0].icon, MsgIcon::Warning);

    registro.detectar_porta_serial = 0; // detection off: not even a probe
    porta.setPort("COM4");
    DetectarPortaBalanca(registro, &porta);
    EXPECT_EQ(porta.port(), "COM4");
    EXPECT_EQ(ui->messages().size(), 1);
}

INSTANTIATE_BACKENDS(DeteccaoPorta);
