#include "platform/PrinterPort.h"
#include "platform/Printers.h"
#include "platform/Spooler.h"
#include "tests/support/Cups.h"
#include "tests/support/RawPrinterListener.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using platform::PrinterPort;
using platform::Printers;
using platform::Spooler;
using testsupport::PrivateCups;
using testsupport::RawPrinterListener;

namespace
{

// Every byte value, so a conversion anywhere on the way would show.
QByteArray binaryLabel()
{
    QByteArray bytes("^XA^FDA\xc3\xa9\r\n^XZ");
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(PrinterPortTest, socketPortDeliversBytesUnchanged)
{
    RawPrinterListener printer;
    PrinterPort::send(QString::fromLatin1(printer.address()), false, binaryLabel());
    const auto jobs = printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs.first(), binaryLabel());
}

// A run stopped before its bytes go sends nothing and has nothing out; a delivered label is out.
TEST(PrinterPortTest, aStoppedRunSendsNothingAndADeliveredLabelCountsAsOut)
{
    RawPrinterListener printer;
    const QString port = QString::fromLatin1(printer.address());
    platform::PrintRun parada;
    parada.requestStop();
    EXPECT_THROW(PrinterPort::send(port, false, "stopped", parada), PrinterPort::Error);
    EXPECT_FALSE(parada.mayHavePrinted());

    platform::PrintRun entregue;
    PrinterPort::send(port, false, "sent", entregue);
    EXPECT_TRUE(entregue.mayHavePrinted());
    EXPECT_EQ(printer.waitForJobs(1), QList<QByteArray> { "sent" });
}

TEST(PrinterPortTest, unreachableOrMalformedSocketFailsAtOpen)
{
    quint16 closedPort;
    {
        RawPrinterListener gone;
        closedPort = gone.port();
    }
    for (const QString& port :
        { QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort), QStringLiteral("TCP://nohost") }) {
        PrinterPort p(port, false);
        try {
            p.open();
            ADD_FAILURE() << "opened " << port.toStdString();
        } catch (const PrinterPort::Error& e) {
            EXPECT_EQ(e.step(), PrinterPort::Step::Open) << port.toStdString();
        }
    }
}

TEST(PrinterPortTest, filePortReplacesPreviousContentAndMissingFolderFailsAtOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lpt1"));
    PrinterPort::send(path, false, "first label that is long");
    PrinterPort::send(path, false, "second");
    EXPECT_EQ(readFile(path), QByteArray("second"));

    PrinterPort p(dir.filePath(QStringLiteral("no/such/folder/prn")), false);
    try {
        p.open();
        ADD_FAILURE() << "opened a path in a missing folder";
    } catch (const PrinterPort::Error& e) {
        EXPECT_EQ(e.step(), PrinterPort::Step::Open);
    }
}

class SpoolerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cups = new PrivateCups;
        genericPrinter = new RawPrinterListener;
        officePrinter = new RawPrinterListener;
        ASSERT_TRUE(cups->running()) << cups->error().toStdString();
        ASSERT_TRUE(cups->addRawQueue(QStringLiteral("Office_Laser"), officePrinter->port(), true))
            << cups->error().toStdString();
        ASSERT_TRUE(cups->addRawQueue(QStringLiteral("Zebra_Generic_Text"), genericPrinter->port()))
            << cups->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete cups;
        delete genericPrinter;
        delete officePrinter;
    }
    void SetUp() override
    {
        ASSERT_TRUE(cups->running());
        Printers::resetSelection();
    }

    static inline PrivateCups* cups = nullptr;
    static inline RawPrinterListener* genericPrinter = nullptr;
    static inline RawPrinterListener* officePrinter = nullptr;
};

TEST_F(SpoolerTest, currentPrinterIsTheDefaultUntilAFragmentSelectsAnother)
{
    EXPECT_EQ(Printers::installed(), (QStringList { "Office_Laser", "Zebra_Generic_Text" }));
    EXPECT_EQ(Printers::current(), QStringLiteral("Office_Laser"));

    EXPECT_EQ(Printers::selectContaining(QStringLiteral("no such printer")), QString());
    EXPECT_EQ(Printers::current(), QStringLiteral("Office_Laser"));

    EXPECT_EQ(Printers::selectContaining(QStringLiteral("generic")), QStringLiteral("Zebra_Generic_Text"));
    EXPECT_EQ(Printers::current(), QStringLiteral("Zebra_Generic_Text"));
}

TEST_F(SpoolerTest, rawJobAndTextDeviceReachTheSelectedPrinterUnchanged)
{
    const int before = genericPrinter->waitForJobs(0, 0).size();
    const QString printer = Printers::selectContaining(QStringLiteral("GENERIC"));
    ASSERT_TRUE(Spooler::printRaw(printer, binaryLabel()).ok());
    // The text device prints on whatever is current now: the printer the fragment chose.
    PrinterPort::send(QStringLiteral("TSPRN"), true, "^XA^FDtext device^XZ\r\n");

    const auto jobs = genericPrinter->waitForJobs(before + 2);
    ASSERT_EQ(jobs.size(), before + 2);
    EXPECT_EQ(jobs[before], binaryLabel());
    EXPECT_EQ(jobs[before + 1], QByteArray("^XA^FDtext device^XZ\r\n"));
}

TEST_F(SpoolerTest, textDeviceWithoutSelectionUsesTheDefaultPrinter)
{
    const int before = officePrinter->waitForJobs(0, 0).size();
    PrinterPort::send(QStringLiteral("TSPRN"), true, "default");
    const auto jobs = officePrinter->waitForJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.last(), QByteArray("default"));
}

TEST_F(SpoolerTest, unknownPrinterFailsAtOpen)
{
    const Spooler::Result r = Spooler::printRaw(QStringLiteral("Missing_Printer"), "x");
    EXPECT_EQ(r.failedAt, Spooler::Step::OpenPrinter);
    EXPECT_FALSE(r.ok());
}

// The spooler's word on a job is the label's: printed only once the job completed. A job that cannot
// print (queue disabled, job held, printer off past the time or the run stopped) is cancelled so that
// it cannot print later; one the printer had begun taking may be out.
TEST(SpoolerCompletion, aJobPrintsOnlyWhenCompletedAndWhatCannotPrintIsCancelled)
{
    using Fate = platform::PrintRun::Fate;
    PrivateCups cups;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    quint16 fechada = 0;
    {
        RawPrinterListener breve;
        fechada = breve.port();
    }
    RawPrinterListener viva;
    QTcpServer muda; // connections complete in its backlog and are never read
    ASSERT_TRUE(muda.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Viva"), viva.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Parada"), viva.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Retida"), viva.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Fechada"), fechada));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Muda"), muda.serverPort()));
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsdisable"), { QStringLiteral("Parada") }))
        << cups.error().toStdString();
    ASSERT_TRUE(cups.admin(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), QStringLiteral("Retida"), QStringLiteral("-o"),
            QStringLiteral("job-hold-until-default=indefinite") }))
        << cups.error().toStdString();

    enum class Parar { Nao, Antes, Durante };
    const struct {
        const char* fila;
        int prazoS;
        Parar parar;
        Fate destino;
    } casos[] = {
        { "Viva", 20, Parar::Nao, Fate::Printed },
        { "Viva", 20, Parar::Antes, Fate::NotPrinted }, // stopped before: no job at all
        { "Parada", 20, Parar::Nao, Fate::NotPrinted }, // fails at once, not at the deadline
        { "Retida", 20, Parar::Nao, Fate::NotPrinted }, { "Fechada", 20, Parar::Durante, Fate::NotPrinted },
        { "Fechada", 2, Parar::Nao, Fate::NotPrinted },
        { "Muda", 2, Parar::Nao, Fate::Unknown }, // the printer has the bytes yet never finished
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.fila) + " " + std::to_string(int(c.parar)));
        platform::PrintRun run;
        if (c.parar == Parar::Antes)
            run.requestStop();
        std::thread parador;
        if (c.parar == Parar::Durante)
            parador = std::thread([run]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                run.requestStop();
            });
        const QString fila = QString::fromLatin1(c.fila);
        const Spooler::Result r
            = Spooler::printRaw(fila, fila.toLatin1(), run, std::chrono::seconds(c.prazoS));
        if (parador.joinable())
            parador.join();
        EXPECT_EQ(r.fate, c.destino) << r.message.toStdString();
        EXPECT_EQ(r.ok(), c.destino == Fate::Printed) << r.message.toStdString();
        EXPECT_EQ(run.mayHavePrinted(), c.destino != Fate::NotPrinted);
    }

    // Queues that take jobs again print nothing of what was cancelled.
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsenable"), { QStringLiteral("Parada") }));
    ASSERT_TRUE(cups.admin(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), QStringLiteral("Retida"), QStringLiteral("-o"),
            QStringLiteral("job-hold-until-default=no-hold") }));
    EXPECT_EQ(viva.waitForJobs(2, 3000), QList<QByteArray> { "Viva" });
}
