/*
 * Builds each window's controls. Every factory names its control, places it in pixels and gives it
 * fonts from windowsFont, and setUpWindow gives a secondary window its border, fixed size, blank
 * icon and quit behaviour.
 */
#include "Controls.h"

#include "Bridge.h"
#include "Image.h"
#include "Placement.h"
#include "Texts.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <limits>

namespace controls {

namespace {

// Returns the same control, so creation, naming and placing fit in one expression.
template <class Control> Control* named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A control with a caption in the small font, named and placed.
template <class Control>
Control* captioned(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* control = named(new Control(caption, parent), name);
    control->setFont(smallFont());
    control->setGeometry(geometry);
    return control;
}

} // namespace

QFont windowsFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
    // Qt tries the families in the order listed, so the named family wins wherever it is
    // installed.
    if (family == QLatin1String("Verdana"))
        font.setFamilies(
            {family, QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    else if (family == QLatin1String("MS Sans Serif"))
        font.setFamilies(
            {family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont smallFont() {
    return windowsFont(QStringLiteral("Verdana"), 9);
}

void setUpWindow(QWidget* w, const char* objectName, std::string_view caption, Border border,
                 QSize clientSize) {
    w->setObjectName(QLatin1String(objectName));
    // CustomizeWindowHint drops Qt's default title-bar buttons, so only the buttons the switch
    // adds appear.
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
    w->setWindowTitle(bridge::toQString(caption));
    // A fixed size sets the minimum and maximum to the same value, so the user cannot resize the
    // window.
    w->setFixedSize(clientSize);
    w->setFont(smallFont());
    // These windows show no icon of their own; an empty icon keeps the application's away.
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    w->setWindowIcon(QIcon(none));
    // Closing the main window ends the program even while one of these is open.
    w->setAttribute(Qt::WA_QuitOnClose, false);
}

void setUpCentredWindow(QWidget* w, const char* objectName, std::string_view caption, Border border,
                        QSize clientSize) {
    setUpWindow(w, objectName, caption, border, clientSize);
    centreFrame(w);
}

void showWithoutBlocking(QWidget* w) {
    w->show();
    // Show alone leaves a window that is already open behind the others; raising and activating
    // bring it forward.
    w->raise();
    w->activateWindow();
}

QLabel* label(QWidget* parent, const char* name, QPoint position, const QString& text,
              const QFont& font) {
    auto* l = named(new QLabel(text, parent), name);
    l->setFont(font);
    // Plain text keeps a name or message containing markup from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->move(position);
    // The size is fitted after the text and font are set, so it measures the text in the font it
    // is drawn with.
    l->adjustSize();
    return l;
}

QLabel* addressLabel(QWidget* parent, const char* name, QPoint position, const QString& text) {
    QFont font = windowsFont(QStringLiteral("MS Sans Serif"), 11);
    font.setUnderline(true);
    QLabel* l = label(parent, name, position, text, font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    return l;
}

QLabel* logoPanel(QWidget* parent, QRect geometry) {
    auto* l = named(new QLabel(bridge::toQString(mirovant::texts::kProgramTitle), parent), "Logo");
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(geometry);
    l->setAutoFillBackground(true);
    // Qt has no colour for a window's active caption; the selection colour is the nearest
    // system colour of the same kind.
    QPalette p = l->palette();
    // Setting a colour without a colour group sets it for every group, so the panel keeps the
    // active highlight colour even in an inactive window.
    p.setColor(QPalette::Window,
               QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    return l;
}

QFrame* bevel(QWidget* parent, QRect geometry, QFrame::Shape shape) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(shape | QFrame::Sunken);
    frame->setGeometry(geometry);
    return frame;
}

QPushButton* button(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* b = captioned<QPushButton>(parent, name, geometry, caption);
    // Without autoDefault, a focused button does not take Enter inside a dialog.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QGroupBox* groupBox(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* g = captioned<QGroupBox>(parent, name, geometry, caption);
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

QRadioButton* radioButton(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* b = named(new QRadioButton(text, parent), name);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::ClickFocus);
    // The chosen button becomes a tab stop and the others take focus only by click, so Tab enters
    // a group of radio buttons at one place. With the button as context, the connection ends when
    // the button is destroyed.
    QObject::connect(b, &QRadioButton::toggled, b,
                     [b](bool on) { b->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
    return b;
}

QLineEdit* passwordField(QWidget* parent, const char* name, QRect geometry) {
    auto* e = named(new QLineEdit(parent), name);
    e->setGeometry(geometry);
    e->setFont(windowsFont(QStringLiteral("MS Sans Serif"), 11));
    e->setEchoMode(QLineEdit::Password);
    // QLineEdit otherwise limits its text to 32767 characters.
    e->setMaxLength(std::numeric_limits<int>::max()); // no limit of the field's own
    // Every character shows as "*", at once.
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; "
                                    "lineedit-password-mask-delay: 0; "
                                    "background-color: white; color: black; }"));
    return e;
}

TImage* image(QWidget* parent, const char* name, QRect geometry) {
    auto* i = named(new TImage(parent), name);
    i->setGeometry(geometry);
    return i;
}

QProgressBar* progressBar(QWidget* parent, const char* name, QRect geometry) {
    auto* bar = named(new QProgressBar(parent), name);
    bar->setGeometry(geometry);
    // BarProgress::step stops at this maximum of 100.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

} // namespace controls
