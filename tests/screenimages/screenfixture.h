#pragma once

// Shared set-up of the screen-picture tests: the key canvas fixture (profile
// store, fake pad behind the USB manager), message boxes taken as texts, and
// picture files written on demand.

#include "../canvas/canvasfixture.h"
#include "screenimages/zruploadnotice.h"

#include <QImage>
#include <QTemporaryDir>

struct TakenNotice
{
    ZRUploadNotice::Kind kind;
    QString title;
    QString text;
};

class ScreenFixture : public CanvasFixture
{
public:
    QList<TakenNotice> notices;
    QTemporaryDir dir;

    void setUp()
    {
        CanvasFixture::setUp();
        notices.clear();
        ZRUploadNotice::setHookForTesting(
            [this](ZRUploadNotice::Kind kind, const QString &title, const QString &text) {
                notices.append({kind, title, text});
            });
    }

    void tearDown()
    {
        ZRUploadNotice::setHookForTesting({});
        CanvasFixture::tearDown();
    }

    // A picture of the size filled with one colour; the pixel at (x, y) of
    // `mark` gets the mark colour.
    QString writePicture(const QString &name, QSize size, QColor fill = QColor(10, 20, 30),
                         QPoint mark = QPoint(-1, -1), QColor markColor = Qt::red,
                         const char *format = "PNG")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(fill);
        if (mark.x() >= 0)
            image.setPixelColor(mark, markColor);
        const QString path = dir.filePath(name);
        return image.save(path, format, 100) ? path : QString();
    }

    // Every data message of the pad with the header tag.
    QList<PadMessage> padData(const QString &tag) const
    {
        QList<PadMessage> out;
        for (const PadMessage &m : pad->messages()) {
            if (m.kind == PadMessage::Kind::Data && m.tag == tag)
                out.append(m);
        }
        return out;
    }

    QList<PadMessage> padHeaders(const QString &tag) const
    {
        QList<PadMessage> out;
        for (const PadMessage &m : pad->messages()) {
            if (m.kind == PadMessage::Kind::Header && m.tag == tag)
                out.append(m);
        }
        return out;
    }
};
