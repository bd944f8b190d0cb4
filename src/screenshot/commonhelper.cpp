/*
 * Scales the capture widgets to the primary screen and offers small helpers for pointer position,
 * style sheet, translation and centring. The two multipliers are static, computed together on
 * first use and then kept until they are recomputed explicitly.
 */
#include "commonhelper.h"

#include "platform/platform.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

// Zero means not computed yet; the getters test for it.
float CommonHelper::widthMultiplyingPower_ = 0;
float CommonHelper::heightMultiplyingPower_ = 0;

QPair<float, float> CommonHelper::upWindowSizeMultiplyingPower()
{
    // Without a primary screen this size stands, so both multipliers become 1.
    QSize size(1920, 1080);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = screen->size();
    widthMultiplyingPower_ = float(size.width()) / 1920.0f;
    heightMultiplyingPower_ = float(size.height()) / 1080.0f;
    return {widthMultiplyingPower_, heightMultiplyingPower_};
}

float &CommonHelper::getWindowWidthMultiplyingPower()
{
    if (widthMultiplyingPower_ == 0)
        upWindowSizeMultiplyingPower();
    return widthMultiplyingPower_;
}

float &CommonHelper::getWindowHeightMultiplyingPower()
{
    if (heightMultiplyingPower_ == 0)
        upWindowSizeMultiplyingPower();
    return heightMultiplyingPower_;
}

static void writePointerPosition(QRect &rect)
{
    const QPointF position = Platform::instance()->pointerPosition();
    // Moving left and top alone changes the size: a default QRect (right and bottom -1) with the
    // pointer at (100, 50) gets width -100 and stays invalid.
    rect.setLeft(int(position.x()));
    rect.setTop(int(position.y()));
}

bool CommonHelper::getSmallestWindowFromCursor(QRect &rect)
{
    writePointerPosition(rect);
    return false;
}

bool CommonHelper::getCurrentWindowFromCursor(QRect &rect)
{
    writePointerPosition(rect);
    return false;
}

void CommonHelper::setStyle(const QString &styleFile)
{
    // A file that cannot be opened leaves the text empty, which removes the application's current
    // style sheet.
    QFile file(styleFile);
    QString style;
    if (file.open(QIODevice::ReadOnly))
        style = QString::fromUtf8(file.readAll());
    qApp->setStyleSheet(style);
}

void CommonHelper::setLanguagePack(const QString &languageFile)
{
    // The application owns an installed translator; one that fails to load is deleted here.
    auto *translator = new QTranslator(qApp);
    if (translator->load(languageFile))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void CommonHelper::moveCenter(QWidget *widget, QRect rect)
{
    if (!rect.isValid()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            rect = screen->geometry();
    }
    // A 400 x 300 widget in a 1920 x 1080 rectangle lands at (760, 390).
    widget->move((rect.width() - widget->width()) / 2, (rect.height() - widget->height()) / 2);
}
