#include "platform/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Settings;

TEST(Settings, LoadsIniGroupsCaseInsensitivelyAndReplacesEarlierValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("station.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[serial]\nCOM3=/dev/ttyUSB0\n[sound]\nerror_file=/opt/erro.wav\n[label]\npause_ms=0\n"
            "[printer]\nlabel=Generic, Text Only\nquoted=\"Zebra, ZT230\"\n");
    f.close();

    auto& s = Settings::instance();
    s.setValue("log/file", "/tmp/old.log");
    s.load(path);
    EXPECT_EQ(s.value("serial/COM3").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(s.value("Serial/com3").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(s.value("sound/error_file").toString(), "/opt/erro.wav");
    EXPECT_EQ(s.value("label/pause_ms", 800).toInt(), 0);
    EXPECT_EQ(s.value("label/missing", 800).toInt(), 800);
    EXPECT_EQ(s.value("printer/label").toString(), "Generic, Text Only");
    EXPECT_EQ(s.value("printer/quoted").toString(), "Zebra, ZT230");
    EXPECT_FALSE(s.value("log/file").isValid()); // an earlier in-memory value does not survive a load
    EXPECT_EQ(s.path(), path);

    s.load({});
    EXPECT_FALSE(s.value("serial/COM3").isValid());
}

TEST(Settings, MissingFileIsAnErrorAndKeepsTheCurrentValues)
{
    auto& s = Settings::instance();
    s.load({});
    s.setValue("a/b", 1);
    EXPECT_THROW(s.load("/nonexistent/station.ini"), std::runtime_error);
    EXPECT_EQ(s.value("a/b").toInt(), 1);
    s.load({});
}
