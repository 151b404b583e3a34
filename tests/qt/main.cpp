// Test entry for everything that needs the application object: Qt on its
// offscreen platform, so no display is needed and nothing blocks on a box.
#include <gtest/gtest.h>

#include "controls_impl.h"  // the application object
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    win::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
