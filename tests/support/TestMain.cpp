// Every test program gets the station's application object on the offscreen platform, with the
// same exception hook the station has, and a state folder of its own.
#include "platform/Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Test programs run side by side on the same lines, and stations hold their line's state (the
    // readings journal) one process at a time: each program, and the stations it starts, keeps its
    // own, away from the user's.
    QTemporaryDir estado;
    qputenv("XDG_STATE_HOME", QFile::encodeName(estado.path()));
    qunsetenv("STATE_DIRECTORY");
    platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
