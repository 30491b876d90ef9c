// Barcode reader simulator: sends 25-character codes between configured start and stop strings on
// a pseudo-terminal. Codes come from commands on stdin or a control port, repeat on a timer, or
// follow one another on the timer from a file (one code a line), as boxes pass a real reader.
//
//   sim_reader [--link PATH] [--control PORT] [--start TEXT] [--stop TEXT] [--code CODE]
//              [--codes FILE] [--every MS]
//
// Start and stop texts take C escapes (default "\x02" and "\x03"). Lines on stdout: "PTY <path>",
// "CONTROL <port>", "READY", "SENT <code>" for each code of the file, "END" after its last one,
// and "RECV <text>" for what the station sends back.
// Commands: code CODE | raw TEXT | every MS | quit
#include "sim/common/BoxFeed.h"
#include "sim/common/CommandInput.h"
#include "sim/common/SimPty.h"
#include "sim/common/SimText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace
{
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
    p.addOptions({ { "link", "Symbolic link to the pseudo-terminal.", "path" },
        { "control", "Also take commands from TCP clients at this port.", "port" },
        { "start", "Text sent before each code.", "text", "\\x02" },
        { "stop", "Text sent after each code.", "text", "\\x03" },
        { "code", "Code repeated by --every.", "code" },
        { "codes", "File of codes sent one after another by --every.", "file" },
        { "every", "Send the code every so many milliseconds.", "ms", "0" } });
    p.process(app);

    const QByteArray start = sim::unescape(p.value("start"));
    const QByteArray stop = sim::unescape(p.value("stop"));
    QString code = p.value("code");
    const bool fromFile = p.isSet("codes");
    sim::BoxFeed feed;
    if (fromFile && !feed.load(p.value("codes"))) {
        say("ERROR " + feed.errorString());
        return 1;
    }

    sim::SimPty pty(p.value("link"));
    say("PTY " + pty.slavePath());
    QObject::connect(&pty, &sim::SimPty::received,
        [](const QByteArray& bytes) { say("RECV " + QString::fromLatin1(bytes.toPercentEncoding(" "))); });
    auto sendCode = [&](const QString& c) {
        if (c.size() != 25)
            say(QStringLiteral("WARN code has %1 characters, not 25").arg(c.size()));
        pty.send(start + c.toLatin1() + stop);
    };

    QObject::connect(&feed, &sim::BoxFeed::sent, [](const QString& c) { say("SENT " + c); });
    QObject::connect(&feed, &sim::BoxFeed::finished, [] { say("END"); });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!code.isEmpty())
            sendCode(code);
    });
    // A reader has no one to wait for: every turn of the file's feed sends its code.
    auto setEvery = [&](int ms) {
        if (fromFile)
            feed.start(
                ms, [] { return true; }, sendCode);
        else if (ms > 0)
            timer.start(ms);
        else
            timer.stop();
    };
    setEvery(p.value("every").toInt());

    sim::CommandInput commands;
    if (p.isSet("control"))
        say(QStringLiteral("CONTROL %1").arg(commands.listen(p.value("control").toUShort())));
    QObject::connect(&commands, &sim::CommandInput::command, [&](const QString& verb, const QString& arg) {
        if (verb == "code") {
            code = arg;
            sendCode(arg);
        } else if (verb == "raw") {
            pty.send(sim::unescape(arg));
        } else if (verb == "every") {
            setEvery(arg.toInt());
        } else if (verb == "quit") {
            app.quit();
        } else {
            say("ERROR unknown command " + verb);
            return;
        }
        say("OK " + verb);
    });
    say("READY");
    return app.exec();
}
