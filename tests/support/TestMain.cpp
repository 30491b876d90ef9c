// Every test program gets the station's application object on the offscreen platform, with the
// same exception hook the station has.
#include "platform/Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The station's state folder is the program's own: test programs run side by side, and their
    // stations (also those they start as processes) share line numbers.
    const QTemporaryDir estado;
    qputenv("XDG_STATE_HOME", QFile::encodeName(estado.path()));
    platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
