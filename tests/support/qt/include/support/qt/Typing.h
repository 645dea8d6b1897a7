#pragma once
// Typing into widgets. QTest::keyClicks cannot send letters outside Latin-1, so every character
// goes as its own key event; a line break is the Enter key.

#include <QString>

class QWidget;

namespace mirovant::test {

void typeText(QWidget* widget, const QString& text);
void pressEnter(QWidget* widget);

} // namespace mirovant::test
