// Windows centred by their frame: the title bar and borders count, so a window sits in the middle
// as a person sees it.

#include "Boxes.h"
#include "Placement.h"
#include "support/qt/ModalWatcher.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using mirovant::test::ModalWatcher;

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
    centreFrame(&window);
    EXPECT_EQ(desktopArea(), QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(window.frameGeometry().center(), desktopArea().center());
}

TEST(Placement, MessageBoxIsCentredAtTheSizeItShowsWith) {
    // The box fits itself to its text only as it shows: centred by its size before, it would
    // sit off the middle.
    ModalWatcher watcher;
    QRect shownAt;
    watcher.onNext([&](QWidget* box) {
        shownAt = box->frameGeometry();
        return false;
    });
    showMessage(QStringLiteral("Brak wynikowej bitmapy, nie ma co zapisać!"));
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_LE((shownAt.center() - desktopArea().center()).manhattanLength(), 1)
        << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x" << shownAt.height();
}
