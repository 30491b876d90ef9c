// Torfresma conveyor controller simulator: a TCP client of the station's controller port that sends
// box readings or controller errors on command, or from a file on a timer, and prints every reply
// of the station.
//
//   sim_torfresma [--port PORT] [--host HOST] [--control PORT] [--retry MS] [--codes FILE] [--every MS]
//
// It connects (by default to 127.0.0.1:9102, the demo's Torfresma line), and connects again after a refusal
// or a lost connection every --retry ms (default 200). Lines on stdout: "CONTROL <port>", "READY",
// "CONNECTED", "DISCONNECTED", and "RECV <text>" for each reply ("200: ..." or "400: ..."); replies that
// arrive together are printed one per line. Commands: send TEXT (C escapes) | error N (sends "ERRO<N>") |
// quit
// A file holds one box a line, the text sent as it stands: a reading (25-character code, grams, "g")
// or a controller error ("ERRO3"). Every --every ms the next one goes out, but only while connected:
// a stopped station loses no box. Each is shown as "SENT <line>", and "END" follows the last one.
#include "sim/common/BoxFeed.h"
#include "sim/common/CommandInput.h"
#include "sim/common/SimText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace
{
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The station writes its replies back to back with no separator: each one starts with its status.
QStringList replies(const QString& text)
{
    static const QRegularExpression start(QStringLiteral("(?=[24]00: )"));
    return text.split(start, Qt::SkipEmptyParts);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({ { "host", "Station host.", "host", "127.0.0.1" },
        { "port", "Station's controller port.", "port", "9102" },
        { "control", "Also take commands from TCP clients at this port.", "port" },
        { "retry", "Milliseconds between connection attempts.", "ms", "200" },
        { "codes", "File of boxes sent one after another by --every.", "file" },
        { "every", "Send the file's next box every so many milliseconds.", "ms", "0" } });
    p.process(app);

    sim::BoxFeed feed;
    if (p.isSet("codes") && !feed.load(p.value("codes"))) {
        say("ERROR " + feed.errorString());
        return 1;
    }

    QTcpSocket socket;
    QTimer retry;
    retry.setSingleShot(true);
    retry.setInterval(p.value("retry").toInt());
    auto connectToStation = [&] { socket.connectToHost(p.value("host"), p.value("port").toUShort()); };
    QObject::connect(&retry, &QTimer::timeout, connectToStation);
    QObject::connect(&socket, &QTcpSocket::connected, [] { say("CONNECTED"); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        say("DISCONNECTED");
        retry.start();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError) {
        if (socket.state() == QAbstractSocket::UnconnectedState && !retry.isActive())
            retry.start();
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        for (const QString& r : replies(QString::fromLatin1(socket.readAll())))
            say("RECV " + r);
    });

    sim::CommandInput commands;
    if (p.isSet("control"))
        say(QStringLiteral("CONTROL %1").arg(commands.listen(p.value("control").toUShort())));
    QObject::connect(&commands, &sim::CommandInput::command, [&](const QString& verb, const QString& arg) {
        QByteArray bytes;
        if (verb == "send") {
            bytes = sim::unescape(arg);
        } else if (verb == "error") {
            bytes = "ERRO" + arg.toLatin1();
        } else if (verb == "quit") {
            say("OK quit");
            app.quit();
            return;
        } else {
            say("ERROR unknown command " + verb);
            return;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            say("ERROR not connected");
            return;
        }
        socket.write(bytes);
        socket.flush();
        say("OK " + verb);
    });
    QObject::connect(&feed, &sim::BoxFeed::sent, [](const QString& line) { say("SENT " + line); });
    QObject::connect(&feed, &sim::BoxFeed::finished, [] { say("END"); });
    feed.start(
        p.value("every").toInt(), [&] { return socket.state() == QAbstractSocket::ConnectedState; },
        [&](const QString& line) {
            socket.write(line.toLatin1());
            socket.flush();
        });
    connectToStation();
    say("READY");
    return app.exec();
}
