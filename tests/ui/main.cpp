#include "Application.h"
#include "Bridge.h"
#include "Texts.h"

#include <gtest/gtest.h>

// One application object for the whole test binary, as the windows need one; it is the
// program's own, so errors escaping a handler reach the error box as in the program.
int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    setApplicationTitle(bridge::toQString(mirovant::texts::kProgramTitle));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
