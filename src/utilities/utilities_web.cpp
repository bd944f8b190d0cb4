/*
 * Helpers that open pages, files and programs through the desktop, send background HTTP requests,
 * describe the host and adjust labels and pictures, keeping no results between calls. Opening a
 * page or file returns at once: the job is queued to the application's thread, and a failure shows
 * up only in the log. An HTTP request likewise reports nothing back, as it runs and ends on a
 * thread of its own. Starting a program is different and can block the caller. Web addresses pass
 * through urlForLog() before they are logged.
 */
#include "utilities.h"

#include "platform/platform.h"
#include "utilities/timings.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

const QString HttpPrefix = QStringLiteral("http://");
const QString HttpsPrefix = QStringLiteral("https://");
const QString FilePrefix = QStringLiteral("file:///");

// The desktop's openers are GUI services: every opening is posted to the GUI
// thread, queued even from it, so that the caller never waits for the desktop.
void runOnGuiThread(std::function<void()> job)
{
    QCoreApplication *app = QCoreApplication::instance();
    // The application object is both the target and the choice of thread, so without one the job
    // is dropped, not run in place.
    if (!app) {
        qWarning() << "no application object; nothing can be opened";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

bool openWithDesktop(const QUrl &url)
{
    return Platform::instance()->openUrl(url);
}

QNetworkReply *startRequest(QNetworkAccessManager &manager, const QNetworkRequest &request,
                            int method)
{
    // Numbers other than 1, 3 and 4, including 0 and 2, become a GET. POST and PUT go out with an
    // empty body.
    switch (method) {
    case 1:
        return manager.post(request, QByteArray());
    case 3:
        return manager.put(request, QByteArray());
    case 4:
        return manager.deleteResource(request);
    default:
        return manager.get(request);
    }
}

// The body of one background request; runs on a thread of its own.
void performRequest(const QString &address, int method)
{
    const QUrl url(address);
    // The manager is made here because it and its replies must be used on the thread they belong
    // to.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = startRequest(manager, request, method);

    const int timeoutMs = Timings::ms(Timings::WebRequest);
    bool timedOut = false;
    // This thread has no event loop of its own, and without one neither the reply's signals nor
    // the timer would be delivered.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which makes the reply finish with an error and so ends the loop; the
        // flag lets the code below tell a timeout from a network error.
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished may have no signal left to end the loop, so waiting is
    // skipped.
    if (!reply->isFinished()) {
        timer.start(timeoutMs);
        loop.exec();
    }

    if (timedOut) {
        qWarning().noquote() << QStringLiteral(
                                    "request abandoned after %1 ms without an answer: %2")
                                    .arg(timeoutMs)
                                    .arg(Utilities::urlForLog(address));
    } else if (reply->error() != QNetworkReply::NoError) {
        // The status is 0 when no HTTP answer arrived, for example when the host was not found;
        // the second number logged is Qt's own error code.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt names the full address in its error texts; keep credentials out of the log.
        QString errorText = reply->errorString();
        // Both spellings are replaced because they can differ: a "ü" in the path stays readable in
        // the first and is "%C3%BC" in the second.
        errorText.replace(url.toString(), Utilities::urlForLog(address));
        errorText.replace(url.toString(QUrl::FullyEncoded), Utilities::urlForLog(address));
        qCritical("request protobufHttp found error ... code: %d %d\n%s", status,
                  int(reply->error()), qPrintable(errorText));
    }
    reply->readAll();
    delete reply;
}

} // namespace

void Utilities::openWebUrl(QString url)
{
    url = url.trimmed();
    runOnGuiThread([url] {
        if (url.startsWith(HttpPrefix) || url.startsWith(HttpsPrefix)) {
            if (!openWithDesktop(QUrl(url)))
                qCritical().noquote() << QStringLiteral("无法打开网页Url：") + urlForLog(url);
            return;
        }
        if (openWithDesktop(QUrl(HttpPrefix + url)))
            return;
        const QString secure = HttpsPrefix + url;
        if (!openWithDesktop(QUrl(secure)))
            qCritical().noquote() << QStringLiteral("无法打开网页Url：") + urlForLog(secure);
    });
}

void Utilities::openFile(const QString &path)
{
    if (QFileInfo::exists(path))
        openFileUrl(path);
}

void Utilities::openFileUrl(const QString &path)
{
    // A path becomes its own file address ("/home/a" -> "file:///home/a", never
    // "file:////home/a", which names no folder); a file address stays as it is.
    const QString text = QDir::toNativeSeparators(path.trimmed());
    const QUrl address = text.startsWith(FilePrefix) ? QUrl(text) : QUrl::fromLocalFile(text);
    runOnGuiThread([address] {
        if (!openWithDesktop(address))
            qCritical().noquote() << QStringLiteral("无法打开文件Url：") + address.toString();
    });
}

void Utilities::sendHttpReqult(QString &url, int method)
{
    url = url.trimmed();
    // Only web requests leave here: a bare host is taken as http, as a
    // browser would open it, and any other scheme (a local file, for one) is
    // refused.
    const QString address = url.contains(QLatin1String("://")) ? url : HttpPrefix + url;
    const QUrl parsed(address);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning().noquote() << "Request not sent, not an http or https address:" << urlForLog(url);
        return;
    }
    QThread *thread = QThread::create(performRequest, address, method);
    // Connected before start() so that a quick finish is not missed. The thread object belongs to
    // the calling thread, whose event loop carries out the deletion.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void Utilities::openExecutableFile(const QString &path)
{
    if (path.isEmpty()) {
        qCritical().noquote() << QStringLiteral("openExecutableFile")
                              << QStringLiteral("要打开的文件路径不能为空的！");
        return;
    }
    auto *process = new QProcess;
    // Links are resolved: for a link to "/opt/tool/run" the program starts in "/opt/tool", where
    // it can find files beside it.
    process->setWorkingDirectory(QFileInfo(path).canonicalPath());
    process->setProgram(path);
    process->start();
    // Blocks the caller for up to 30 seconds. On failure the object is removed and the caller is
    // told nothing.
    if (!process->waitForStarted(30000)) {
        delete process;
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QCoreApplication *app = QCoreApplication::instance();
    // Parent and child must live on the same thread, so only a process made on the application's
    // thread gets this parent. Destroying a QProcess kills its running program, so such a program
    // ends with the application.
    if (app && app->thread() == QThread::currentThread())
        process->setParent(app);
}

bool Utilities::checkApplicationLaunchState(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

QString Utilities::getSysInfo()
{
    return QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::productVersion());
}

QString Utilities::getSoftwareDefaultFontFamily()
{
    return QGuiApplication::font().family();
}

QString Utilities::getHostIpAddress()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    // The first match in Qt's order wins, so with several networks the result depends on that
    // order. IPv6 addresses are passed over.
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol &&
            address != QHostAddress(QHostAddress::LocalHost))
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

QString Utilities::getHostMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Chosen independently of getHostIpAddress(), so the two results may describe different
    // interfaces.
    for (const QNetworkInterface &interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            return interface.hardwareAddress();
    }
    return QString();
}

bool Utilities::QLabelDisplaysTextAdaptively(QLabel *label)
{
    if (!label)
        return false;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A new policy starts with this flag off, so the label's previous setting is carried over; its
    // other policy settings are replaced.
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    return true;
}

QString Utilities::getApplicationFileName(const QString &path)
{
    const QFileInfo info(path);
    if (info.isBundle() && !info.bundleName().isEmpty())
        return info.bundleName();
    // Only the last suffix is cut: "tool.tar.gz" gives "tool.tar".
    return info.completeBaseName();
}

QPixmap Utilities::getApplicationIcon(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QPixmap();
    QFileIconProvider provider;
    // 256 is an upper bound: an icon with only smaller pictures gives a smaller pixmap.
    return provider.icon(info).pixmap(QSize(256, 256), QIcon::Normal, QIcon::Off);
}

bool Utilities::pixmapIsOnly48Bit(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    if (image.height() < 50)
        return true;
    // Only pixels with both x and y of at least 49 are examined, so content along the top or left
    // edge does not count. An image narrower than 50 pixels has none to examine and gives true, as
    // does a null pixmap.
    for (int y = 49; y < image.height(); ++y) {
        for (int x = 49; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

QImage Utilities::resizeImage(const QImage &image, int width, int height, const QColor &background)
{
    const QImage::Format format =
        image.format() == QImage::Format_Invalid ? QImage::Format_ARGB32 : image.format();
    // A painter cannot draw on indexed and one-bit images: those are composed
    // in ARGB and converted back to the image's own format.
    const bool paintable = format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
                           format != QImage::Format_MonoLSB;

    QImage canvas(width, height, paintable ? format : QImage::Format_ARGB32);
    // A width or height of zero or less gives a null image, which must not be painted on.
    if (canvas.isNull())
        return canvas;
    canvas.fill(background);
    QPainter painter(&canvas);
    // The image is centred, never scaled: 100 pixels on a width of 256 start at 78, while 300
    // pixels start at -22 and are cropped on both sides.
    painter.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
    painter.end();
    if (paintable)
        return canvas;
    // Keep the image's own colours, with the background added when it fits.
    QList<QRgb> colours = image.colorTable();
    // The table holds at most 256 colours, or 2 for one-bit images. When it is full, the
    // background takes on an existing colour in the conversion.
    if (!colours.contains(background.rgba()) &&
        colours.size() < (format == QImage::Format_Indexed8 ? 256 : 2))
        colours.append(background.rgba());
    return canvas.convertToFormat(format, colours);
}

QString Utilities::urlForLog(const QString &address)
{
    const QString text = address.trimmed();
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid())
        return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Not an address Qt can read: cut what follows "?" or "#" and drop
    // anything up to an "@" in the authority.
    static const QRegularExpression query(QStringLiteral("[?#].*$"));
    static const QRegularExpression userInfo(QStringLiteral("^([^/]*//)?[^/@]*@"));
    QString cleaned = text;
    // The query goes first: in "host?m=a@b" the next pattern would otherwise take "host?m=a@" for
    // user information and remove the host.
    cleaned.remove(query);
    // Group 1 puts back the part up to "//", so "x//u:p@host" becomes "x//host". An "@" after a
    // later "/" belongs to the path and stays.
    cleaned.replace(userInfo, QStringLiteral("\\1"));
    return cleaned;
}
