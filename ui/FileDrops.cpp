/*
 * Routes drags from a file manager to two commands. The constructor puts one filter on the window
 * and one on the text field's viewport. eventFilter asks kindOf what each drag enter, move or drop
 * carries and accepts it only as a copy. On the drop itself it posts openPicture_ or loadText_
 * with the file name to the event loop.
 */
#include "FileDrops.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

FileDrops::FileDrops(QWidget* window, QAbstractScrollArea* textField, Command openPicture,
                     Command loadText)
    : QObject(window), window_(window), textArea_(textField->viewport()),
      openPicture_(std::move(openPicture)), loadText_(std::move(loadText)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    textArea_->installEventFilter(this);
}

FileDrops::Kind FileDrops::kindOf(const QMimeData* data, bool onText, QString* fileName) {
    if (!data || !data->hasUrls()) return Kind::None;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return Kind::None;
    const QString name = urls.front().toLocalFile();
    if (name.isEmpty() || QFileInfo(name).isDir()) return Kind::None;
    const bool picture = name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive) ||
                         name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    // For example, "notes.txt" is None on the window and Text on the field, while "A.PNG" is
    // Picture on either.
    const Kind kind = picture ? Kind::Picture : onText ? Kind::Text : Kind::None;
    if (kind != Kind::None && fileName) *fileName = name;
    return kind;
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    if (watched != window_ && watched != textArea_) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    QString name;
    const Kind kind = kindOf(drop->mimeData(), watched == textArea_, &name);
    if (kind == Kind::None) return false; // text dragged into the field goes on as before
    // A copy, never a move: the file manager must not take the file away.
    if (!(drop->possibleActions() & Qt::CopyAction)) return false;
    // The drag enter and move must be accepted too, or Qt never delivers the drop to this widget.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        const Command& command = kind == Kind::Picture ? openPicture_ : loadText_;
        // The command and name are captured by value, so they outlive this event.
        QTimer::singleShot(0, window_, [command, name] { command(name); });
    }
    return true;
}
