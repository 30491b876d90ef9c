#include "platform/ClientSocket.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "tests/support/SimProcess.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

using platform::ClientSocket;
using platform::PacketFramer;
using platform::SerialPort;

namespace
{
// The next packet for which accept() holds, within the time.
QString nextPacket(QSignalSpy& spy, const std::function<bool(const QString&)>& accept, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (!spy.isEmpty()) {
            const QString p = spy.takeFirst().at(0).toString();
            if (accept(p))
                return p;
        }
        spy.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return {};
}
} // namespace

TEST(SimScale, framesOnAPtyFollowWeightAndStabilityCommands)
{
    SimProcess scale("sim_scale");
    ASSERT_TRUE(scale.start({ "--pty", "--weight", "12.5", "--interval", "20" }));
    SerialPort port;
    port.setPort(scale.ptyPath());
    PacketFramer framer;
    framer.setComPort(&port);
    framer.setStartString("\x02");
    framer.setStopString("\x03");
    QSignalSpy packets(&framer, &PacketFramer::packet);
    port.open();
    EXPECT_EQ(nextPacket(packets, [](const QString&) { return true; }), "S 012500");

    EXPECT_EQ(scale.command("weight 1.5"), "OK weight");
    EXPECT_EQ(scale.command("stable 0"), "OK stable");
    EXPECT_EQ(nextPacket(packets, [](const QString& p) { return p.startsWith("U"); }), "U 001500");
    EXPECT_TRUE(scale.command("bogus").startsWith("ERROR"));
}

TEST(SimScale, customLayoutAndNoiseOverTcp)
{
    SimProcess scale("sim_scale");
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
    while (all.count("\r\n") < 3 && text.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        while (!text.isEmpty())
            all += text.takeFirst().at(0).toString();
    const QStringList frames = all.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(frames.size(), 2);
    for (const QString& f : frames.mid(0, frames.size() - 1)) {
        ASSERT_TRUE(f.startsWith("ST,GS,-") && f.endsWith("kg")) << f.toStdString();
        EXPECT_EQ(f.size(), 16);
        const double w = f.mid(6, 8).toDouble() / 100;
        EXPECT_NEAR(w, -3.25, 0.051);
    }
}

TEST(SimReader, sendsCodesBetweenItsStringsAndShowsWhatItReceives)
{
    SimProcess reader("sim_reader");
    ASSERT_TRUE(reader.start({ "--start", "<<", "--stop", "\\r\\n", "--control", "0" }));
    SerialPort port;
    port.setPort(reader.ptyPath());
    PacketFramer framer;
    framer.setComPort(&port);
    framer.setStartString("<<");
    framer.setStopString("\r\n");
    QSignalSpy packets(&framer, &PacketFramer::packet);
    port.open();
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

    port.writeStr("ACK\r");
    EXPECT_EQ(reader.waitForLine("RECV"), "RECV ACK%0D");
}
