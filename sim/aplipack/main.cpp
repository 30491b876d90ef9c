// Aplipack conveyor controller simulator: a TCP server on 127.0.0.1 the station connects to; it
// sends one message per box to every connected station on command.
//
//   sim_aplipack [--tcp PORT] [--control PORT]
//
// A box message has 25 characters: "01", the pre-label's 7-character id, ";", the 6-digit product
// code, "0" and the 2-digit piece count, ";" and the net weight in kg (below 100) as 5 characters
// with "." as decimal point: "012000001;000101005;12.34". A box whose pre-label was not read is
// "01NO LEIDO".
// Lines on stdout: "TCP <port>", "CONTROL <port>", "READY", "CONNECTED", "DISCONNECTED" and
// "RECV <text>" for anything a station sends.
// Commands: box IDALFA PRODUCT PIECES KG | noread | send TEXT (C escapes) | quit
#include "sim/common/CommandInput.h"
#include "sim/common/SimText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <optional>

namespace
{
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// "box IDALFA PRODUCT PIECES KG" as the controller writes it; nothing when an argument is missing.
std::optional<QByteArray> boxMessage(const QString& arguments)
{
    const QStringList a = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (a.size() != 4)
        return std::nullopt;
    const QString weight = QString::number(a[3].toDouble(), 'f', 2).rightJustified(5, QLatin1Char('0'));
    const QString pieces = QLatin1Char('0') + a[2].rightJustified(2, QLatin1Char('0'));
    return (QStringLiteral("01") + a[0].rightJustified(7, QLatin1Char('0')) + QLatin1Char(';')
        + a[1].rightJustified(6, QLatin1Char('0')) + pieces + QLatin1Char(';') + weight)
        .toLatin1();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({ { "tcp", "Listen on 127.0.0.1 at this port (0: any free).", "port", "9101" },
        { "control", "Also take commands from TCP clients at this port.", "port" } });
    p.process(app);

    QTcpServer server;
    QList<QTcpSocket*> stations;
    if (!server.listen(QHostAddress::LocalHost, p.value("tcp").toUShort())) {
        say("ERROR " + server.errorString());
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = server.nextPendingConnection()) {
            stations.append(c);
            say("CONNECTED");
            QObject::connect(
                c, &QTcpSocket::readyRead, [c] { say("RECV " + QString::fromLatin1(c->readAll())); });
            QObject::connect(c, &QTcpSocket::disconnected, [&stations, c] {
                stations.removeOne(c);
                c->deleteLater();
                say("DISCONNECTED");
            });
        }
    });
    say(QStringLiteral("TCP %1").arg(server.serverPort()));

    sim::CommandInput commands;
    if (p.isSet("control"))
        say(QStringLiteral("CONTROL %1").arg(commands.listen(p.value("control").toUShort())));
    QObject::connect(&commands, &sim::CommandInput::command, [&](const QString& verb, const QString& arg) {
        std::optional<QByteArray> message;
        if (verb == "box") {
            message = boxMessage(arg);
            if (!message) {
                say("ERROR usage: box IDALFA PRODUCT PIECES KG");
                return;
            }
        } else if (verb == "noread") {
            message = QByteArray("01NO LEIDO");
        } else if (verb == "send") {
            message = sim::unescape(arg);
        } else if (verb == "quit") {
            say("OK quit");
            app.quit();
            return;
        } else {
            say("ERROR unknown command " + verb);
            return;
        }
        if (stations.isEmpty()) {
            say("ERROR no station connected");
            return;
        }
        for (QTcpSocket* c : stations) {
            c->write(*message);
            c->flush();
        }
        say("OK " + verb);
    });
    say("READY");
    return app.exec();
}
