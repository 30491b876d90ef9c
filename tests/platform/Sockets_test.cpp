/*
 * Runs the client and server sockets over the loopback interface, covering a refused connection
 * and an exchange of text in both directions. The server opens first and its listening port is
 * handed to the client; the waits on the spies run the event loop that delivers the signals.
 */
#include "platform/ClientSocket.h"
#include "platform/ServerSocket.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using platform::ClientSocket;
using platform::ServerSocket;
using platform::SocketError;

namespace
{
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a port that is unused at that moment.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes: nobody listens there
}
} // namespace

TEST(ClientSocket, refusedConnectionThrowsAndStaysInactive)
{
    ClientSocket s;
    s.setHost("127.0.0.1");
    s.setPort(freePort());
    EXPECT_THROW(s.open(), SocketError);
    EXPECT_FALSE(s.active());
    EXPECT_FALSE(s.waitForConnected(300));
}

TEST(Sockets, clientAndServerExchangeTextOnLoopback)
{
    ServerSocket server;
    server.setAddress(QHostAddress::LocalHost);
    server.open();
    ASSERT_TRUE(server.active());
    QSignalSpy serverRead(&server, &ServerSocket::clientRead);
    QSignalSpy gone(&server, &ServerSocket::clientDisconnected);

    ClientSocket client;
    client.setHost("127.0.0.1");
    client.setPort(server.listeningPort());
    QSignalSpy clientRead(&client, &ClientSocket::textReceived);
    client.open();
    ASSERT_TRUE(client.waitForConnected(2000));
    EXPECT_TRUE(client.active());

    client.sendText("NO LEIDO");
    ASSERT_TRUE(serverRead.wait(2000));
    EXPECT_EQ(serverRead.at(0).at(1).toString(), "NO LEIDO");
    // The two accented letters are given by code point and must reach the client as the same
    // characters.
    EXPECT_TRUE(server.sendText(QString("200: Transa") + QChar(0xE7) + QChar(0xE3) + "o OK"));
    ASSERT_TRUE(clientRead.wait(2000));
    EXPECT_EQ(clientRead.at(0).at(0).toString(), QString("200: Transa") + QChar(0xE7) + QChar(0xE3) + "o OK");

    client.close();
    EXPECT_FALSE(client.active());
    // The server learns that the client has closed only through the event loop, so its connection
    // list is checked after this signal.
    ASSERT_TRUE(gone.wait(2000));
    EXPECT_TRUE(server.connections().isEmpty());
    server.close();
    EXPECT_FALSE(server.active());
}
