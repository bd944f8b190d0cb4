/*
 * Builds a frameless window that stays on top, sized to its image, and paints the picture with
 * texts over it. The constructor settles the picture source once, as a running movie, a still
 * pixmap or neither, and paintEvent tests for them in that order. A new movie frame only schedules
 * a repaint, which then reads the movie's current pixmap.
 */
#include "splashwindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QMovie>
#include <QPainter>
#include <QScreen>

namespace {
const QSize kPlainSize(480, 300);
}

SplashWindow::SplashWindow(const QString &imagePath, bool texts, const QString &name,
                           const QString &version, const QString &centre)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      drawTexts(texts), productName(name), versionText(version), centreText(centre)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    QSize size = kPlainSize;
    if (!imagePath.isEmpty()) {
        auto *animated = new QMovie(imagePath, QByteArray(), this);
        // A frame count of 0 means the format cannot tell, so it is still played as a movie;
        // exactly 1 takes the still path.
        if (animated->isValid() && animated->frameCount() != 1) {
            movie = animated;
            // Loads the first frame now, since the size is read from the current pixmap before the
            // movie starts.
            animated->jumpToFrame(0);
            size = animated->currentPixmap().size();
            connect(animated, &QMovie::frameChanged, this, [this]() { update(); });
            animated->start();
        } else {
            delete animated;
            still.load(imagePath);
            if (!still.isNull())
                size = still.size();
        }
    }
    if (size.isEmpty())
        size = kPlainSize;
    setFixedSize(size);
    // Needs the final size: on a 1920x1080 screen at the origin, (959, 539) minus (239, 149) puts
    // a 480x300 window at (720, 390).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (movie)
        painter.drawPixmap(0, 0, movie->currentPixmap());
    else if (!still.isNull())
        painter.drawPixmap(0, 0, still);
    else
        painter.fillRect(rect(), QColor(30, 30, 30));

    painter.setPen(Qt::white);
    QFont font = painter.font();
    if (drawTexts) {
        font.setPixelSize(24);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(24, 20, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter,
                         productName);
        font.setPixelSize(13);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRect(24, 54, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         versionText);
    }
    // Does not depend on drawTexts; at height 300 the text band runs from 252 to 276.
    if (!centreText.isEmpty()) {
        font.setPixelSize(14);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRect(0, height() - 48, width(), 24), Qt::AlignCenter, centreText);
    }
}
