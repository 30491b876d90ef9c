/*
 * Exercises the serial port against a pseudo-terminal, the mapping from stored port names to
 * device paths, the INI round trip of port settings and the cutting of a character stream into
 * packets. The fixture stores the slave path of its pty as COM9 in the shared Settings, so a port
 * opened by that name reaches the pty and the test plays the device at the other end. Bytes
 * written there surface through polling with waitForReadyRead and readStr, or through signals once
 * the event loop runs. Settings is one instance for the whole process, so the entries added here
 * are removed again.
 */
#include "platform/PacketFramer.h"
#include "platform/PortMap.h"
#include "platform/SerialPort.h"
#include "platform/Settings.h"
#include "tests/support/Pty.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using platform::ComPortError;
using platform::PacketFramer;
using platform::PortMap;
using platform::SerialPort;
using platform::Settings;

TEST(PortMap, mapsStoredNamesToDevices)
{
    Settings::instance().setValue("serial/COM7", "/dev/ttyUSB0");
    EXPECT_EQ(PortMap::devicePath("COM7"), "/dev/ttyUSB0");
    // Without a stored entry the number less one picks the ttyS device: COM3 gives ttyS2, and com1
    // gives ttyS0 despite its lower case.
    EXPECT_EQ(PortMap::devicePath("COM3"), "/dev/ttyS2");
    EXPECT_EQ(PortMap::devicePath("com1"), "/dev/ttyS0");
    // An absolute path passes through unchanged, while a bare device name only gains the /dev/
    // prefix.
    EXPECT_EQ(PortMap::devicePath("/dev/pts/9"), "/dev/pts/9");
    EXPECT_EQ(PortMap::devicePath("ttyACM0"), "/dev/ttyACM0");
    Settings::instance().remove("serial/COM7");
}

class SerialPortOnPty : public ::testing::Test
{
protected:
    // The pty member is constructed before SetUp runs, so its slave path already exists when it is
    // stored.
    void SetUp() override { Settings::instance().setValue("serial/COM9", pty.slavePath()); }
    void TearDown() override { Settings::instance().remove("serial/COM9"); }
    Pty pty;
};

TEST_F(SerialPortOnPty, opensDespiteModemLinesAndPassesBytesBothWays)
{
    SerialPort port;
    port.setPort("COM9");
    port.setStopBits(SerialPort::StopBits::OneAndHalf); // refused by a pty: not a failed open
    ASSERT_NO_THROW(port.open());
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(port.readStr(1024), ""); // returns at once with nothing

    // The literal is split because a hex escape takes in all hex digits that follow it, and a, b
    // and c are hex digits.
    pty.write("\x02"
              "abc\xe9");
    ASSERT_TRUE(port.waitForReadyRead(2000));
    QString got = port.readStr(1024);
    // The five bytes may arrive in several reads, so pieces are joined until five characters are
    // there or 500 ms pass without more.
    while (got.size() < 5 && port.waitForReadyRead(500))
        got += port.readStr(1024);
    // Byte E9 must come back as the one character U+00E9, as in Latin-1; on its own it is not
    // valid UTF-8.
    EXPECT_EQ(got,
        QString("\x02"
                "abc")
            + QChar(0xE9));

    port.writeStr("OK\r\n");
    // The line end must arrive as the same two bytes, with no terminal translation on output.
    EXPECT_EQ(pty.read(2000, 4), "OK\r\n");
}

TEST_F(SerialPortOnPty, heldPortIsMissingForOthersUntilClosed)
{
    EXPECT_TRUE(SerialPort::deviceAvailable("COM9"));
    SerialPort first;
    first.setPort("COM9");
    first.open();
    // The path still exists, but a port held by another object counts as not available.
    EXPECT_FALSE(SerialPort::deviceAvailable("COM9"));
    SerialPort second;
    second.setPort("COM9");
    EXPECT_THROW(second.open(), ComPortError);
    EXPECT_FALSE(second.connected());
    first.close();
    EXPECT_TRUE(SerialPort::deviceAvailable("COM9"));
    // The failed open left the port name in place, so the same object can simply try again after
    // the first has closed.
    EXPECT_NO_THROW(second.open());
    EXPECT_FALSE(SerialPort::deviceAvailable("/nonexistent/tty"));
}

TEST_F(SerialPortOnPty, receivedTextGoesToListenersOnlyWhileNobodyPolls)
{
    SerialPort port;
    port.setPort("COM9");
    port.open();
    QSignalSpy received(&port, &SerialPort::dataReceived);
    pty.write("first");
    // The spy's wait runs the event loop, in which the port reads the bytes and emits them.
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.at(0).at(0).toString(), "first");
    pty.write("polled");
    ASSERT_TRUE(port.waitForReadyRead(2000));
    // Only the first letter is checked, since the rest of the text may still be on its way.
    EXPECT_TRUE(port.readStr(1024).startsWith("p"));
}

// An unplugged adapter hangs the line up: the port closes itself once instead of failing every
// read in a loop.
TEST_F(SerialPortOnPty, aHungUpDeviceClosesThePort)
{
    SerialPort port;
    port.setPort("COM9");
    port.open();
    QSignalSpy gone(&port, &SerialPort::closedByDevice);
    pty.hangUp();
    ASSERT_TRUE(gone.wait(2000));
    EXPECT_FALSE(port.connected());
    // Keeps the event loop running for another 100 ms, so that a repeated signal would be counted.
    QTest::qWait(100);
    EXPECT_EQ(gone.count(), 1);
}

TEST(SerialPortSettings, storesTheBasicKeysWithTheirTexts)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("PORT.INI");
    // The lines are those that the stored file must contain, not its complete content: the second
    // row sets 5 data bits but does not list them.
    struct Case {
        qint32 rate;
        SerialPort::StopBits stop;
        int data;
        SerialPort::Parity parity;
        SerialPort::FlowControl flow;
        QStringList lines;
    } cases[] = {
        { 1200, SerialPort::StopBits::OneAndHalf, 7, SerialPort::Parity::Space,
            SerialPort::FlowControl::Hardware,
            { "Port=COM4", "BaudRate=1200", "StopBits=1.5", "DataBits=7", "Parity=Space",
                "FlowControl=Hardware" } },
        { 31250, SerialPort::StopBits::Two, 5, SerialPort::Parity::Odd, SerialPort::FlowControl::Software,
            { "BaudRate=Custom", "CustomBaudRate=31250", "StopBits=2", "Parity=Odd",
                "FlowControl=Software" } },
        { 256000, SerialPort::StopBits::One, 8, SerialPort::Parity::Mark, SerialPort::FlowControl::None,
            { "BaudRate=256000", "StopBits=1", "Parity=Mark", "FlowControl=None" } },
    };
    for (const Case& c : cases) {
        // Starts each case without a file, so a CustomBaudRate left by the case before cannot
        // upset the count below.
        QFile::remove(ini);
        SerialPort port;
        port.setPort("COM4");
        port.setBaudRate(c.rate);
        port.setStopBits(c.stop);
        port.setDataBits(c.data);
        port.setParity(c.parity);
        port.setFlowControl(c.flow);
        port.storeSettings(ini);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
        for (const QString& l : c.lines)
            EXPECT_TRUE(lines.contains(l)) << l.toStdString() << " in " << lines.join("|").toStdString();
        // Of the three rates only 31250 is written as Custom with a key of its own; for 1200 and
        // 256000 that key must be absent.
        EXPECT_EQ(lines.filter("CustomBaudRate").size(), c.rate == 31250 ? 1 : 0);

        // A fresh port holds only defaults, so values that differ from them must have come from
        // the file.
        SerialPort loaded;
        loaded.loadSettings(ini);
        EXPECT_EQ(loaded.port(), "COM4");
        EXPECT_EQ(loaded.baudRate(), c.rate);
        EXPECT_EQ(loaded.stopBits(), c.stop);
        EXPECT_EQ(loaded.dataBits(), c.data);
        EXPECT_EQ(loaded.parity(), c.parity);
        EXPECT_EQ(loaded.flowControl(), c.flow);
    }
}

TEST(SerialPortSettings, missingKeysKeepTheCurrentValuesAndNamedPortsUseTheirSection)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("PORT.INI");
    {
        // The enclosing block closes the file, which writes out its buffer before the ports read
        // it.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Leitor]\nPort=COM2\nBaudRate=Custom\n[General]\nParity=Even\n");
    }
    SerialPort unnamed;
    unnamed.setPort("COM8");
    // Without an object name the port reads [General], which supplies the parity; the absent Port
    // and BaudRate keys leave COM8 and 9600 as they were.
    unnamed.loadSettings(ini);
    EXPECT_EQ(unnamed.port(), "COM8");
    EXPECT_EQ(unnamed.parity(), SerialPort::Parity::Even);
    EXPECT_EQ(unnamed.baudRate(), 9600);

    SerialPort named;
    // The object name selects the section to read, here [Leitor].
    named.setObjectName("Leitor");
    named.setBaudRate(4800);
    named.loadSettings(ini);
    EXPECT_EQ(named.port(), "COM2");
    EXPECT_EQ(named.baudRate(), 9600); // "Custom" without a custom rate reads the default
    // [Leitor] has no Parity key, and the Even in [General] is not used as a fallback.
    EXPECT_EQ(named.parity(), SerialPort::Parity::None);
}

TEST(PacketFramer, cutsPacketsBetweenStartAndStopStrings)
{
    // Chunks are fed in order, and packets lists what must have come out after the last. In the
    // split-start case "xxS" and "T,GS 1.0" join to complete the start string ST, giving ",GS
    // 1.0"; the S at the end of that chunk then waits for the T of the next. Without a stop string
    // the end of the chunk closes the packet, so "def", which has no start, is dropped.
    struct Case {
        const char* name;
        QString start, stop;
        bool include;
        QStringList chunks;
        QStringList packets;
    } cases[] = {
        { "reader code in STX/ETX arrives in pieces", "\x02", "\x03", false,
            { "noise\x02"
              "0123456789",
                "012345678901234\x03\x02"
                "AB",
                "C\x03" },
            { "0123456789012345678901234", "ABC" } },
        { "strings kept when asked", "<", ">", true, { "x<12><3", "4>" }, { "<12>", "<34>" } },
        { "multi-character start split across reads", "ST", "\r\n", false,
            { "xxS", "T,GS 1.0\r\nS", "T 2\r\n" }, { ",GS 1.0", " 2" } },
        { "no start string", "", "\r\n", false, { "a\r\nb", "c\r\n" }, { "a", "bc" } },
        { "no stop string: each piece after a start", "\x02", "", false,
            { "zz\x02"
              "abc",
                "def",
                "\x02"
                "ghi" },
            { "abc", "ghi" } },
    };
    for (const Case& c : cases) {
        // A new framer for each case, so unfinished text cannot run into the next one.
        PacketFramer framer;
        framer.setStartString(c.start);
        framer.setStopString(c.stop);
        framer.setIncludeStrings(c.include);
        QStringList got;
        QObject::connect(&framer, &PacketFramer::packet, [&](const QString& p) { got << p; });
        for (const QString& chunk : c.chunks)
            framer.handleData(chunk);
        EXPECT_EQ(got, c.packets) << c.name;
    }
}

TEST(PacketFramer, dropsAPacketThatOutgrowsItsBuffer)
{
    PacketFramer framer;
    framer.setStartString("\x02");
    framer.setStopString("\x03");
    QStringList got;
    QObject::connect(&framer, &PacketFramer::packet, [&](const QString& p) { got << p; });
    // The 1100 characters have no stop string yet and exceed the buffer. The packet is given up,
    // and its late remainder "tail" is skipped as well, so the next start string begins a clean
    // packet.
    framer.handleData("\x02" + QString(1100, 'x'));
    framer.handleData("tail\x03\x02ok\x03");
    EXPECT_EQ(got, QStringList { "ok" });
}

TEST_F(SerialPortOnPty, framerBoundToAPortReceivesItsPackets)
{
    SerialPort port;
    port.setPort("COM9");
    PacketFramer framer;
    framer.setComPort(&port);
    framer.setStartString("\x02");
    framer.setStopString("\x03");
    QSignalSpy packets(&framer, &PacketFramer::packet);
    port.open();
    pty.write("\x02"
              "1234567890123456789012345\x03");
    // Nothing polls the port here, so the text read in the event loop goes to the framer, which
    // emits it without the start and stop strings.
    ASSERT_TRUE(packets.wait(2000));
    EXPECT_EQ(packets.at(0).at(0).toString(), "1234567890123456789012345");
}
