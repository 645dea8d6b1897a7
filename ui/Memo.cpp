#include "Memo.h"

#include "Boxes.h"
#include "Bridge.h"
#include "Controls.h"
#include "Cp1250.h"
#include "LineBreaks.h"
#include "TextFile.h"
#include "Texts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>

#include <climits>
#include <memory>

namespace {

constexpr char16_t kParagraph = 0x2029;

// The first character of text that Windows-1250 cannot hold, or nothing.
std::optional<char32_t> firstUnencodable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (!mirovant::unicodeToCp1250(c)) return c;
    }
    return std::nullopt;
}

// Line breaks of pasted text, whatever their form, as the one break the field knows; the text
// ends at a zero character, as text handed to the field always has.
QString normalisedPaste(QString text) {
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0) text.truncate(zero);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.replace(QChar(0x2028), QChar('\n'));
    text.replace(QChar(kParagraph), QChar('\n'));
    return text;
}

int byteLength(const QString& normalised) {
    return int(normalised.size() + normalised.count(QChar('\n')));
}

// Mirrors the text control's own test of which key presses insert their text.
bool insertsText(const QKeyEvent* e) {
    const QString text = e->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (e->modifiers() == Qt::ControlModifier ||
        e->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isHighSurrogate() ||
           c == QChar('\t');
}

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setFont(controls::windowsFont(QStringLiteral("Verdana"), 11));
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, Qt::black);
        p.setColor(group, QPalette::Text, Qt::white);
    }
    setPalette(p);
    viewport()->setCursor(Qt::IBeamCursor);

    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!silent_) emit changed();
    });
    // An edit changes only the bytes it touches: lone breaks elsewhere keep their bytes.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                if (programSets_ || !exact_) return;
                exact_ = mirovant::bytesAfterEdit(
                    *exact_, shownText(),
                    {std::size_t(position), std::size_t(removed), std::size_t(added)});
                if (!mirovant::holdsLoneBreak(*exact_)) exact_.reset();
            });
}

int TMemo::documentLength() const {
    // Every character is one byte (nothing else is let in) and every break between
    // paragraphs, itself one character, is two.
    const QTextDocument* d = document();
    return d->characterCount() - 1 + d->blockCount() - 1;
}

int TMemo::length() const {
    return exact_ ? int(exact_->size()) : documentLength();
}

std::string TMemo::shownText() const {
    // Raw text keeps a no-break space as it is (plain text would make it a space).
    const QString text = document()->toRawText();
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        if (c.unicode() == kParagraph)
            out += '\n';
        else
            out += char(mirovant::unicodeToCp1250(c.unicode()).value_or('?'));
    }
    return out;
}

std::string TMemo::bytes() const {
    if (exact_) return *exact_;
    return mirovant::toCrLf(shownText());
}

void TMemo::putBytes(std::string_view b) {
    silent_ = true;
    programSets_ = true;
    setPlainText(QString::fromStdString(mirovant::cp1250ToUtf8(b)));
    programSets_ = false;
    silent_ = false;
    if (mirovant::holdsLoneBreak(b))
        exact_ = std::string(b);
    else
        exact_.reset();
}

void TMemo::setBytes(std::string_view b) {
    b = b.substr(0, b.find('\0'));
    if (b == bytes()) return;
    putBytes(b);
    emit changed();
}

void TMemo::loadBytes(std::string_view b) {
    b = b.substr(0, b.find('\0'));
    if (b != bytes()) putBytes(b);
    emit changed();
}

void TMemo::clearSilently() {
    silent_ = true;
    programSets_ = true;
    clear();
    programSets_ = false;
    silent_ = false;
    exact_.reset();
}

void TMemo::setMaxLength(int maxLength) {
    maxLength_ = maxLength;
}

int TMemo::selectedLength() const {
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return 0;
    if (exact_)
        return int(mirovant::bytesOfShown(*exact_, std::size_t(c.selectionEnd())) -
                   mirovant::bytesOfShown(*exact_, std::size_t(c.selectionStart())));
    const QTextDocument* d = document();
    const int breaks = d->findBlock(c.selectionEnd()).blockNumber() -
                       d->findBlock(c.selectionStart()).blockNumber();
    return c.selectionEnd() - c.selectionStart() + breaks;
}

// Bytes an insertion at the cursor may add; the selection it replaces is given back first.
int TMemo::roomLeft() const {
    if (maxLength_ <= 0) return INT_MAX;
    return maxLength_ - (length() - selectedLength());
}

bool TMemo::refuseUnencodable(const QString& text, bool pasted) {
    const auto bad = firstUnencodable(text);
    if (!bad) return false;
    using namespace mirovant::texts;
    const QString what = QString::fromStdString(mirovant::describeCharacter(*bad));
    showWarning(window(),
                bridge::toQString(pasted ? kUnencodablePasted : kUnencodableTyped).arg(what));
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* e) {
    if (isReadOnly()) return QPlainTextEdit::keyPressEvent(e);
    const auto key = e->key();
    const auto mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Enter is CR LF, also with Shift (the text control would put in a line separator,
        // which the code page has not).
        e->accept();
        if (roomLeft() < 2) return QApplication::beep();
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    if (insertsText(e)) {
        if (refuseUnencodable(e->text(), false)) return e->accept();
        if (roomLeft() < int(e->text().size())) {
            e->accept();
            return QApplication::beep();
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
    const QString commit = normalisedPaste(e->commitString());
    if (commit.isEmpty() || isReadOnly()) return QPlainTextEdit::inputMethodEvent(e);
    const bool bad = refuseUnencodable(commit, false);
    if (bad || roomLeft() < byteLength(commit)) {
        if (!bad) QApplication::beep();
        QInputMethodEvent without(e->preeditString(), e->attributes());
        return QPlainTextEdit::inputMethodEvent(&without);
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    QString text = normalisedPaste(source->text());
    if (refuseUnencodable(text, true)) return;
    // As much as fits, never half a line break.
    int room = roomLeft();
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        room -= text[n] == QChar('\n') ? 2 : 1;
        if (room < 0) break;
    }
    if (n < text.size()) {
        text.truncate(n);
        QApplication::beep();
    }
    if (text.isEmpty()) return;
    QMimeData fitting;
    fitting.setText(text);
    QPlainTextEdit::insertFromMimeData(&fitting);
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
    // The menu's entry for Unicode control characters would put in characters the code page
    // has not; it is left out.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu()->inherits("QUnicodeControlCharacterMenu")) a->setVisible(false);
    menu->exec(e->globalPos());
}
