#pragma once
// Typing into widgets in window tests. QTest::keyClicks cannot send letters outside Latin-1,
// so every character goes as its own key event.

#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size()) ch += text[++i];
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, ch, Qt::NoModifier);
    }
}

inline void pressEnter(QWidget* w) {
    QTest::keyClick(w, Qt::Key_Return);
}
