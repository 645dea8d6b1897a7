/*
 * Sends each character as its own key event with no key code, and turns a newline into Enter.
 */
#include "support/qt/Typing.h"

#include <QTest>
#include <QWidget>

namespace mirovant::test {

void typeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            pressEnter(widget);
            continue;
        }
        QString ch(text[i]);
        // A surrogate pair goes out as one event, so a character beyond the basic plane arrives
        // whole.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) ch += text[++i];
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, ch, Qt::NoModifier);
    }
}

void pressEnter(QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_Return);
}

} // namespace mirovant::test
