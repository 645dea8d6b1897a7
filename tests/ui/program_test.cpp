// Start-up and shutdown: the windows that exist, which one shows, and how the loop ends.

#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

// Each case chooses which windows to open before ending, and whether the main window ends through
// its close box or through Powrot.
struct Ending {
    const char* name;
    bool showInformation;
    bool closeBox;
    bool showPassword = false; // refuses every close but its "&Anuluj" and the program's end
};

class Program : public ::testing::TestWithParam<Ending> {};

TEST_P(Program, StartsWithTheMainWindowAloneAndEndsWhenItCloses) {
    createWindows();
    ASSERT_TRUE(Form1 && Form2 && Form3 && Form4);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_EQ(Form1->windowTitle(), "Brenmoria - Vantorell #2");

    const Ending ending = GetParam();
    // A zero-delay timer runs the clicks inside the event loop started by exec below.
    QTimer::singleShot(0, [ending] {
        if (ending.showInformation) {
            Form1->Button1->click();
            EXPECT_TRUE(Form2->isVisible());
        }
        if (ending.showPassword) {
            Form1->Haslo->click();
            EXPECT_TRUE(Form4->isVisible());
        }
        if (ending.closeBox)
            Form1->close();
        else
            Form1->Powrot->click();
    });
    // A stuck loop fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    // If the loop never ends, exit(1) stops it and the check on exec's result fails.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    // Exec must give back 0, which means closing the main window ended the loop normally.
    EXPECT_EQ(QApplication::exec(), 0);
    // The windows are destroyed, so the next parameter starts again with createWindows.
    destroyWindows();
}

// The last argument names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Endings, Program,
    ::testing::Values(Ending{"Koniec", false, false}, Ending{"CloseBox", false, true},
                      Ending{"KoniecWhileInformationShows", true, false},
                      Ending{"KoniecWhilePasswordDialogShows", false, false, true},
                      Ending{"CloseBoxWhilePasswordDialogShows", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });
