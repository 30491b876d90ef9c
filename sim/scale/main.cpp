// Weighing indicator simulator: sends frames of a configurable layout continuously on a
// pseudo-terminal or to TCP clients. Weight, stability and noise change through commands on stdin
// or on a control port, so tests and the demo can drive it.
//
//   sim_scale [--pty [--link PATH]] [--tcp PORT] [--control PORT] [--format TEMPLATE] [--width N]
//             [--decimals N] [--stable-char C] [--unstable-char C] [--weight KG] [--unstable]
//             [--noise KG] [--interval MS] [--seed N]
//
// The template holds {S} (stability character) and {W} (weight field: the weight times 10^decimals,
// zero-padded to the width, a leading '-' for negative weights) and C escapes; default
// "\x02{S} {W}\x03". Lines on stdout: "PTY <path>", "TCP <port>", "CONTROL <port>", then "READY".
// Commands: weight KG | stable 1|0 | noise KG | pause | resume | raw TEXT | quit
#include "sim/common/CommandInput.h"
#include "sim/common/SimPty.h"
#include "sim/common/SimText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace
{

struct ScaleState {
    QString format = QStringLiteral("\\x02{S} {W}\\x03");
    int width = 6;
    int decimals = 3;
    QString stableChar = QStringLiteral("S");
    QString unstableChar = QStringLiteral("U");
    double weight = 0;
    bool stable = true;
    double noise = 0;
    bool paused = false;
    std::mt19937 rng { 1 };

    QByteArray frame()
    {
        double w = weight;
        if (noise > 0)
            w += std::uniform_real_distribution<double>(-noise, noise)(rng);
        const qint64 units = std::llround(w * std::pow(10.0, decimals));
        QString field = QString::number(std::llabs(units)).rightJustified(units < 0 ? width - 1 : width, '0');
        if (units < 0)
            field.prepend('-');
        QString text = format;
        text.replace(QStringLiteral("{S}"), stable ? stableChar : unstableChar);
        text.replace(QStringLiteral("{W}"), field);
        return sim::unescape(text);
    }
};

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({ { "pty", "Serve on a pseudo-terminal." },
        { "link", "Symbolic link to the pseudo-terminal.", "path" },
        { "tcp", "Serve TCP clients on 127.0.0.1 at this port (0: any free).", "port" },
        { "control", "Also take commands from TCP clients at this port.", "port" },
        { "format", "Frame template.", "template" }, { "width", "Weight field width.", "n", "6" },
        { "decimals", "Implied decimal places.", "n", "3" },
        { "stable-char", "Stability character when stable.", "c", "S" },
        { "unstable-char", "Stability character when moving.", "c", "U" },
        { "weight", "Initial weight in kg.", "kg", "0" }, { "unstable", "Start unstable." },
        { "noise", "Random variation of each frame in kg.", "kg", "0" },
        { "interval", "Milliseconds between frames.", "ms", "100" },
        { "seed", "Seed of the noise.", "n", "1" } });
    p.process(app);

    ScaleState s;
    if (p.isSet("format"))
        s.format = p.value("format");
    s.width = p.value("width").toInt();
    s.decimals = p.value("decimals").toInt();
    s.stableChar = p.value("stable-char");
    s.unstableChar = p.value("unstable-char");
    s.weight = p.value("weight").toDouble();
    s.stable = !p.isSet("unstable");
    s.noise = p.value("noise").toDouble();
    s.rng.seed(p.value("seed").toUInt());

    std::unique_ptr<sim::SimPty> pty;
    if (p.isSet("pty") || !p.isSet("tcp")) {
        pty = std::make_unique<sim::SimPty>(p.value("link"));
        say("PTY " + pty->slavePath());
    }
    QTcpServer server;
    QList<QTcpSocket*> clients;
    if (p.isSet("tcp")) {
        if (!server.listen(QHostAddress::LocalHost, p.value("tcp").toUShort())) {
            say("ERROR " + server.errorString());
            return 1;
        }
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* c = server.nextPendingConnection()) {
                clients.append(c);
                QObject::connect(c, &QTcpSocket::disconnected, [&clients, c] {
                    clients.removeOne(c);
                    c->deleteLater();
                });
            }
        });
        say(QStringLiteral("TCP %1").arg(server.serverPort()));
    }
    auto send = [&](const QByteArray& bytes) {
        if (pty)
            pty->send(bytes);
        for (QTcpSocket* c : clients)
            c->write(bytes);
    };

    sim::CommandInput commands;
    if (p.isSet("control"))
        say(QStringLiteral("CONTROL %1").arg(commands.listen(p.value("control").toUShort())));
    QObject::connect(&commands, &sim::CommandInput::command, [&](const QString& verb, const QString& arg) {
        if (verb == "weight")
            s.weight = arg.toDouble();
        else if (verb == "stable")
            s.stable = arg.toInt() != 0;
        else if (verb == "noise")
            s.noise = arg.toDouble();
        else if (verb == "pause")
            s.paused = true;
        else if (verb == "resume")
            s.paused = false;
        else if (verb == "raw")
            send(sim::unescape(arg));
        else if (verb == "quit")
            app.quit();
        else {
            say("ERROR unknown command " + verb);
            return;
        }
        say("OK " + verb);
    });

    QTimer timer;
    timer.setInterval(p.value("interval").toInt());
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!s.paused)
            send(s.frame());
    });
    timer.start();
    say("READY");
    return app.exec();
}
