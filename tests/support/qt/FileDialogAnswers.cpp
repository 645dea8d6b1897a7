#include "support/qt/FileDialogAnswers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace mirovant::test {

bool waitUntilListed(QFileDialog* dialog, const QString& path) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (!model) return false;
    return QTest::qWaitFor(
        [&] {
            const QModelIndex index = model->index(path);
            return index.isValid() && index.parent() == list->rootIndex() &&
                   list->visualRect(index).isValid();
        },
        kListingLimitMs);
}

bool chooseFile(QFileDialog* dialog, const QString& path) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return false;
    dialog->setDirectory(QFileInfo(path).absolutePath());
    if (!waitUntilListed(dialog, path)) return false;
    // Set the field itself: selectFile() leaves it alone while it has the keyboard focus, which
    // the dialog gets when its window becomes active, at a moment of the platform's choosing.
    edit->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

} // namespace mirovant::test
