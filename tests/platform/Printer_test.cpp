#include "platform/PrinterPort.h"
#include "platform/Printers.h"
#include "platform/Spooler.h"
#include "tests/support/Cups.h"
#include "tests/support/RawPrinterListener.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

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

// A queue whose printer does not answer holds the job: waited for, it fails within its time and is
// cancelled; a printer that takes the job completes it.
TEST(SpoolerCompletion, aJobTheQueueHoldsFailsAndIsCancelledAndADeliveredOneCompletes)
{
    PrivateCups cups;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    quint16 fechada = 0;
    {
        RawPrinterListener breve;
        fechada = breve.port();
    }
    RawPrinterListener viva;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Sem_Resposta"), fechada));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Viva"), viva.port()));

    const Spooler::Result parada
        = Spooler::printRaw(QStringLiteral("Sem_Resposta"), "x", QStringLiteral("t"), std::chrono::seconds(2));
    EXPECT_EQ(parada.failedAt, Spooler::Step::Complete);
    EXPECT_TRUE(parada.message.contains(QStringLiteral("cancelled"))) << parada.message.toStdString();

    const Spooler::Result entregue
        = Spooler::printRaw(QStringLiteral("Viva"), "y", QStringLiteral("t"), std::chrono::seconds(20));
    EXPECT_TRUE(entregue.ok()) << entregue.message.toStdString();
    EXPECT_EQ(viva.waitForJobs(1), QList<QByteArray> { "y" });
}
