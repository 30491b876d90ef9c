/*
 * Checks how the shared Settings instance loads an INI file: which values it yields, what a load
 * replaces and which files it refuses. A good file replaces the values held in memory, while a
 * refused one throws and leaves them alone. Both tests also load an empty path, which empties the
 * instance so that its values do not reach other tests.
 */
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
    // The unquoted comma must not split the printer name into a list, and the quoted value must
    // lose its quotes.
    f.write("[serial]\nCOM3=/dev/ttyUSB0\n[sound]\nerror_file=/opt/erro.wav\n[label]\npause_ms=0\n"
            "[printer]\nlabel=Generic, Text Only\nquoted=\"Zebra, ZT230\"\n");
    f.close();

    auto& s = Settings::instance();
    s.setValue("log/file", "/tmp/old.log");
    s.load(path);
    EXPECT_EQ(s.value("serial/COM3").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(s.value("Serial/com3").toString(), "/dev/ttyUSB0");
    EXPECT_EQ(s.value("sound/error_file").toString(), "/opt/erro.wav");
    // A stored 0 is a value, so the default of 800 applies only to the missing key.
    EXPECT_EQ(s.value("label/pause_ms", 800).toInt(), 0);
    EXPECT_EQ(s.value("label/missing", 800).toInt(), 800);
    EXPECT_EQ(s.value("printer/label").toString(), "Generic, Text Only");
    EXPECT_EQ(s.value("printer/quoted").toString(), "Zebra, ZT230");
    EXPECT_FALSE(s.value("log/file").isValid()); // an earlier in-memory value does not survive a load
    EXPECT_EQ(s.path(), path);

    s.load({});
    EXPECT_FALSE(s.value("serial/COM3").isValid());
}

TEST(Settings, MissingOrNonSettingsFileIsAnErrorAndKeepsTheCurrentValues)
{
    QTemporaryDir dir;
    QByteArray random(512, '\0');
    // The formula gives a fixed sequence, beginning 7, 138, 13, so each run tests the same bytes.
    for (int i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 131 + 7) % 256);
    // The second row passes its length explicitly, because the zero byte inside would otherwise
    // end the string early.
    const std::pair<const char*, QByteArray> refused[] = {
        { "random bytes", random },
        { "binary with valid UTF-8",
            QByteArray("[serial]\nCOM3=/dev/x\n") + QByteArray("\x01\x02\x00\x03", 4) },
        { "a line that is not key=value", "[serial]\nCOM3=/dev/x\njust some words\n" },
        { "Latin-1 text", "[sound]\nerror_file=/opt/s\xe3o.wav\n" },
    };
    auto& s = Settings::instance();
    s.load({});
    // This value has to survive each refused load below.
    s.setValue("a/b", 1);
    EXPECT_THROW(s.load("/nonexistent/station.ini"), std::runtime_error);
    for (const auto& [what, content] : refused) {
        const QString path = dir.filePath(what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_THROW(s.load(path), std::runtime_error) << what;
    }
    EXPECT_EQ(s.value("a/b").toInt(), 1);

    // Comments, blank lines, a byte-order mark, CR LF and an empty file are settings files.
    const QString ok = dir.filePath("ok.ini");
    QFile f(ok);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xef\xbb\xbf; station\r\n\r\n# other\r\n[sound]\r\nerror_file = /opt/erro.wav\r\n");
    f.close();
    s.load(ok);
    // The blanks around the equals sign and the CR at the line end must not become part of the
    // value.
    EXPECT_EQ(s.value("sound/error_file").toString(), "/opt/erro.wav");
    const QString empty = dir.filePath("empty.ini");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    EXPECT_NO_THROW(s.load(empty));
    s.load({});
}
