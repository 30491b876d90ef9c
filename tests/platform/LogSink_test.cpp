#include "platform/LogSink.h"
#include "platform/MainThread.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using platform::LogSink;
using namespace std::chrono_literals;

TEST(LogSink, LineFormat)
{
    const struct {
        QDateTime when;
        QString line;
    } cases[] = {
        { QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9, 7)), "05/03/2024 07:04:09:007: Iniciando" },
        { QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)), "31/12/2024 23:59:59:999: Iniciando" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogSink::formatLine(c.when, "Iniciando"), c.line);
}

TEST(LogSink, LinesFromAWorkerReachSubscribersOnTheMainThreadAndTheLogFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("estacao.log");
    platform::Settings::instance().setValue("log/file", path);

    QStringList received;
    bool allOnMain = true;
    QObject memo;
    QObject::connect(&LogSink::instance(), &LogSink::lineWritten, &memo, [&](const QString& line) {
        allOnMain = allOnMain && QThread::currentThread() == qApp->thread();
        received << line;
    });
    std::thread([] {
        LogSink::instance().write("Valor Retorno GetValue(PLC) valido: abc");
        LogSink::instance().write("Finalizando Processo");
    }).join();
    ASSERT_TRUE(platform::MainThread::runUntil(
        [&] { return received.size() == 2; }, std::chrono::steady_clock::now() + 10s));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(received[0].endsWith(": Valor Retorno GetValue(PLC) valido: abc"));
    EXPECT_TRUE(received[1].endsWith(": Finalizando Processo"));

    platform::Settings::instance().remove("log/file");
    LogSink::instance().write("not in the file");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.join('\n').toStdString(), received.mid(0, 2).join('\n').toStdString());
    EXPECT_EQ(received.size(), 3); // a line written on the main thread reaches subscribers at once
}

TEST(LogSink, AFullFileIsRotatedAndTheOldestBeyondTheKeptOnesGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("estacao.log");
    auto& settings = platform::Settings::instance();
    settings.setValue("log/file", path);
    settings.setValue("log/max_size_kb", 1);
    settings.setValue("log/keep_files", 2);
    const QString line = QString(100, QLatin1Char('x'));
    for (int i = 0; i < 60; ++i) // about 6 kB: several rotations
        LogSink::instance().write(QString::number(i) + line);
    settings.remove("log/file");
    settings.remove("log/max_size_kb");
    settings.remove("log/keep_files");

    EXPECT_FALSE(QFile::exists(path + ".3"));
    for (const QString& f : { path, path + ".1", path + ".2" }) {
        ASSERT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_LE(QFile(f).size(), 1024 + 200) << f.toStdString();
    }
    QFile newest(path);
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(newest.readAll()).contains(QStringLiteral(": 59x")));
}
