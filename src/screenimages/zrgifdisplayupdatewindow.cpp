/*
 * Turns a GIF file into the pixel data sent to a pad's animated display and keeps a copy of the
 * file in the profile. An upload is a chain of checks, and each failure tells the user and
 * returns: the path, the pad, the picture size, the decoding, the storing, and whether the pad
 * accepts data now. Storing comes before that last check, so with a busy pad the profile already
 * holds the new animation and the signal is out, although nothing was queued. The inherited window
 * follows the progress through its upload watch.
 */
#include "zrgifdisplayupdatewindow.h"

#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/gifdecoder.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrscreenpictures.h"
#include "zruploadnotice.h"
#include "zruploadwatch.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMutex>
#include <QThread>

#include <thread>
#include <vector>

namespace {
// One mutex for all windows of this class, created on first use; it keeps the announcing and the
// queuing of an upload together.
QMutex &animationUploadLock()
{
    static QMutex lock;
    return lock;
}

// Used both to build the path of the stored file and as the name saved in the profile data, so the
// two cannot differ.
const QString kAnimationImage = QStringLiteral("CustomImages/state0.gif");
} // namespace

ZRGifDisplayUpdateWindow::ZRGifDisplayUpdateWindow(QWidget *parent)
    : ZRPictureUploadWindow(QSize(480, 160), 80, 30)
{
    Q_UNUSED(parent) // a top-level window whatever parent is given
    Texts texts;
    texts.title =
        LanguageUtilities::getTranslation(QStringLiteral("EditGif"), QStringLiteral("Edit Gif"));
    texts.placeholder = LanguageUtilities::getTranslation(
        QStringLiteral("GifPathPlaceholderText"),
        QStringLiteral("Please Enter The Path Of The GIF That Needs To Be Updated"));
    texts.selectTip = LanguageUtilities::getTranslation(QStringLiteral("SelectGif"),
                                                        QStringLiteral("Select Gif"));
    texts.uploadText = LanguageUtilities::getTranslation(QStringLiteral("UpdateGif"),
                                                         QStringLiteral("Update Gif"));
    buildRows(texts);
    // Must follow buildRows, which creates the middle row that this call fills.
    addDefaultLocationRow(LanguageUtilities::getTranslation(QStringLiteral("GifLocation_"),
                                                            QStringLiteral("Gif Location：")));
}

QString ZRGifDisplayUpdateWindow::storedAnimationPath()
{
    // The folder 1 matches the page that startUpload saves in the profile data and passes to
    // sigUpdateGifDisplay.
    return QDir::toNativeSeparators(ZRProfileManager::instance()->getGifDisplayProfilePath() +
                                    QStringLiteral("/1/") + kAnimationImage);
}

ZRGifDisplayUpdateWindow::PreparedAnimation ZRGifDisplayUpdateWindow::prepareAnimation(
    const QString &path)
{
    GifLimits limits;
    limits.maxFrames = MaxFrames;
    GifDecoder::Result decoded = GifDecoder::decodeFile(path, limits);
    PreparedAnimation animation;
    animation.frames = int(decoded.info.frames.size());
    if (animation.frames == 0) {
        qWarning().noquote() << "No frames in" << path << decoded.problem;
        return animation;
    }
    // Both conditions are needed: a file that breaks off after 12 frames is incomplete but not
    // cut, and its 12 frames are still used.
    animation.cut = !decoded.complete && animation.frames == MaxFrames;
    // The frames are converted on a few threads at once, each into its own
    // place, then joined in order.
    const QList<QImage> &frames = decoded.info.frames;
    // Sized before the threads start, so each writes to an element of its own. Do not resize or
    // copy the list while they run: a copy would make operator[] detach.
    QList<QByteArray> parts(animation.frames);
    const int workers = qBound(1, QThread::idealThreadCount(), 4);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&frames, &parts, w, workers] {
            // Each worker takes every workers-th frame: with 4 workers and 10 frames, worker 1
            // converts frames 1, 5 and 9. A worker numbered past the last frame does nothing.
            for (int i = w; i < parts.size(); i += workers)
                parts[i] = DataFormatConversion::imageToBin(frames.at(i), QImage::Format_RGB16,
                                                            true, 90.0, false, false);
        });
    }
    // The threads hold references to local variables, so all must have ended before the parts are
    // read or the function returns.
    for (std::thread &thread : threads)
        thread.join();
    qsizetype total = 0;
    for (const QByteArray &part : std::as_const(parts))
        total += part.size();
    // The sizes are summed first so that the buffer is allocated once instead of growing with each
    // frame.
    animation.data.reserve(total);
    for (const QByteArray &part : std::as_const(parts))
        animation.data += part;
    return animation;
}

void ZRGifDisplayUpdateWindow::selectGif()
{
    askForFile(LanguageUtilities::getTranslation(QStringLiteral("SelectGif"),
                                                 QStringLiteral("Select Gif")),
               QStringLiteral("%1 ( *.gif )")
                   .arg(LanguageUtilities::getTranslation(QStringLiteral("Image"),
                                                          QStringLiteral("Image"))));
}

void ZRGifDisplayUpdateWindow::startUpload()
{
    const QString source = sourcePath();
    if (!hasSourcePath(
            source,
            LanguageUtilities::getTranslation(
                QStringLiteral("EnterGifPathToolTips"),
                QStringLiteral("Please Enter The Path Of The GIF That Needs To Be Updated"))))
        return;
    const QString tips =
        LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("Tips"));
    QString model;
    if (!ZRScreenPictures::padTakesPictures(&model)) {
        tellPadMissing();
        return;
    }
    const QSize required = ZRScreenPictures::pictureSize(model);
    QImageReader reader(source);
    // The size must match exactly, for example 320 by 240, as this window does no cropping or
    // scaling of its own.
    if (!ZRScreenPictures::isWhole(reader) || reader.size() != required) {
        tellWrongSize(required);
        return;
    }
    const PreparedAnimation animation = prepareAnimation(source);
    if (animation.frames == 0) {
        ZRUploadNotice::show(ZRUploadNotice::Kind::Error, tips,
                             LanguageUtilities::getTranslation(
                                 QStringLiteral("NotPlayableGif"),
                                 QStringLiteral("The file is not a GIF animation that can be "
                                                "played; nothing was stored or sent.")));
        return;
    }
    if (animation.cut) {
        ZRUploadNotice::show(ZRUploadNotice::Kind::Information, tips,
                             LanguageUtilities::getTranslation(
                                 QStringLiteral("GifFrameNumberToolTips"),
                                 QStringLiteral("If the number of frames of the GIF is greater "
                                                "than %1, the expected display effect may not "
                                                "be achieved"))
                                 .arg(MaxFrames));
    }

    const QString stored = storedAnimationPath();
    // The copy replaces an earlier animation only once it is complete.
    if (!QDir().mkpath(QFileInfo(stored).absolutePath()) ||
        !Utilities::copyFileToPath(source, stored, true) ||
        !ZRProfileManager::instance()->saveGifDisplayProfileData(QStringLiteral("1"),
                                                                 kAnimationImage)) {
        tellNotStored();
        return;
    }
    emit sigUpdateGifDisplay(1, stored);

    if (!ZRScreenPictures::padAcceptsUpload()) {
        tellPadBusy();
        return;
    }
    ImageStruct item;
    item.type = DataType::Animation;
    item.key = 1;
    item.data = animation.data;
    // Held to the end of the function, so it covers both expectUpload and addSendData.
    QMutexLocker locker(&animationUploadLock());
    UsbManager *usb = UsbManager::instance();
    // Called before the items are queued, so the watch is already waiting when the upload can
    // start.
    m_watch->expectUpload();
    // The pixels and the finish command go in as one list, with the command last.
    usb->addSendData(QList<ImageStruct>{item, usb->getFinishCommand()});
}
