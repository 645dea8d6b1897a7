#include "FileDialogs.h"

#include "BmpProbe.h"
#include "Bridge.h"
#include "PictureSource.h"
#include "Texts.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Titles and filters of the main window's dialogs, in Qt's filter form. Open takes PNG too,
// bitmaps first and chosen at the start.
const QString kPictureFilter = QStringLiteral("Bitmapa 24-bit (*.bmp)");
const QStringList kOpenPictureFilters = {kPictureFilter, QStringLiteral("Obraz PNG (*.png)"),
                                         QStringLiteral("Wszystkie obrazy (*.bmp *.png)")};
const QString kOpenPictureTitle = QStringLiteral("Otwórz bitmapę");
const QString kSavePictureTitle = bridge::toQString(mirovant::texts::kSavePictureTitle);
const QString kOpenTextTitle = QStringLiteral("Otwórz plik tekstowy");
const QStringList kTextFilters = {QStringLiteral("Plik tekstowy (*.txt)"),
                                  QStringLiteral("Dokument tekstowy (*.doc)")};

// Beside the picture dialog's list: the selected picture, shrunk to fit, and its size.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("PicturePreview"));
        auto* layout = new QVBoxLayout(this);
        picture_ = new QLabel(this);
        picture_->setFixedSize(kBox);
        picture_->setAlignment(Qt::AlignCenter);
        picture_->setFrameShape(QFrame::StyledPanel);
        size_ = new QLabel(this);
        size_->setObjectName(QStringLiteral("PictureSize"));
        size_->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture_);
        layout->addWidget(size_);
        layout->addStretch();
    }

    void showFile(const QString& name) {
        picture_->clear();
        size_->clear();
        const QFileInfo info(name);
        if (!info.isFile()) return;
        try {
            mirovant::OpenedPicture file(bridge::fileName(name));
            size_->setText(sizeText({file.width(), file.height()}));
            // Big files, and small ones whose pixels would take hundreds of megabytes (RLE),
            // show their size only: decoding them on every click would stall the dialog.
            if (file.empty() || info.size() > kMaxPreviewBytes ||
                mirovant::tooLargeToPreview(bridge::fileName(name)))
                return;
            const mirovant::Bitmap bitmap = file.whole(false).pixels;
            picture_->setPixmap(QPixmap::fromImage(bridge::previewOf(bitmap, kBox)));
        } catch (...) {
            // Not a picture we can read: the preview stays empty; Open itself reports why.
        }
    }

private:
    static QString sizeText(QSize size) {
        return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
    }

    static constexpr QSize kBox{160, 120};
    static constexpr qint64 kMaxPreviewBytes = 64 * 1024 * 1024;
    QLabel* picture_;
    QLabel* size_;
};

void prepare(QFileDialog& dialog, const char* name, QFileDialog::AcceptMode mode) {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
}

std::optional<QString> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtFileDialogs::openPicture(QWidget* parent) {
    QFileDialog dialog(parent, kOpenPictureTitle);
    prepare(dialog, "OpenPictureDialog1", QFileDialog::AcceptOpen);
    dialog.setNameFilters(kOpenPictureFilters);
    auto* preview = new PicturePreview(&dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::showFile);
    // Typing a name selects the file in the list without making it current: follow the
    // selection of the list and detail views too.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        if (!view->selectionModel()) continue;
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, preview,
                         [&dialog, preview] {
                             const QStringList chosen = dialog.selectedFiles();
                             preview->showFile(chosen.isEmpty() ? QString() : chosen.constFirst());
                         });
    }
    return run(dialog);
}

std::optional<QString> QtFileDialogs::openText(QWidget* parent) {
    QFileDialog dialog(parent, kOpenTextTitle, textFolder_);
    prepare(dialog, "OpenDialog1", QFileDialog::AcceptOpen);
    dialog.setNameFilters(kTextFilters);
    std::optional<QString> name = run(dialog);
    if (name) textFolder_ = dialog.directory().absolutePath();
    return name;
}

std::optional<QString> QtFileDialogs::savePicture(QWidget* parent) {
    QFileDialog dialog(parent, kSavePictureTitle, QString(), kPictureFilter);
    prepare(dialog, "SaveDialog1", QFileDialog::AcceptSave);
    return run(dialog);
}
