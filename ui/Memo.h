#pragma once
// The multi-line text field of the main window. It holds the text as the hidden bytes are:
// Windows-1250, line breaks as CR LF, every length a count of those bytes.

#include <QPlainTextEdit>

#include <string>
#include <string_view>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The text as Windows-1250 bytes with line breaks as CR LF: the bytes Encode hides.
    std::string bytes() const;
    // The length of bytes().
    int length() const;

    // Puts the program's own text in: Windows-1250 bytes, a zero byte ends it. Not held to
    // the length limit. Emits changed() only when the text differs from the field's.
    void setBytes(std::string_view bytes);

    // Empties the field without emitting changed().
    void clearSilently();

    // The greatest length typing or pasting may reach; 0 or below: no limit.
    void setMaxLength(int maxLength);
    int maxLength() const { return maxLength_; }

signals:
    // The text changed by typing, pasting, or setBytes() with a different text.
    void changed();

private:
    int maxLength_ = 0;
    bool silent_ = false;
};
