#include "SecondaryParts.h"

#include "Placement.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace secondary {

void setUpWindow(QWidget* w, const QString& caption, Border border, int clientWidth,
                 int clientHeight) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (border) {
    case Border::Dialog:
        flags |= Qt::Dialog | Qt::WindowCloseButtonHint;
        break;
    case Border::ToolWithClose:
        flags |= Qt::Tool | Qt::WindowCloseButtonHint;
        break;
    case Border::ToolNoButtons:
        flags |= Qt::Tool;
        break;
    }
    w->setWindowFlags(flags);
    w->setWindowTitle(caption);
    w->setFixedSize(clientWidth, clientHeight);
    w->setFont(verdana9());
    // These windows show no icon of their own; an empty icon keeps the application's away.
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    w->setWindowIcon(QIcon(none));
    // Closing the main window ends the program even while one of these is open.
    w->setAttribute(Qt::WA_QuitOnClose, false);
}

void centreOnScreen(QWidget* w) {
    centreFrame(w, CentreOn::Screen);
}

void showWithoutBlocking(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

QFont makeFont(const char* family, int pixelHeight, bool bold) {
    QFont f(QString::fromLatin1(family));
    // Where the family is not installed: DejaVu Sans is drawn much like Verdana, Liberation
    // Sans keeps the narrower measure of the old dialog font.
    const QString name = QString::fromLatin1(family);
    if (name == QLatin1String("Verdana"))
        f.setFamilies({name, QStringLiteral("DejaVu Sans")});
    else
        f.setFamilies({name, QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, int left, int top, const QString& text, const QFont& f) {
    auto* l = new QLabel(text, parent);
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QLabel* addressLabel(QWidget* parent, int left, int top, const QString& text) {
    QFont f = makeFont("MS Sans Serif", 11);
    f.setUnderline(true);
    QLabel* l = label(parent, left, top, text, f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

QFrame* sunkenBox(QWidget* parent, const QRect& r) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setGeometry(r);
    return f;
}

QPushButton* button(QWidget* parent, const QRect& r, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setGeometry(r);
    return b;
}

QLabel* logoPanel(QWidget* parent, const QRect& r) {
    auto* l = new QLabel(QStringLiteral("Brenmoria - Vantorell #2"), parent);
    l->setObjectName(QStringLiteral("Logo"));
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(r);
    l->setAutoFillBackground(true);
    // Qt has no colour for a window's active caption; the selection colour is the nearest
    // system colour of the same kind.
    QPalette p = l->palette();
    p.setColor(QPalette::Window,
               QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
}

} // namespace secondary
