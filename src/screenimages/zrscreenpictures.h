#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// The pads with a screensaver and an animated display, and the picture size
// each takes (before the picture is turned for the pad).
namespace ZRScreenPictures {
// An empty size for a model without these screens.
QSize pictureSize(const QString &model);
// Whether a pad is open and its model has these screens.
bool padTakesPictures(QString *model);
// Whether the open pad takes an upload now (not asleep, no other upload
// window holding the queue); the reason is logged when not.
bool padAcceptsUpload();
// The picture file cut to exactly this size in the cropper, its square fixed
// to the size (a smaller picture is first enlarged to cover it; the whole
// picture, when the user takes it, is cut to the size around its middle). A
// null image when the user cancelled, or when the file could not be read
// (unreadable then set, the reason logged).
QImage cropToSize(const QString &path, const QSize &size, bool *unreadable);
// Writes the image as PNG (quality 100) through a temporary file; false, with
// the reason logged, when it could not be written. The folder is created.
bool savePng(const QImage &image, const QString &path);
// Whether the reader's picture passes PictureGate (a picture larger than the
// gate allows only from a reader that decodes it reduced, for the cropper);
// the reason is logged when not (the picture is then not decoded). Call it
// before anything else of the reader.
bool isWhole(QImageReader &reader);
} // namespace ZRScreenPictures
