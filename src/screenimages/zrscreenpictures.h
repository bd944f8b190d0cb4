#pragma once

#include <QSize>
#include <QString>

class QImage;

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
// Writes the image as PNG (quality 100) through a temporary file; false, with
// the reason logged, when it could not be written. The folder is created.
bool savePng(const QImage &image, const QString &path);
} // namespace ZRScreenPictures
