/*
 * Runs a modal crop dialog and hands back the chosen picture as a pixmap. A file or pixmap is
 * first brought within the working bound, then runDialog builds the dialog around a result pixmap
 * of its own and blocks until the dialog closes. The dialog writes to that pixmap through a
 * reference: the crop, the whole working picture or a null pixmap. The cropper widget does the
 * geometry and signals changes of the crop, which the dialog shows as a pixel size. Load failures
 * end in a message to the user and a null pixmap.
 */
#include "imagecropperdialog.h"

#include "language/languageutilities.h"
#include "widgets/dialoglook.h"
#include "widgets/custommessagebox.h"
#include "utilities/picturegate.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shared by the whole process and null unless a hook is set, so runDialog tests it before calling.
void (*s_dialogObserver)(ImageCropperDialogPrivate *) = nullptr;

// Room kept on the screen for the dialog's window frame (its title bar three
// times that), and around the picture for its scroll area's border.
constexpr int WindowFrameRoom = 16;
constexpr int ScrollRoom = 16;

// Gives an empty string when the resource cannot be opened, which leaves the widget without a
// style sheet of its own instead of failing the dialog.
QString readStyleSheet(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The cropper's own size, kept within the working bound.
QSize boundedCropperSize(int width, int height)
{
    QSize size(qMax(1, width), qMax(1, height));
    const QSize bound = ImageCropperDialog::maximumWorkingSize();
    // Scaling keeps the proportions asked for: with a bound of 1920 x 1080, a cropper of 3840 x
    // 1080 becomes 1920 x 540.
    if (size.width() > bound.width() || size.height() > bound.height())
        size.scale(bound, Qt::KeepAspectRatio);
    return size;
}

} // namespace

// The pixmap passed as result is kept as a reference and written by the button handlers, so it
// must outlive the dialog. The source is held as a pixmap of the dialog's own.
ImageCropperDialogPrivate::ImageCropperDialogPrivate(const QPixmap &source, QPixmap &result,
                                                     int cropperWidth, int cropperHeight,
                                                     CropperShape shape, QSize fixedSize,
                                                     QWidget *parent)
    : QDialog(parent), sourceImage(source), outputImage(result)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LanguageUtilities::getTranslation("ImageCropping", QStringLiteral("图片裁剪")));
    setModal(true);
    DialogLook::apply(this);

    information = new QLabel(this);
    information->setFixedHeight(24);
    information->setAlignment(Qt::AlignCenter);

    cropper = new ImageCropperLabel(cropperWidth, cropperHeight, this);
    connect(cropper, &ImageCropperLabel::croppedImageChanged, this,
            &ImageCropperDialogPrivate::updateInformation);
    cropper->isShowOpacityEffect = true;
    // The area outside the crop is covered with black at this opacity, so the picture still shows
    // through.
    cropper->opacity = 0.6;
    cropper->outputShape = OutputShape::Rect;
    cropper->setCropper(shape, fixedSize);
    // This call computes the scale and places the crop from the cropper's current size, so it has
    // to be repeated when that size changes, as fitToScreen does.
    cropper->setOriginalImage(sourceImage);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setAlignment(Qt::AlignCenter);
    // The cropper has a fixed size, so the resizable setting does not stretch it. A small picture
    // is centred, and one zoomed beyond the viewport gets scroll bars.
    scrollArea->setWidgetResizable(true);
    scrollArea->setStyleSheet(readStyleSheet(QStringLiteral(":/qss/QScrollArea.qss")));
    scrollArea->setWidget(cropper);

    enlargeButton = new QPushButton(this);
    enlargeButton->setObjectName(QStringLiteral("enlargeButton"));
    enlargeButton->setIcon(QIcon(QStringLiteral(":/images/enlarge.svg")));
    enlargeButton->setToolTip(LanguageUtilities::getTranslation("Enlarge", QStringLiteral("放大")));
    connect(enlargeButton, &QPushButton::clicked, cropper, &ImageCropperLabel::enlargeTheImage);

    zoomOutButton = new QPushButton(this);
    zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    zoomOutButton->setIcon(QIcon(QStringLiteral(":/images/zoomOut.svg")));
    zoomOutButton->setToolTip(LanguageUtilities::getTranslation("ZoomOut", QStringLiteral("缩小")));
    connect(zoomOutButton, &QPushButton::clicked, cropper, &ImageCropperLabel::zoomOutTheImage);

    originalButton = new QPushButton(
        LanguageUtilities::getTranslation("OriginalImage", QStringLiteral("原图")), this);
    originalButton->setObjectName(QStringLiteral("originalButton"));
    originalButton->setToolTip(
        LanguageUtilities::getTranslation("UseOriginalImage", QStringLiteral("使用原图")));
    connect(originalButton, &QPushButton::clicked, this, [this] {
        // This is the working picture, so a source that was reduced to the bound is returned at
        // its reduced size. Zoom steps do not affect it, since they change the cropper's copy.
        outputImage = sourceImage;
        close();
    });

    okButton =
        new QPushButton(LanguageUtilities::getTranslation("Ok", QStringLiteral("确定")), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setToolTip(
        LanguageUtilities::getTranslation("UseCroppedImages", QStringLiteral("使用裁剪后的图片")));
    connect(okButton, &QPushButton::clicked, this, [this] {
        // The rectangle is asked for explicitly: an elliptical cropper changes what is drawn on
        // screen, while the result keeps its corners. The result must be stored before close(),
        // which ends the modal loop.
        outputImage = cropper->getCroppedImage(OutputShape::Rect);
        close();
    });

    cancelButton =
        new QPushButton(LanguageUtilities::getTranslation("Cancel", QStringLiteral("取消")), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setToolTip(
        LanguageUtilities::getTranslation("DeselectImage", QStringLiteral("取消选择图片")));
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        // Closing from the title bar gives the same outcome, because the result starts as a null
        // pixmap and no handler fills it.
        outputImage = QPixmap();
        close();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(information);
    layout->addWidget(scrollArea);
    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    for (QPushButton *button :
         {enlargeButton, zoomOutButton, originalButton, okButton, cancelButton})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // Needs the finished layout, since it measures the room taken by the label and the buttons
    // from the size hints.
    fitToScreen(scrollArea);
    // The setup calls on the cropper do not emit croppedImageChanged, so the first size text has
    // to be set by hand.
    updateInformation();
}

void ImageCropperDialogPrivate::fitToScreen(QScrollArea *scrollArea)
{
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    // What the dialog holds besides the picture (with room for the scroll
    // area's border and style), and room for its frame.
    const QSize around =
        layout()->sizeHint() - scrollArea->sizeHint() + QSize(ScrollRoom, ScrollRoom);
    const QSize frame(WindowFrameRoom, WindowFrameRoom * 3);
    const QSize room = shown->availableGeometry().size() - around - frame;
    QSize picture = cropper->size();
    // An invalid room, negative in one direction, leaves the cropper at its size. Otherwise it
    // shrinks in proportion: a 1920 x 1080 cropper with room for 1800 x 900 becomes 1600 x 900.
    if (room.isValid() && (picture.width() > room.width() || picture.height() > room.height())) {
        picture.scale(room, Qt::KeepAspectRatio);
        cropper->setFixedSize(picture.expandedTo(QSize(1, 1)));
        // Computes the scale, the picture's place and the crop again for the new label size;
        // without it they would still describe the larger label.
        cropper->setOriginalImage(sourceImage);
    }
    // Opens showing the whole picture (the crop square in its middle).
    resize(picture + around);
}

void ImageCropperDialogPrivate::updateInformation()
{
    // The numbers are pixels of the picture being cropped, not screen pixels, so they also change
    // when the picture is zoomed.
    const QPixmap cropped = cropper->getCroppedImage();
    information->setText(QStringLiteral("%1*%2").arg(cropped.width()).arg(cropped.height()));
}

QSize ImageCropperDialog::maximumWorkingSize()
{
    QSize bound(1920, 1080);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize screenSize = screen->size() * screen->devicePixelRatio();
        // The larger value is taken for width and height separately. A screen of 1280 x 800 at a
        // pixel ratio of 2 gives 2560 x 1600, and an upright one of 1080 x 1920 at ratio 1 gives
        // 1920 x 1920.
        bound = bound.expandedTo(screenSize);
    }
    return bound;
}

QImage ImageCropperDialog::loadWorkingImage(const QString &filePath)
{
    QImageReader reader(filePath);
    QString refused;
    QSize size;
    if (!PictureGate::admit(reader, PictureGate::MaxPixels, PictureGate::Scaling::Reduced, &refused,
                            &size)) {
        qWarning().noquote()
            << QStringLiteral("The picture %1 could not be read: %2").arg(filePath, refused);
        return {};
    }
    // Applies the orientation stored in the file, so that a photograph taken sideways appears
    // upright.
    reader.setAutoTransform(true);
    const QSize bound = maximumWorkingSize();
    // The scaled size has to be set before read(). With a bound of 1920 x 1080, a picture of 6000
    // x 4000 is read as 1620 x 1080. Smaller pictures are not enlarged.
    if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << QStringLiteral("The picture %1 could not be read: %2")
                                    .arg(filePath, reader.errorString());
    return image;
}

void ImageCropperDialog::showLoadFailure()
{
    // The answer is ignored: whichever button is pressed, the callers go on to return a null
    // pixmap.
    CustomMessageBox::error(
        nullptr, LanguageUtilities::getTranslation("Error", QStringLiteral("错误")),
        LanguageUtilities::getTranslation("FailedToLoadPicture", QStringLiteral("图片加载失败！")),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
}

QPixmap ImageCropperDialog::cropImageFile(const QString &filePath, int cropperWidth,
                                          int cropperHeight, CropperShape shape, QSize fixedSize)
{
    const QImage image = loadWorkingImage(filePath);
    if (image.isNull()) {
        showLoadFailure();
        return {};
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    // The conversion can fail even though the file was read, so it is checked separately and
    // reported in the same way.
    if (pixmap.isNull()) {
        showLoadFailure();
        return {};
    }
    return runDialog(pixmap, cropperWidth, cropperHeight, shape, fixedSize);
}

QPixmap ImageCropperDialog::cropPixmap(const QPixmap &source, int cropperWidth, int cropperHeight,
                                       CropperShape shape, QSize fixedSize)
{
    if (source.isNull()) {
        qWarning() << "No picture to crop";
        showLoadFailure();
        return {};
    }
    // A source within the bound is used unchanged; a larger one is replaced by a smooth reduction
    // before the dialog sees it.
    QPixmap working = source;
    const QSize bound = maximumWorkingSize();
    if (source.width() > bound.width() || source.height() > bound.height()) {
        working = source.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (working.isNull()) {
            qWarning() << "The picture to crop could not be reduced from" << source.size();
            showLoadFailure();
            return {};
        }
    }
    return runDialog(working, cropperWidth, cropperHeight, shape, fixedSize);
}

QPixmap ImageCropperDialog::runDialog(const QPixmap &source, int cropperWidth, int cropperHeight,
                                      CropperShape shape, QSize fixedSize)
{
    // Lives here and not in the dialog, because the dialog is already deleted when exec() returns.
    QPixmap result;
    const QSize cropperSize = boundedCropperSize(cropperWidth, cropperHeight);
    QPointer<ImageCropperDialogPrivate> dialog = new ImageCropperDialogPrivate(
        source, result, cropperSize.width(), cropperSize.height(), shape, fixedSize);
    if (s_dialogObserver)
        s_dialogObserver(dialog);
    dialog->exec();
    return result;
}

void ImageCropperDialog::setDialogObserverForTesting(void (*observer)(ImageCropperDialogPrivate *))
{
    s_dialogObserver = observer;
}
