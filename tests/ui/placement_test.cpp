// Windows centred by their frame: the title bar and borders count, so a window sits in the middle
// as a person sees it.

#include "Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

TEST(Placement, FrameIsCentredNotTheInside) {
    struct Case {
        const char* name;
        QRect area;
        QSize inside;
        QMargins frame;
        QPoint topLeft;
    };
    const Case cases[] = {
        // The main window under a 22-pixel title bar: 11 pixels higher than by its inside.
        {"title bar", {0, 0, 1024, 768}, {666, 521}, {1, 22, 1, 1}, {178, 112}},
        {"no frame", {0, 0, 1024, 768}, {666, 521}, {}, {179, 123}},
        {"work area under a panel", {0, 30, 1024, 738}, {290, 216}, {4, 24, 4, 4}, {363, 277}},
        // The title bar stays on the screen, where the window can be taken and moved.
        {"larger than the screen", {0, 0, 640, 480}, {666, 521}, {1, 22, 1, 1}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredFramePosition(c.area, c.inside, c.frame), c.topLeft) << c.name;
}

TEST(Placement, WindowWithoutAFrameIsCentredAsItIs) {
    QWidget window;
    window.resize(290, 216);
    centreFrame(&window, CentreOn::Screen);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.frameGeometry().center(), screen.center());
}
