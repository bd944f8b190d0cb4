#pragma once

#include "imagecropperlabel.h"

#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;

// The modal crop dialog: the cropper, its zoom buttons, a line with the size
// of the crop, and three ways out (the crop, the whole picture, nothing). It
// deletes itself when closed; the result goes into the caller's pixmap.
class ImageCropperDialogPrivate : public QDialog
{
    Q_OBJECT

public:
    ImageCropperDialogPrivate(const QPixmap &source, QPixmap &result, int cropperWidth,
                              int cropperHeight, CropperShape shape, QSize fixedSize,
                              QWidget *parent = nullptr);

    ImageCropperLabel *cropperLabel() const { return cropper; }
    QLabel *informationLabel() const { return information; }

private:
    void updateInformation();
    // Sizes the cropper and the dialog to show the whole picture, scaled down
    // where it would not fit the screen's available area.
    void fitToScreen(QScrollArea *scrollArea);

    QPixmap sourceImage;
    QPixmap &outputImage;
    ImageCropperLabel *cropper = nullptr;
    QLabel *information = nullptr;
    QPushButton *enlargeButton = nullptr;
    QPushButton *zoomOutButton = nullptr;
    QPushButton *originalButton = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

// The front of the crop dialog: each call runs the dialog modally and returns
// the chosen picture, or a null pixmap when the user cancelled or the picture
// could not be loaded (the user is told).
//
// The picture worked on is never larger than the screen (maximumWorkingSize):
// a larger photograph is decoded straight to that size, so that opening a
// huge file cannot take gigabytes; the cropper keeps the proportions asked for
// within the same bound.
class ImageCropperDialog
{
public:
    static QPixmap cropImageFile(const QString &filePath, int cropperWidth, int cropperHeight,
                                 CropperShape shape, QSize fixedSize = QSize(-1, -1));
    static QPixmap cropPixmap(const QPixmap &source, int cropperWidth, int cropperHeight,
                              CropperShape shape, QSize fixedSize = QSize(-1, -1));

    // The largest picture the cropper works on: the primary screen in device
    // pixels, at least 1920 x 1080 (also without a screen).
    static QSize maximumWorkingSize();
    // Reads a picture file within that size; a null image with the reason
    // logged when it cannot be read.
    static QImage loadWorkingImage(const QString &filePath);

    // Test hook: called with each dialog just before it runs.
    static void setDialogObserverForTesting(void (*observer)(ImageCropperDialogPrivate *));

private:
    static QPixmap runDialog(const QPixmap &source, int cropperWidth, int cropperHeight,
                             CropperShape shape, QSize fixedSize);
    static void showLoadFailure();
};
