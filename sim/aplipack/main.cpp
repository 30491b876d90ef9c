// Aplipack conveyor controller simulator: a TCP server on 127.0.0.1 the station connects to; it
// sends one message per box to every connected station on command, or from a file on a timer.
//
//   sim_aplipack [--tcp PORT] [--control PORT] [--codes FILE] [--every MS]
//
// A box message has 25 characters: "01", the pre-label's 7-character id, ";", the 6-digit product
// code, "0" and the 2-digit piece count, ";" and the net weight in kg (below 100) as 5 characters
// with "." as decimal point: "012000001;000101005;12.34". A box whose pre-label was not read is
// "01NO LEIDO".
// A file holds one box a line: "IDALFA PRODUCT PIECES KG" (as the box command) or "noread". Every
// --every ms the next one goes out, but only while a station is connected: a stopped station
// loses no box.
// Lines on stdout: "TCP <port>", "CONTROL <port>", "READY", "CONNECTED", "DISCONNECTED",
// "RECV <text>" for anything a station sends, "SENT <line>" for each box of the file and "END"
// after its last one.
// Commands: box IDALFA PRODUCT PIECES KG | noread | send TEXT (C escapes) | quit
#include "sim/common/BoxFeed.h"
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

const QByteArray kNoRead("01NO LEIDO");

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

// A line of the box file: the box command's arguments or "noread".
std::optional<QByteArray> fileBoxMessage(const QString& line)
{
    return line == QLatin1String("noread") ? std::optional(kNoRead) : boxMessage(line);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({ { "tcp", "Listen on 127.0.0.1 at this port (0: any free).", "port", "9101" },
        { "control", "Also take commands from TCP clients at this port.", "port" },
        { "codes", "File of boxes sent one after another by --every.", "file" },
        { "every", "Send the file's next box every so many milliseconds.", "ms", "0" } });
    p.process(app);

    sim::BoxFeed feed;
    if (p.isSet("codes")) {
        if (!feed.load(p.value("codes"))) {
            say("ERROR " + feed.errorString());
            return 1;
        }
        for (const QString& line : feed.boxes())
            if (!fileBoxMessage(line)) {
                say("ERROR not a box: " + line);
                return 1;
            }
    }

    QTcpServer server;
    QList<QTcpSocket*> stations;
    if (!server.listen(QHostAddress::LocalHost, p.value("tcp").toUShort())) {
        say(QStringLiteral("ERROR cannot listen on 127.0.0.1:%1: %2")
                .arg(p.value("tcp"), server.errorString()));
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

    auto broadcast = [&stations](const QByteArray& message) {
        for (QTcpSocket* c : stations) {
            c->write(message);
            c->flush();
        }
    };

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
            message = kNoRead;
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
        broadcast(*message);
        say("OK " + verb);
    });
    QObject::connect(&feed, &sim::BoxFeed::sent, [](const QString& line) { say("SENT " + line); });
    QObject::connect(&feed, &sim::BoxFeed::finished, [] { say("END"); });
    feed.start(
        p.value("every").toInt(), [&] { return !stations.isEmpty(); },
        [&](const QString& line) { broadcast(*fileBoxMessage(line)); });
    say("READY");
    return app.exec();
}
