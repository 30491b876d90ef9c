/*
 * Checks where the station keeps its state and how its files are replaced, removed and appended
 * to. The folder test steers the choice through a setting and two environment variables and clears
 * them afterwards. The file tests read the content back after each kind of write, one of them with
 * the process's file-size limit lowered to make an append fail partway.
 */
#include "platform/DurableFile.h"
#include "platform/Settings.h"
#include "platform/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using platform::Settings;
namespace durable = platform::durable;

namespace
{
QByteArray conteudo(const QString& path)
{
    // The marker tells a file that cannot be opened from one that is empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}
} // namespace

// The setting wins over systemd's folder, which wins over the user's state folder; never /tmp.
TEST(StateFolder, SettingThenSystemdThenTheUsersStateFolder)
{
    QTemporaryDir dir;
    auto& s = Settings::instance();
    s.remove("station/state_dir");
    // The variable may list several folders separated by colons; the first is used, with estacao
    // below it.
    qputenv("STATE_DIRECTORY", QFile::encodeName(dir.filePath("systemd")) + ":/outra");
    QDir().mkpath(dir.filePath("systemd"));
    QFile::setPermissions(dir.filePath("systemd"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    EXPECT_EQ(platform::stateFolder(), dir.filePath("systemd/estacao") + "/");
    EXPECT_TRUE(QFileInfo(dir.filePath("systemd")).permissions() & QFileDevice::ReadGroup)
        << "the service's folder keeps its mode: the plant view's group reads it";
    qunsetenv("STATE_DIRECTORY");
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("xdg")));
    EXPECT_EQ(platform::stateFolder(), dir.filePath("xdg/kavro") + "/");
    // XDG_STATE_HOME is still set here, so this shows that the setting wins. Both missing levels,
    // a and b, are created.
    s.setValue("station/state_dir", dir.filePath("a/b"));
    EXPECT_EQ(platform::stateFolder(), dir.filePath("a/b") + "/");
    // Qt keeps each class of permissions in a hex digit, so 0x0077 covers group (0x0070) and
    // others (0x0007).
    EXPECT_EQ(QFileInfo(dir.filePath("a/b")).permissions() & 0x0077, 0) << "private to the station's user";

    QFile::link(dir.filePath("a/b"), dir.filePath("ligacao"));
    s.setValue("station/state_dir", dir.filePath("ligacao"));
    EXPECT_THROW(platform::stateFolder(), std::runtime_error) << "a link is not the station's folder";
    s.remove("station/state_dir");
    qunsetenv("XDG_STATE_HOME");
}

TEST(DurableFile, ReplaceAndRemoveLeaveTheWholeFileOrNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("estado.json");
    ASSERT_TRUE(durable::replace(path, "um"));
    ASSERT_TRUE(durable::replace(path, "dois"));
    EXPECT_EQ(conteudo(path), "dois");
    EXPECT_FALSE(QFile::exists(path + ".novo"));
    EXPECT_TRUE(durable::remove(path));
    EXPECT_TRUE(durable::remove(path)) << "already gone is gone";
    EXPECT_FALSE(QFile::exists(path));
    // The parent folder does not exist: replace reports failure and does not create it.
    EXPECT_FALSE(durable::replace(dir.filePath("sem/pasta.json"), "x"));
}

// A full disk, as the file-size limit makes one: the append that does not fit is cut back whole,
// and the next one that fits follows the last good record.
TEST(DurableFile, FailedAppendIsCutBackAndTheNextOneIsWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("diario.jsonl");
    ASSERT_TRUE(durable::append(path, "linha 1\n"));

    // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, the write returns an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit antes {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
    rlimit cheio = antes;
    // The first record takes 8 bytes, so only 4 of the next record's 21 fit below the limit of 12.
    // Only the soft limit is lowered, which lets it be raised again.
    cheio.rlim_cur = 12;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cheio), 0);
    const bool gravou = durable::append(path, "linha 2 longa demais\n");
    // The limit applies to files written anywhere in the process, so it is restored before the
    // result is checked.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &antes), 0);
    EXPECT_FALSE(gravou);
    EXPECT_EQ(conteudo(path), "linha 1\n");

    ASSERT_TRUE(durable::append(path, "linha 3\n"));
    EXPECT_EQ(conteudo(path), "linha 1\nlinha 3\n");
}
