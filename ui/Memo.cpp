#include "Memo.h"

#include "Cp1250.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!silent_) emit changed();
    });
}

std::string TMemo::bytes() const {
    const QByteArray utf8 = toPlainText().toUtf8();
    const auto converted = mirovant::utf8ToCp1250(std::string_view(utf8.constData(), utf8.size()));
    return mirovant::toCrLf(converted.bytes);
}

int TMemo::length() const { return static_cast<int>(bytes().size()); }

void TMemo::setBytes(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes == this->bytes()) return;
    const QString text = QString::fromStdString(mirovant::cp1250ToUtf8(bytes));
    silent_ = true;
    setPlainText(text);
    silent_ = false;
    emit changed();
}

void TMemo::clearSilently() {
    silent_ = true;
    clear();
    silent_ = false;
}

void TMemo::setMaxLength(int maxLength) { maxLength_ = maxLength; }
