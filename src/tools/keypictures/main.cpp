// Draws the built-in key pictures of the bundled plugins: one picture for
// each choice of the media and key-brightness actions, the pictures of the
// Open action and those of the OBS actions (obspictures.cpp). Run after changing a drawing:
//   build/bin/corvalinth-keypictures --output bundle/plugins

#include "obspictures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace {

constexpr int kSide = 144;
const QColor kInk(Qt::white);

using Glyph = std::function<void(QPainter &)>;

QPen inkPen(qreal width)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void triangle(QPainter &p, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, kInk);
}

void bar(QPainter &p, qreal x, qreal y, qreal w, qreal h)
{
    p.fillRect(QRectF(x, y, w, h), kInk);
}

void plus(QPainter &p, QPointF centre, qreal half)
{
    p.setPen(inkPen(8));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

void minus(QPainter &p, QPointF centre, qreal half)
{
    p.setPen(inkPen(8));
    p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
}

void speaker(QPainter &p, qreal x)
{
    QPainterPath path;
    path.moveTo(x, 58);
    path.lineTo(x + 16, 58);
    path.lineTo(x + 40, 36);
    path.lineTo(x + 40, 108);
    path.lineTo(x + 16, 86);
    path.lineTo(x, 86);
    path.closeSubpath();
    p.fillPath(path, kInk);
}

void sun(QPainter &p, QPointF centre, qreal radius, int rays)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(centre, radius, radius);
    p.setPen(inkPen(radius / 3 + 2));
    for (int i = 0; i < rays; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(360.0 * i / rays);
        p.drawLine(QPointF(0, -radius * 1.55), QPointF(0, -radius * 2.0));
        p.restore();
    }
}

void contrast(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    QPainterPath half;
    half.moveTo(centre);
    half.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, 180);
    half.closeSubpath();
    p.fillPath(half, kInk);
}

void keyboard(QPainter &p, qreal y)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(26, y, 92, 44), 8, 8);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 6; ++column)
            bar(p, 36 + column * 13, y + 10 + row * 12, 8, 7);
    }
    bar(p, 46, y + 34, 52, 5);
}

void keySquare(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(22, 22, 100, 100), 18, 18);
}

void openBox(QPainter &p)
{
    // A window with an arrow leaving it: open an app, file or folder.
    p.setPen(inkPen(9));
    p.setBrush(Qt::NoBrush);
    QPainterPath frame;
    frame.moveTo(70, 34);
    frame.lineTo(34, 34);
    frame.lineTo(34, 110);
    frame.lineTo(110, 110);
    frame.lineTo(110, 74);
    p.drawPath(frame);
    p.drawLine(QPointF(62, 82), QPointF(108, 36));
    QPainterPath head;
    head.moveTo(82, 32);
    head.lineTo(112, 32);
    head.lineTo(112, 62);
    p.drawPath(head);
}

struct Picture
{
    QString folder;
    QString name;
    QColor top;
    QColor bottom;
    Glyph glyph;
    bool transparent = false;
};

QImage draw(const Picture &picture)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!picture.transparent) {
        QLinearGradient ground(0, 0, 0, kSide);
        ground.setColorAt(0, picture.top);
        ground.setColorAt(1, picture.bottom);
        p.fillRect(image.rect(), ground);
    }
    picture.glyph(p);
    return image;
}

QList<Picture> pictures()
{
    const QString media = QStringLiteral("com.vostrel.corvalinth.system.multimedia.sdPlugin");
    const QString brightness = QStringLiteral("com.vostrel.corvalinth.device.brightness.sdPlugin");
    const QString open = QStringLiteral("com.vostrel.corvalinth.system.open.sdPlugin");
    const QColor mediaTop(46, 58, 96), mediaBottom(20, 26, 48);
    const QColor lightTop(120, 86, 20), lightBottom(58, 40, 8);
    const QColor openTop(30, 96, 70), openBottom(12, 46, 32);
    const auto m = [&](const char *name, Glyph glyph) {
        return Picture{media, QString::fromLatin1(name), mediaTop, mediaBottom, std::move(glyph)};
    };
    return {
        m("btn_media_prev_track",
          [](QPainter &p) {
              bar(p, 34, 44, 12, 56);
              triangle(p, {110, 44}, {110, 100}, {50, 72});
          }),
        m("btn_media_play_pause",
          [](QPainter &p) {
              triangle(p, {28, 44}, {28, 100}, {72, 72});
              bar(p, 86, 44, 11, 56);
              bar(p, 104, 44, 11, 56);
          }),
        m("btn_media_next_track",
          [](QPainter &p) {
              triangle(p, {34, 44}, {34, 100}, {94, 72});
              bar(p, 98, 44, 12, 56);
          }),
        m("btn_media_stop", [](QPainter &p) { bar(p, 44, 44, 56, 56); }),
        m("btn_media_mute",
          [](QPainter &p) {
              speaker(p, 24);
              p.setPen(inkPen(8));
              p.drawLine(QPointF(82, 56), QPointF(114, 88));
              p.drawLine(QPointF(114, 56), QPointF(82, 88));
          }),
        m("btn_media_volume_up",
          [](QPainter &p) {
              speaker(p, 24);
              plus(p, {100, 72}, 16);
          }),
        m("btn_media_volume_down",
          [](QPainter &p) {
              speaker(p, 24);
              minus(p, {100, 72}, 16);
          }),
        m("btn_media_volume",
          [](QPainter &p) {
              speaker(p, 24);
              p.setPen(inkPen(7));
              p.setBrush(Qt::NoBrush);
              p.drawArc(QRectF(52, 48, 40, 48), -60 * 16, 120 * 16);
              p.drawArc(QRectF(44, 32, 72, 80), -60 * 16, 120 * 16);
          }),
        m("btn_media_brightness_up",
          [](QPainter &p) {
              sun(p, {58, 72}, 16, 8);
              plus(p, {110, 72}, 13);
          }),
        m("btn_media_brightness_down",
          [](QPainter &p) {
              sun(p, {58, 72}, 16, 8);
              minus(p, {110, 72}, 13);
          }),
        m("btn_media_contrast_up",
          [](QPainter &p) {
              contrast(p, {58, 72}, 28);
              plus(p, {112, 72}, 13);
          }),
        m("btn_media_contrast_down",
          [](QPainter &p) {
              contrast(p, {58, 72}, 28);
              minus(p, {112, 72}, 13);
          }),
        m("btn_media_eject",
          [](QPainter &p) {
              triangle(p, {72, 36}, {110, 82}, {34, 82});
              bar(p, 34, 94, 76, 12);
          }),
        m("btn_media_video_mirror",
          [](QPainter &p) {
              p.setPen(inkPen(6));
              p.setBrush(Qt::NoBrush);
              p.drawRoundedRect(QRectF(18, 40, 50, 36), 4, 4);
              p.drawRoundedRect(QRectF(76, 40, 50, 36), 4, 4);
              bar(p, 38, 82, 10, 14);
              bar(p, 96, 82, 10, 14);
              bar(p, 28, 96, 30, 6);
              bar(p, 86, 96, 30, 6);
          }),
        m("btn_media_fast_forward",
          [](QPainter &p) {
              triangle(p, {26, 44}, {26, 100}, {72, 72});
              triangle(p, {72, 44}, {72, 100}, {118, 72});
          }),
        m("btn_media_rewind",
          [](QPainter &p) {
              triangle(p, {118, 44}, {118, 100}, {72, 72});
              triangle(p, {72, 44}, {72, 100}, {26, 72});
          }),
        m("btn_media_kbdbrightness_up",
          [](QPainter &p) {
              sun(p, {58, 40}, 9, 8);
              plus(p, {100, 40}, 11);
              keyboard(p, 70);
          }),
        m("btn_media_kbdbrightness_down",
          [](QPainter &p) {
              sun(p, {58, 40}, 9, 8);
              minus(p, {100, 40}, 11);
              keyboard(p, 70);
          }),
        m("btn_media_kbdbacklight",
          [](QPainter &p) {
              p.setPen(inkPen(6));
              for (int i = -2; i <= 2; ++i)
                  p.drawLine(QPointF(72 + i * 20, 28 + qAbs(i) * 6),
                             QPointF(72 + i * 24, 50 + qAbs(i) * 4));
              keyboard(p, 70);
          }),
        Picture{brightness, QStringLiteral("btn_keybrightness_increase"), lightTop, lightBottom,
                [](QPainter &p) {
                    keySquare(p);
                    sun(p, {62, 72}, 14, 8);
                    plus(p, {104, 72}, 10);
                }},
        Picture{brightness, QStringLiteral("btn_keybrightness_decrease"), lightTop, lightBottom,
                [](QPainter &p) {
                    keySquare(p);
                    sun(p, {62, 72}, 14, 8);
                    minus(p, {104, 72}, 10);
                }},
        Picture{open, QStringLiteral("btn_launch"), openTop, openBottom, openBox},
        Picture{open, QStringLiteral("launch_white"), {}, {}, openBox, true},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws the built-in key pictures into the bundled plugin folders."));
    parser.addHelpOption();
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The folder of the bundled plugins."),
                                    QStringLiteral("folder"));
    parser.addOption(output);
    parser.process(app);
    if (!parser.isSet(output)) {
        QTextStream(stderr) << "--output is required\n";
        return 2;
    }
    const QDir root(parser.value(output));
    for (const Picture &picture : pictures()) {
        const QString folder = root.filePath(picture.folder + QStringLiteral("/Images"));
        const QString path = folder + QLatin1Char('/') + picture.name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !draw(picture).save(path, "PNG")) {
            QTextStream(stderr) << "Cannot write " << path << "\n";
            return 1;
        }
    }
    QTextStream errors(stderr);
    return drawObsPictures(root, errors) ? 0 : 1;
}
