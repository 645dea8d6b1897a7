#pragma once
// The multi-line text field of the main window. It holds the text as the hidden bytes are:
// Windows-1250, line breaks as CR LF, every length a count of those bytes. What it shows is
// what will be hidden: a character the code page has not is never taken in.

#include <QPlainTextEdit>

#include <optional>
#include <string>
#include <string_view>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The text as Windows-1250 bytes with line breaks as CR LF: the bytes Encode hides. Bytes
    // put in by setBytes() come back exactly, lone CR and lone LF included; an edit changes
    // only the bytes it touches, and the line breaks it puts in are CR LF.
    std::string bytes() const;
    // The length of bytes(), without building them.
    int length() const;

    // Puts the program's own text in: Windows-1250 bytes, a zero byte ends it. Not held to
    // the length limit. Emits changed() only when the text differs from the field's.
    void setBytes(std::string_view bytes);
    // As setBytes(), but emits changed() once even when the text is the same (a loaded file).
    void loadBytes(std::string_view bytes);

    // Empties the field without emitting changed().
    void clearSilently();

    // The greatest length typing or pasting may reach; 0 or below: no limit.
    void setMaxLength(int maxLength);
    int maxLength() const { return maxLength_; }

signals:
    // The text changed by typing, pasting, or setBytes() with a different text.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void putBytes(std::string_view bytes);
    // The document as Windows-1250 bytes with one LF for each line break.
    std::string shownText() const;
    int documentLength() const;
    int selectedLength() const;
    int roomLeft() const;
    bool refuseUnencodable(const QString& text, bool pasted);

    int maxLength_ = 0;
    bool silent_ = false;
    bool programSets_ = false;
    // The bytes while the document cannot tell them (they hold a lone CR or LF), kept in step
    // with every edit.
    std::optional<std::string> exact_;
};
