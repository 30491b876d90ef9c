/*
 * Runs each simulator program as a child process and checks both of its sides: the lines it prints
 * or answers to commands, and the bytes it exchanges with a station. SimProcess starts the program
 * and passes commands. The wire side is played by a serial port with a packet framer, by a client
 * socket, or by plain Qt sockets and servers. Most tests wait for a connection or a printed line
 * before the next step, because simulator and test run at their own pace. Ports are mostly given
 * as 0 and read back, so that tests do not collide.
 */
#include "platform/ClientSocket.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "tests/support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using platform::ClientSocket;
using platform::PacketFramer;
using platform::SerialPort;

namespace
{
// The next packet for which accept() holds, within the time.
QString nextPacket(QSignalSpy& spy, const std::function<bool(const QString&)>& accept, int timeoutMs = 3000)
{
    // One deadline covers the whole call, however many packets are turned down. Rejected packets
    // are taken out of the spy and are gone for later calls. On timeout the result is a null
    // string, which fails the caller's comparison.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (!spy.isEmpty()) {
            const QString p = spy.takeFirst().at(0).toString();
            if (accept(p))
                return p;
        }
        // wait() runs the event loop, which lets the port deliver its data. The time left can
        // reach 0 after the loop test, hence the floor of 1 ms.
        spy.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return {};
}

// A serial port on a simulator's pseudo-terminal, split into packets.
struct FramedPort {
    FramedPort(const QString& path, const QString& start = "\x02", const QString& stop = "\x03")
    {
        port.setPort(path);
        framer.setComPort(&port);
        framer.setStartString(start);
        framer.setStopString(stop);
        // Opened last, so that the very first bytes already meet a framer with its strings set.
        port.open();
    }
    // The framer works on this port's address. Members are destroyed in reverse order, so spy and
    // framer go before the port; keep the port declared first.
    SerialPort port;
    PacketFramer framer;
    // Initialised before the constructor body runs, so the spy is listening before the port opens.
    QSignalSpy packets { &framer, &PacketFramer::packet };
};

// A file of one box (or code) a line, with a blank line that must be skipped.
QString boxFile(const QTemporaryDir& dir, const QStringList& lines)
{
    // The name is fixed: a second call with the same directory replaces the first file.
    QFile file(dir.filePath("boxes.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // For lines A and B this writes "A\nB\n\n", which ends B and adds one empty line. The file is
    // closed when the function returns, so a simulator started afterwards reads all of it.
    file.write((lines.join("\n") + "\n\n").toLatin1());
    return file.fileName();
}

// The lines a simulator printed so far that start with prefix.
QStringList linesStarting(SimProcess& sim, const QString& prefix)
{
    // Takes what is there now and does not wait. Callers first let time pass or wait for a later
    // line.
    QStringList out;
    for (const QString& l : sim.lines())
        if (l.startsWith(prefix))
            out << l;
    return out;
}
} // namespace

TEST(SimScale, framesOnAPtyFollowWeightAndStabilityCommands)
{
    SimProcess scale("sim_scale");
    ASSERT_TRUE(scale.start({ "--pty", "--weight", "12.5", "--interval", "20" }));
    FramedPort line(scale.ptyPath());
    QSignalSpy& packets = line.packets;
    // The weight is sent in thousandsths over six digits: 12.5 becomes 012500. The S marks a
    // stable weight, the U further down an unstable one.
    EXPECT_EQ(nextPacket(packets, [](const QString&) { return true; }), "S 012500");

    EXPECT_EQ(scale.command("weight 1.5"), "OK weight");
    EXPECT_EQ(scale.command("stable 0"), "OK stable");
    // Frames sent before the commands took effect still start with S and are skipped. The weight
    // was changed before the stability, so the first U frame must already carry 1.5, as 001500.
    EXPECT_EQ(nextPacket(packets, [](const QString& p) { return p.startsWith("U"); }), "U 001500");
    EXPECT_TRUE(scale.command("bogus").startsWith("ERROR"));
}

TEST(SimScale, customLayoutAndNoiseOverTcp)
{
    SimProcess scale("sim_scale");
    // The backslashes are doubled for C++, so the simulator receives the escapes \r\n as text and
    // has to turn them into the two bytes itself.
    ASSERT_TRUE(scale.start({ "--tcp", "0", "--format", "ST,GS,{W}kg\\r\\n", "--width", "8", "--decimals",
        "2", "--weight", "-3.25", "--noise", "0.05", "--interval", "20" }));
    ASSERT_NE(scale.tcpPort(), 0);
    ClientSocket client;
    client.setHost("127.0.0.1");
    client.setPort(scale.tcpPort());
    QSignalSpy text(&client, &ClientSocket::textReceived);
    client.open();
    ASSERT_TRUE(client.waitForConnected(3000));
    QString all;
    QDeadlineTimer deadline(3000);
    // TCP keeps no frame borders, so the text is collected until three line ends are in. A wait
    // that times out ends the loop, and the size check below then decides.
    while (all.count("\r\n") < 3 && text.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        while (!text.isEmpty())
            all += text.takeFirst().at(0).toString();
    const QStringList frames = all.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(frames.size(), 2);
    // The last piece may be a frame cut short, so it is left out. Two pieces are the least that
    // leaves one to check.
    for (const QString& f : frames.mid(0, frames.size() - 1)) {
        ASSERT_TRUE(f.startsWith("ST,GS,-") && f.endsWith("kg")) << f.toStdString();
        // Six characters of prefix, eight of weight and two of unit. The sign counts within the
        // width: -3.25 with two decimals is -0000325, which the next line divides by 100.
        EXPECT_EQ(f.size(), 16);
        const double w = f.mid(6, 8).toDouble() / 100;
        // The noise reaches 0.05 either way; the extra 0.001 absorbs floating-point rounding at
        // the very edge.
        EXPECT_NEAR(w, -3.25, 0.051);
    }
}

TEST(SimReader, sendsCodesBetweenItsStringsAndShowsWhatItReceives)
{
    SimProcess reader("sim_reader");
    ASSERT_TRUE(reader.start({ "--start", "<<", "--stop", "\\r\\n", "--control", "0" }));
    // The simulator was given the stop string as escapes, while the framer needs the real CR and
    // LF.
    FramedPort line(reader.ptyPath(), "<<", "\r\n");
    QSignalSpy& packets = line.packets;
    const QString code = "0000012340000056789A10102";
    EXPECT_EQ(reader.command("code " + code), "OK code");
    EXPECT_EQ(nextPacket(packets, [](const QString&) { return true; }), code);
    // The same through the control port, as a demo script would drive it.
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, reader.controlPort());
    ASSERT_TRUE(control.waitForConnected(3000));
    control.write("code 9999999999999999999999999\n");
    control.waitForBytesWritten(3000);
    EXPECT_EQ(nextPacket(packets, [](const QString&) { return true; }), QString(25, '9'));

    line.port.writeStr("ACK\r");
    // The carriage return is printed as %0D, which keeps the received text on one output line.
    EXPECT_EQ(reader.waitForLine("RECV"), "RECV ACK%0D");
}

TEST(SimReader, sendsTheCodesOfAFileInTurnThenSaysEnd)
{
    QTemporaryDir dir;
    const QStringList codes { "0000001011000100001110050", "0000001021000100002110060",
        "0000001031000100003110070" };

    SimProcess reader("sim_reader");
    ASSERT_TRUE(reader.start({ "--codes", boxFile(dir, codes) }));
    FramedPort line(reader.ptyPath());
    // The timer starts once the port is open: a pty drops what was sent before.
    EXPECT_EQ(reader.command("every 20"), "OK every");
    for (const QString& code : codes)
        EXPECT_EQ(nextPacket(line.packets, [](const QString&) { return true; }), code);
    EXPECT_EQ(reader.waitForLine("END"), "END");
    // Five times the 20 ms interval, with the event loop running, so a code sent again would reach
    // the spy.
    QTest::qWait(100);
    EXPECT_TRUE(line.packets.isEmpty()) << "nothing after the last code";
}

namespace
{
QByteArray sendLabel(quint16 port, const QByteArray& bytes)
{
    // Returns an empty array on success and a text on failure, so callers compare with
    // QByteArray(). Closing the connection is what ends the label.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return "no connection";
    s.write(bytes);
    s.disconnectFromHost();
    // The close completes at once if nothing is left to write, and waitForDisconnected() must not
    // be called on a socket that is already unconnected.
    if (s.state() != QAbstractSocket::UnconnectedState)
        s.waitForDisconnected(3000);
    return {};
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}
} // namespace

TEST(SimPrinter, eachConnectionBecomesOneLabelFileByteForByteNumberedAfterTheExistingOnes)
{
    QTemporaryDir dir;
    // An empty file with number 7 is enough to make the next label number 8.
    QFile old(dir.filePath("label-000007.prn"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    SimProcess printer("sim_printer");
    ASSERT_TRUE(printer.start({ "--port", "0", "--dir", dir.path() }));
    ASSERT_NE(printer.tcpPort(), 0);

    QByteArray binary;
    // Every byte value once, including NUL and line ends, so that any text conversion on the way
    // would show.
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    // The first label goes on after its ^XZ and the second has none, so only the end of the
    // connection can mark the end of a label. The 200000 bytes also test a label that may arrive
    // in several reads.
    const QByteArray labels[]
        = { "^XA^CI28\r\n^FDPeso líquido: 12,5 kg^FS\r\n^XZ" + binary, QByteArray(200000, 'Z') };
    for (const QByteArray& label : labels) {
        ASSERT_EQ(sendLabel(printer.tcpPort(), label), QByteArray());
        // The line reads LABEL, path, size. Splitting at spaces relies on a temporary path without
        // any.
        const QStringList line = printer.waitForLine("LABEL").split(' ');
        ASSERT_EQ(line.size(), 3);
        EXPECT_EQ(line[2].toInt(), label.size());
        EXPECT_EQ(fileBytes(line[1]), label);
    }
    EXPECT_EQ(fileBytes(dir.filePath("label-000008.prn")), labels[0]);
    EXPECT_EQ(fileBytes(dir.filePath("label-000009.prn")), labels[1]);

    // A connection that sends nothing is a reachability check, not a label.
    ASSERT_EQ(sendLabel(printer.tcpPort(), {}), QByteArray());
    // Number 10 with size 1 shows that the empty connection neither used up a number nor printed a
    // LABEL line, which would have come first.
    ASSERT_EQ(sendLabel(printer.tcpPort(), "x"), QByteArray());
    EXPECT_TRUE(printer.waitForLine("LABEL").endsWith("label-000010.prn 1"));
}

TEST(SimPrinter, aPortInUseIsAClearFailure)
{
    QTemporaryDir dir;
    SimProcess first("sim_printer");
    ASSERT_TRUE(first.start({ "--port", "0", "--dir", dir.path() }));
    // A plain QProcess gives the exit code and the whole output of a program that is expected to
    // stop by itself.
    QProcess second;
    second.start(QCoreApplication::applicationDirPath() + "/sim_printer",
        { "--port", QString::number(first.tcpPort()), "--dir", dir.path() });
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardOutput().startsWith(
        QString("ERROR cannot listen on 127.0.0.1:%1").arg(first.tcpPort()).toLatin1()));
}

namespace
{
// What arrives on a socket within the time, until `expected` bytes are there.
QByteArray readAtLeast(QTcpSocket& s, int expected, int timeoutMs = 3000)
{
    // Returns fewer bytes on timeout, and more if they came along with the last read, so comparing
    // the result also catches surplus data.
    QByteArray all;
    QDeadlineTimer deadline(timeoutMs);
    while (all.size() < expected && !deadline.hasExpired()) {
        // waitForReadyRead() waits for new data, so it is called only when nothing is buffered;
        // otherwise it could block on bytes that are already here.
        if (s.bytesAvailable() == 0)
            s.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        all += s.readAll();
    }
    return all;
}
} // namespace

TEST(SimTorfresma, sendsReadingsAndErrorsPrintsEachReplyAndConnectsAgain)
{
    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost));
    SimProcess controller("sim_torfresma");
    ASSERT_TRUE(controller.start({ "--port", QString::number(station.serverPort()), "--retry", "50" }));
    ASSERT_TRUE(station.waitForNewConnection(3000));
    // The server is the parent of this socket. Being declared after it, the pointer deletes the
    // socket first, and the server does not delete it again.
    std::unique_ptr<QTcpSocket> c(station.nextPendingConnection());
    ASSERT_EQ(controller.waitForLine("CONNECTED"), "CONNECTED");

    const QByteArray reading = "000000101100030000111005X12500g";
    EXPECT_EQ(controller.command("send " + QString::fromLatin1(reading)), "OK send");
    EXPECT_EQ(controller.command("error 3"), "OK error");
    // Nothing separates the two messages on the wire; the 5 is the length of ERRO3.
    EXPECT_EQ(readAtLeast(*c, reading.size() + 5), reading + "ERRO3");

    // Replies written back to back, in the station's 8-bit text.
    c->write(QStringLiteral("200: Transação OK400: ERROR_0004: Código não gerado").toLatin1());
    c->flush();
    EXPECT_EQ(controller.waitForLine("RECV"), "RECV 200: Transação OK");
    EXPECT_EQ(controller.waitForLine("RECV"), "RECV 400: ERROR_0004: Código não gerado");

    // Only this connection closes. The server keeps listening, so the simulator's retry after 50
    // ms finds it again.
    c->disconnectFromHost();
    EXPECT_EQ(controller.waitForLine("DISCONNECTED"), "DISCONNECTED");
    EXPECT_TRUE(station.waitForNewConnection(3000));
    EXPECT_EQ(controller.waitForLine("CONNECTED"), "CONNECTED");
}

TEST(SimAplipack, sendsBoxMessagesInTheControllersLayout)
{
    SimProcess controller("sim_aplipack");
    ASSERT_TRUE(controller.start({ "--tcp", "0" }));
    EXPECT_TRUE(controller.command("noread").startsWith("ERROR")) << "no station yet";
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, controller.tcpPort());
    ASSERT_TRUE(station.waitForConnected(3000));
    // The station's socket can be connected before the simulator has accepted it, so the commands
    // wait for the simulator's own word.
    ASSERT_EQ(controller.waitForLine("CONNECTED"), "CONNECTED");

    struct Case {
        QString command;
        QByteArray message;
    };
    // A box is 01 and seven digits, then six and three digits, then the weight with two decimals
    // over five characters: 7 1 12 9.8 gives 010000007;000001012;09.80. The send command passes
    // its text without the 01 and resolves escapes, \x41 being A.
    const Case cases[] = {
        { "box 2000001 101 5 12.34", "012000001;000101005;12.34" },
        { "box 7 1 12 9.8", "010000007;000001012;09.80" },
        { "noread", "01NO LEIDO" },
        { "send AB\\x41", "ABA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        EXPECT_EQ(controller.command(c.command), "OK " + c.command.section(' ', 0, 0));
        // Messages have no terminator, so each is read in full before the next command is sent.
        EXPECT_EQ(readAtLeast(station, c.message.size()), c.message);
    }
    EXPECT_TRUE(controller.command("box 2000001 101").startsWith("ERROR"));
    station.write("ACK");
    station.flush();
    EXPECT_EQ(controller.waitForLine("RECV"), "RECV ACK");
}

TEST(SimTorfresma, feedsTheBoxesOfAFileOnlyWhileConnected)
{
    QTemporaryDir dir;
    const QStringList boxes { "000000101100030000111005010500g", "ERRO3", "000000102100030000211006011250g" };
    quint16 port = 0;
    {
        // Listening on a system-chosen port and letting it go at the end of the block yields a
        // port number known in advance, on which the station does not listen yet.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    SimProcess controller("sim_torfresma");
    ASSERT_TRUE(controller.start({ "--port", QString::number(port), "--retry", "20", "--codes",
        boxFile(dir, boxes), "--every", "20" }));
    // Ten times both the retry and the feed interval, so boxes sent without a connection would
    // show by now.
    QTest::qWait(200);
    EXPECT_TRUE(linesStarting(controller, "SENT").isEmpty()) << "no station listening yet";

    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(station.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> c(station.nextPendingConnection());
    const QByteArray all = boxes.join("").toLatin1();
    // The stream must begin with the first box: the time without a station may not have used up
    // any.
    EXPECT_EQ(readAtLeast(*c, all.size()), all);
    // END comes after the last box, so the SENT lines are complete when they are compared.
    EXPECT_EQ(controller.waitForLine("END"), "END");
    EXPECT_EQ(linesStarting(controller, "SENT "),
        QStringList({ "SENT " + boxes[0], "SENT ERRO3", "SENT " + boxes[2] }));
}

TEST(SimAplipack, feedsTheBoxesOfAFileOnlyWhileAStationIsConnected)
{
    QTemporaryDir dir;
    SimProcess controller("sim_aplipack");
    // The file lines hold what follows the word box in a command, or noread.
    ASSERT_TRUE(controller.start({ "--tcp", "0", "--codes",
        boxFile(dir, { "2000001 101 5 12.34", "noread", "2000002 102 6 9.8" }), "--every", "20" }));
    QTest::qWait(200);
    EXPECT_TRUE(linesStarting(controller, "SENT").isEmpty()) << "no station yet";

    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, controller.tcpPort());
    ASSERT_TRUE(station.waitForConnected(3000));
    const QByteArray all = "012000001;000101005;12.34"
                           "01NO LEIDO"
                           "012000002;000102006;09.80";
    EXPECT_EQ(readAtLeast(station, all.size()), all);
    EXPECT_EQ(controller.waitForLine("END"), "END");

    // A line that is no box stops the simulator before it listens.
    QProcess bad;
    // Three values instead of four: the weight is missing.
    bad.start(QCoreApplication::applicationDirPath() + "/sim_aplipack",
        { "--tcp", "0", "--codes", boxFile(dir, { "2000001 101 5" }) });
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 1);
    // The whole output is compared, so this also shows that nothing else was printed before the
    // error.
    EXPECT_EQ(bad.readAllStandardOutput().trimmed(), "ERROR not a box: 2000001 101 5");
}

TEST(SimOpcua, feedsTheNextBoxOnlyOnceTheStationHasTakenThePreviousOne)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QTemporaryDir dir;
    SimProcess server("sim_opcua");
    // Node and the OPC UA stack take seconds to start.
    ASSERT_TRUE(server.start(
        { "--port", QString::number(port), "--codes", boxFile(dir, { "BOX-1", "BOX-2" }), "--every", "20" },
        60000));
    EXPECT_EQ(server.waitForLine("SENT"), "SENT BOX-1");
    // Ten feed intervals, enough for BOX-2 to appear if the timer alone decided.
    QTest::qWait(200);
    EXPECT_EQ(linesStarting(server, "SENT").size(), 1) << "data ready still 1: the box is not taken";
    // The station's acknowledge.
    EXPECT_EQ(server.command("set Ident 0"), "OK set");
    EXPECT_EQ(server.waitForLine("SENT"), "SENT BOX-2");
    EXPECT_EQ(server.command("set Ident 0"), "OK set");
    EXPECT_EQ(server.waitForLine("END"), "END");
}
