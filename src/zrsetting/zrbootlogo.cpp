/*
 * Sends a boot logo to the connected device: looks up the model's format, checks the chosen
 * picture against it, encodes it and hands it to the USB manager. A still picture is done within
 * one call. A GIF for a model that takes animation is converted on a worker thread, and the job
 * resumes in this object's own thread once the worker has finished. Both ways end in queue(). The
 * upload flag is raised before the picture is examined, so a path that gives up later has to lower
 * it again. A set m_worker doubles as the busy mark.
 */
#include "zrbootlogo.h"

#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/giftool.h"
#include "usbmanager/usbmanager.h"
#include "utilities/picturegate.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QPixmap>
#include <QThread>

namespace {

// Held while a logo job is built and handed over.
QMutex &logoLock()
{
    // One lock for the whole process, so several ZRBootLogo objects also take turns.
    static QMutex lock;
    return lock;
}

// Equal to the logo size of VXK620, the one model below that accepts animation; a GIF may be
// smaller, a still picture may not.
const QSize AnimationLimit(480, 854);

// The user's picture through the gate; null, with the reason logged, when
// it is refused or does not decode.
QPixmap logoPicture(const QString &path)
{
    QString refused;
    const QImage picture = PictureGate::readFile(path, PictureGate::MaxPixels, &refused);
    if (picture.isNull())
        qWarning().noquote()
            << QStringLiteral("The boot logo %1 is not read: %2").arg(path, refused);
    return QPixmap::fromImage(picture);
}

} // namespace

// The size is that of the user's picture before any turn or mirroring, since uploadFile compares
// it with the undecorated pixmap. Names are compared exactly, case included, and no name stands in
// two groups, so the order of the tests does not matter.
std::optional<BootLogoFormat> BootLogoFormat::forModel(const QString &model)
{
    using E = BootLogoFormat::Encoding;
    // The last four arguments are all bools: horizontal mirror, vertical mirror, animation, upload
    // flag. Two of them swapped would still compile.
    const auto make = [](QSize size, E encoding, double angle, bool mirrorH, bool mirrorV,
                         bool animated, bool flag) {
        BootLogoFormat format;
        format.size = size;
        format.encoding = encoding;
        format.angle = angle;
        format.mirrorHorizontally = mirrorH;
        format.mirrorVertically = mirrorV;
        format.acceptsAnimation = animated;
        format.setsUploadFlag = flag;
        return format;
    };
    const QStringList jpeg{QStringLiteral("Corvalinth[K15]"), QStringLiteral("DV-B7701"),
                           QStringLiteral("Corvalinth[K17]")};
    const QStringList mirrored{QStringLiteral("Corvalinth[K15V2]"), QStringLiteral("QuillRevaOne"),
                               QStringLiteral("Q3")};
    const QStringList turned270{QStringLiteral("Corvalinth[K15S]"), QStringLiteral("DV-B7703A"),
                                QStringLiteral("VXK310"),           QStringLiteral("VXK310E"),
                                QStringLiteral("VXK310R"),          QStringLiteral("TR270")};
    const QStringList turned90{QStringLiteral("Corvalinth[K15M]"), QStringLiteral("BENO")};

    if (jpeg.contains(model))
        return make({800, 480}, E::Jpeg, 0, false, false, false, false);
    if (mirrored.contains(model))
        return make({800, 480}, E::RawBgr888, 0, true, true, false, true);
    if (model == QLatin1String("ZM42"))
        return make({272, 480}, E::RawBgr888, -270, false, false, false, true);
    if (model == QLatin1String("Corvalinth[K19]"))
        return make({480, 800}, E::RawBgr888, 0, false, false, false, true);
    // The animation worker has its own fixed 180 degree turn and BGR888 format that match this
    // row, and changedLogo() names this model for its file filter; a change here has to be carried
    // over to both.
    if (model == QLatin1String("VXK620"))
        return make({480, 854}, E::RawBgr888, 180, false, false, true, true);
    if (turned270.contains(model))
        return make({854, 480}, E::RawBgr888, 270, false, false, false, true);
    if (turned90.contains(model))
        return make({854, 480}, E::RawBgr888, 90, false, false, false, true);
    return std::nullopt;
}

ZRBootLogo::ZRBootLogo(UsbManager *usbManager, QObject *parent)
    : QObject(parent), m_usbManager(usbManager)
{
    // Any kind other than "error" gets the information box.
    m_notifier = [](const QString &kind, const QString &text) {
        const QString title =
            LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("提示"));
        if (kind == QLatin1String("error"))
            CustomMessageBox::error(nullptr, title, text);
        else
            CustomMessageBox::information(nullptr, title, text);
    };
}

ZRBootLogo::~ZRBootLogo()
{
    // A worker still running here must outlive this object. Disconnecting drops the finished
    // handler, which would use the destroyed object but is also what deletes the thread, so the
    // thread is told to delete itself instead.
    if (m_worker) {
        // The worker holds no reference to this object; let it finish alone.
        m_worker->disconnect(this);
        QObject::connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
        m_worker->setParent(nullptr);
    }
}

QString ZRBootLogo::buttonText(const QString &model)
{
    const std::optional<BootLogoFormat> format = BootLogoFormat::forModel(model);
    if (!format)
        return {};
    // The two arg() calls apply to the resolution text alone, not to the joined caption: for BENO
    // its %1*%2 becomes 854*480.
    return LanguageUtilities::getTranslation(QStringLiteral("ReplaceBootLogo"),
                                             QStringLiteral("更换开机logo")) +
           LanguageUtilities::getTranslation(QStringLiteral("Resolution"),
                                             QStringLiteral("（分辨率%1*%2）"))
               .arg(format->size.width())
               .arg(format->size.height());
}

void ZRBootLogo::setNotifier(Notifier notifier)
{
    m_notifier = std::move(notifier);
}

// Each arg() call fills the lowest-numbered marker left, so "%1*%2" with 800 and 480 turns into
// "800*%2" and then "800*480". An empty argument leaves the text as it is.
void ZRBootLogo::notify(const QString &kind, QString text, const QString &arg1, const QString &arg2)
{
    if (!arg1.isEmpty())
        text = text.arg(arg1);
    if (!arg2.isEmpty())
        text = text.arg(arg2);
    // An empty function passed to setNotifier() silences the messages; the outcomes stay the same.
    if (m_notifier)
        m_notifier(kind, text);
}

void ZRBootLogo::changedLogo()
{
    const QString model = Utilities::getCurrentDevice();
    const QString extensions = model == QLatin1String("VXK620")
                                   ? QStringLiteral(" *.jpg *.jpeg *.png *.gif ")
                                   : QStringLiteral(" *.jpg *.jpeg *.png ");
    const QString filter =
        LanguageUtilities::getTranslation(QStringLiteral("Image"), QStringLiteral("图像")) +
        QStringLiteral(" (") + extensions + QLatin1Char(')');
    auto *window = qobject_cast<QWidget *>(parent());
    const QString path = QFileDialog::getOpenFileName(
        window,
        LanguageUtilities::getTranslation(QStringLiteral("SelectFile"), QStringLiteral("选择文件")),
        Utilities::getOpenFilePath(), filter);
    // A cancelled dialog gives an empty path; the remembered folder is then kept.
    if (path.isEmpty())
        return;
    Utilities::saveOpenFilePath(QFileInfo(path).absolutePath());
    uploadFile(path);
}

ZRBootLogo::Outcome ZRBootLogo::uploadFile(const QString &path)
{
    const QString model = Utilities::getCurrentDevice();
    if (!m_usbManager || !m_usbManager->isHidDeviceOpen()) {
        notify(QStringLiteral("error"),
               LanguageUtilities::getTranslation(QStringLiteral("MakeSureDeviceConnedted"),
                                                 QStringLiteral("请确保设备已连接！")));
        return Outcome::NoPad;
    }
    // Tested before the flag is touched, so a refused second call leaves the state of the running
    // job alone.
    if (m_worker)
        return Outcome::Busy;
    const std::optional<BootLogoFormat> format = BootLogoFormat::forModel(model);
    if (format && format->setsUploadFlag)
        m_usbManager->updateUploadLogoState(true, true);

    if (format && format->acceptsAnimation && QFileInfo(path).suffix() == QLatin1String("gif"))
        return prepareAnimation(path);

    const QPixmap pixmap = logoPicture(path);
    // A refused or undecodable file arrives as a null pixmap of size 0 x 0, which matches no
    // format, so it ends here as well. Past this block the format is known to be present.
    if (!format || pixmap.size() != format->size) {
        const QSize size = format ? format->size : QSize();
        notify(QStringLiteral("information"),
               LanguageUtilities::getTranslation(QStringLiteral("MakeSureImageResolutionIs"),
                                                 QStringLiteral("请确保图像分辨率为%1*%2！")),
               QString::number(size.width()), QString::number(size.height()));
        if (format)
            m_usbManager->updateUploadLogoState(false, false);
        return format ? Outcome::WrongSize : Outcome::NoLogo;
    }

    emit sigShowUploadProgressDialog();
    // The JPEG way encodes the pixmap already decoded, while the raw way passes the path on and
    // has the file converted from there. The two also differ in the key field, 0 against 1.
    if (format->encoding == BootLogoFormat::Encoding::Jpeg) {
        queue(BootLogo, 0,
              DataFormatConversion::QPixmapToQByteArrayUseQBuffer(pixmap, "JPG", 100, false, 0));
    } else {
        queue(BootLogo, 1,
              DataFormatConversion::imageToBin(path, QImage::Format_BGR888, format->angle != 0,
                                               format->angle, format->mirrorHorizontally,
                                               format->mirrorVertically));
    }
    return Outcome::Queued;
}

ZRBootLogo::Outcome ZRBootLogo::prepareAnimation(const QString &path)
{
    const QPixmap pixmap = logoPicture(path);
    if (pixmap.width() > AnimationLimit.width() || pixmap.height() > AnimationLimit.height()) {
        notify(QStringLiteral("information"),
               LanguageUtilities::getTranslation(
                   QStringLiteral("MakeSureImageResolutionLessThanOrEqualTo"),
                   QStringLiteral("请确保动图分辨率小于等于%1*%2！")),
               QString::number(AnimationLimit.width()), QString::number(AnimationLimit.height()));
        m_usbManager->updateUploadLogoState(false, false);
        return Outcome::WrongSize;
    }

    // Decoding and converting 50 full frames takes long: off the GUI thread.
    auto result = std::make_shared<QByteArray>();
    auto frameCount = std::make_shared<int>(0);
    // Captures copies and shared pointers but not this, so the thread can run on after the object
    // is destroyed. The results need no lock: they are written before the thread ends and read
    // only in the finished handler.
    m_worker = QThread::create([path, result, frameCount] {
        GifInfo info = GIFTool::decodeGifInRealTime(path);
        *frameCount = int(info.frames.size());
        // A GIF of 120 frames gives a count of 50: only the first 50 are resized and converted,
        // while frameCount keeps 120 for the notice afterwards.
        int count = qMin(*frameCount, MaxAnimationFrames);
        // Larger pictures were turned away above, so a GIF that skips this step is exactly 480 x
        // 854. One of 480 x 400 is resized because of its height alone.
        if (info.width < AnimationLimit.width() || info.height < AnimationLimit.height()) {
            for (int i = 0; i < count; ++i) {
                info.frames[i] = Utilities::resizeImage(info.frames[i], AnimationLimit.width(),
                                                        AnimationLimit.height(), Qt::black);
            }
        }
        *result = DataFormatConversion::gifToBin(info.frames, count, QImage::Format_BGR888, false,
                                                 true, 180, false, false);
    });
    // With this as the context object the handler runs in this object's thread, where m_worker and
    // the message boxes are used.
    connect(m_worker, &QThread::finished, this, [this, result, frameCount] {
        m_worker->deleteLater();
        // Cleared before anything else can return, so every way out of the handler ends the Busy
        // state.
        m_worker = nullptr;
        if (*frameCount > MaxAnimationFrames) {
            notify(QStringLiteral("information"),
                   LanguageUtilities::getTranslation(
                       QStringLiteral("GifFrameNumberToolTips"),
                       QStringLiteral("动图帧数大于%1帧，可能无法达到预期的显示效果")),
                   QString::number(MaxAnimationFrames));
        }
        // The manager is held by a QPointer and may have been destroyed while the worker ran.
        if (!m_usbManager)
            return;
        // A file that yields no frames passed the size check as a 0 x 0 pixmap and is caught here.
        if (*frameCount == 0) {
            notify(QStringLiteral("information"),
                   LanguageUtilities::getTranslation(
                       QStringLiteral("MakeSureImageResolutionLessThanOrEqualTo"),
                       QStringLiteral("请确保动图分辨率小于等于%1*%2！")),
                   QString::number(AnimationLimit.width()),
                   QString::number(AnimationLimit.height()));
            m_usbManager->updateUploadLogoState(false, false);
            return;
        }
        if (!m_usbManager->isHidDeviceOpen()) {
            // The pad went while the animation was prepared.
            m_usbManager->updateUploadLogoState(false, false);
            return;
        }
        emit sigShowUploadProgressDialog();
        queue(Animation, 1, *result);
    });
    m_worker->start();
    return Outcome::Preparing;
}

// Callers make sure that m_usbManager is not null. The logo and the finish command go over in one
// list, the logo first.
void ZRBootLogo::queue(DataType dataType, int keyField, const QByteArray &data)
{
    QMutexLocker locker(&logoLock());
    ImageStruct logo;
    logo.type = dataType;
    logo.page = 0;
    logo.position = 0;
    logo.key = keyField;
    logo.data = data;
    m_usbManager->addBackgroundImageData(
        QList<ImageStruct>{logo, m_usbManager->getFinishCommand()});
    // Released before the signal: the mutex is not recursive, so a directly connected slot that
    // queued another logo would otherwise deadlock.
    locker.unlock();
    emit sigQueued();
}
