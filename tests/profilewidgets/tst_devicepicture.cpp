/*
 * Tests the widget that shows a pad's picture: catalogue models must have one, and it must fit
 * whole into panels of different shapes. The data rows give a model and a widget size, and the
 * test compares the rectangle the widget reports with the picture's own proportions. For two drawn
 * pads it also grabs the painted widget, where firstKey() measures one key, so distortion on the
 * way to the screen shows too.
 */
#include "testmain.h"

#include "utilities/utilities.h"
#include "zrprofilewidgets/zrdevicepicture.h"

#include <QImage>
#include <QQueue>

namespace {

// Each channel may be 12 off the colour (18, 18, 20): red 30 still passes, red 31 does not. Alpha
// must be above 200.
bool isKeyColour(QRgb pixel)
{
    return qAbs(qRed(pixel) - 18) <= 12 && qAbs(qGreen(pixel) - 18) <= 12 &&
           qAbs(qBlue(pixel) - 20) <= 12 && qAlpha(pixel) > 200;
}

// The bounding box of the first key (in reading order) of a grabbed picture.
QRect firstKey(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isKeyColour(image.pixel(x, y)))
                continue;
            QRect box(x, y, 1, 1);
            // Flood fill over the four side neighbours. A pixel is marked when it is queued, not
            // when it is taken out, so none is queued twice.
            QVector<bool> seen(image.width() * image.height(), false);
            QQueue<QPoint> todo;
            todo.enqueue({x, y});
            seen[y * image.width() + x] = true;
            while (!todo.isEmpty()) {
                const QPoint p = todo.dequeue();
                box = box.united(QRect(p, QSize(1, 1)));
                for (const QPoint step :
                     {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = p + step;
                    // The bounds check must come before the index: x equal to the width would give
                    // the index of the next row's first pixel.
                    if (n.x() < 0 || n.y() < 0 || n.x() >= image.width() || n.y() >= image.height())
                        continue;
                    const int index = n.y() * image.width() + n.x();
                    if (seen[index] || !isKeyColour(image.pixel(n)))
                        continue;
                    seen[index] = true;
                    todo.enqueue(n);
                }
            }
            return box;
        }
    }
    // Without any key pixel the null rectangle has width 0, which fails the caller's check for
    // more than 5 pixels.
    return QRect();
}

} // namespace

// The pad's picture in the device and scene panel.
class TestDevicePicture : public QObject
{
    Q_OBJECT

private slots:
    // Every model of the catalogue has a picture; a text outside it none.
    void everyModelHasAPicture()
    {
        for (const QString &model : Utilities::getAllDevices())
            QVERIFY2(!ZRDevicePicture::pictureOf(model).isNull(), qPrintable(model));
        QVERIFY(ZRDevicePicture::pictureOf(QStringLiteral("UnknownDevice")).isNull());
    }

    void shownWholeInItsProportions_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("widget");
        QTest::newRow("artwork, tall panel") << "Q3" << QSize(240, 400);
        QTest::newRow("artwork, wide panel") << "Corvalinth[K19]" << QSize(400, 120);
        QTest::newRow("drawing of the knob pad") << "Corvalinth[K15M]" << QSize(240, 240);
        QTest::newRow("drawing of a 5 x 3 pad, tall panel") << "ZM42" << QSize(200, 300);
        QTest::newRow("drawing of a 4 x 3 pad, wide panel") << "W4" << QSize(500, 150);
    }

    void shownWholeInItsProportions()
    {
        QFETCH(QString, model);
        QFETCH(QSize, widget);
        ZRDevicePicture picture;
        picture.resize(widget);
        picture.setModel(model);
        const QRect shown = picture.pictureRect();
        QVERIFY(QRect(QPoint(0, 0), widget).contains(shown));
        // One side has to fill the panel: a square picture in 240 x 400 must be shown as 240 x
        // 240, not smaller.
        QVERIFY(shown.width() == widget.width() || shown.height() == widget.height());
        // The shown rectangle has whole pixel sizes, so its ratio can only come near the
        // picture's.
        const double expected = double(picture.picture().width()) / picture.picture().height();
        QVERIFY2(qAbs(double(shown.width()) / shown.height() - expected) < 0.02,
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));

        // A drawn pad's keys stay square on the screen, whatever the panel's shape.
        if (model == QLatin1String("ZM42") || model == QLatin1String("W4")) {
            const QRect key = firstKey(picture.grab().toImage());
            QVERIFY(key.width() > 5);
            QVERIFY2(qAbs(key.width() - key.height()) <= 2,
                     qPrintable(QStringLiteral("%1x%2").arg(key.width()).arg(key.height())));
        }
    }
};

CORVALINTH_TEST_MAIN(TestDevicePicture)
#include "tst_devicepicture.moc"
