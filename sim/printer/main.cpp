// Label printer simulator: a raw port-9100 printer on 127.0.0.1 that stores what each connection
// sent as one label file, numbered after the labels already in the folder.
//
//   sim_printer [--port PORT] [--dir FOLDER]
//
// Lines on stdout: "TCP <port>", "READY", then "LABEL <file> <bytes>" for each label stored.
// "ERROR <text>" and exit status 1 when the port cannot be listened on. Commands: quit
#include "sim/common/CommandInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <memory>

namespace
{

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Label files label-000001.prn, label-000002.prn, ...; a restarted printer never overwrites one.
class LabelFolder
{
public:
    explicit LabelFolder(const QString& path)
        : dir_(path)
    {
        static const QRegularExpression name(QStringLiteral("^label-(\\d+)\\.prn$"));
        for (const QString& f : dir_.entryList({ QStringLiteral("label-*.prn") }, QDir::Files)) {
            const auto m = name.match(f);
            if (m.hasMatch())
                last_ = qMax(last_, m.captured(1).toInt());
        }
    }

    // Returns the file written, or empty with the reason in error.
    QString store(const QByteArray& bytes, QString& error)
    {
        QSaveFile file(dir_.filePath(QStringLiteral("label-%1.prn").arg(last_ + 1, 6, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            error = file.errorString();
            return {};
        }
        ++last_;
        return file.fileName();
    }

private:
    QDir dir_;
    int last_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({ { "port", "Listen on 127.0.0.1 at this port (0: any free).", "port", "9100" },
        { "dir", "Folder of the label files.", "folder", "labels" } });
    p.process(app);

    if (!QDir().mkpath(p.value("dir"))) {
        say("ERROR cannot create folder " + p.value("dir"));
        return 1;
    }
    LabelFolder labels(p.value("dir"));
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, p.value("port").toUShort())) {
        say(QStringLiteral("ERROR cannot listen on 127.0.0.1:%1: %2")
                .arg(p.value("port"), server.errorString()));
        return 1;
    }
    // One connection is one label, complete when the station closes it.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = server.nextPendingConnection()) {
            auto bytes = std::make_shared<QByteArray>();
            QObject::connect(c, &QTcpSocket::readyRead, c, [c, bytes] { *bytes += c->readAll(); });
            QObject::connect(c, &QTcpSocket::disconnected, c, [c, bytes, &labels] {
                *bytes += c->readAll();
                c->deleteLater();
                if (bytes->isEmpty())
                    return; // a connection check, not a label
                QString error;
                const QString file = labels.store(*bytes, error);
                say(file.isEmpty() ? "ERROR " + error
                                   : QStringLiteral("LABEL %1 %2").arg(file).arg(bytes->size()));
            });
        }
    });
    say(QStringLiteral("TCP %1").arg(server.serverPort()));

    sim::CommandInput commands;
    QObject::connect(&commands, &sim::CommandInput::command, [&](const QString& verb, const QString&) {
        if (verb == "quit") {
            say("OK quit");
            app.quit();
        } else {
            say("ERROR unknown command " + verb);
        }
    });
    say("READY");
    return app.exec();
}
