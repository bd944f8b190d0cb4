// The site-icon lookup of Utilities lives beside the web view it loads the
// site in, so that the utilities library does not depend on the web engine.
#include "utilities/picturegate.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zrwebview.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

QPixmap Utilities::getWebUrlIcon(const QString &url)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    ZRWebEngine *engine = ZRWebEngine::instance();
    if (!engine)
        return QPixmap();
    auto *manager = new QNetworkAccessManager;
    ZRWebView *view = engine->createView(nullptr);
    QPointer<QNetworkReply> reply;
    QEventLoop loop;

    // The connections have the loop as context: once this call has returned,
    // a late icon address or a late reply reaches nothing.
    QObject::connect(view, &ZRWebView::sigIconUrlChanged, &loop, [&](const QUrl &iconUrl) {
        if (iconUrl.isEmpty()) {
            if (loop.isRunning())
                loop.quit();
            return;
        }
        const QString scheme = iconUrl.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("data")) {
            qWarning().noquote() << "site icon address ignored, not a web address:"
                                 << urlForLog(iconUrl.toString());
            return;
        }
        reply = manager->get(QNetworkRequest(iconUrl));
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] {
        if (loop.isRunning())
            loop.quit();
    });

    view->load(QUrl(url));
    timer.start(Timings::ms(Timings::SiteIcon));
    loop.exec();

    QImage image;
    if (reply && reply->isFinished() && reply->error() == QNetworkReply::NoError) {
        // A site's icon becomes a key's picture: a key picture's bound.
        QString refused;
        image = PictureGate::readBytes(reply->readAll(), qint64(2048) * 2048, &refused);
        if (image.isNull())
            qWarning().noquote() << "The icon of" << url << "is not used:" << refused;
    }

    QObject::disconnect(view, nullptr, &loop, nullptr);
    manager->deleteLater();
    view->deleteLater();
    return QPixmap::fromImage(image);
}
