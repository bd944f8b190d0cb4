/*
 * Builds the table of pictures for the media, key-brightness and Open actions. Each entry joins a
 * plugin folder, a file name, two gradient colours and a function that paints the white glyph with
 * the shared helpers. Nothing is painted while the table is built; a glyph runs only when it is
 * called with a painter. The table is made anew on each call, and the lookup by name searches such
 * a fresh table and hands out just the glyph, without folder or colours.
 */
#include "mediapictures.h"

namespace KeyDrawing {

QList<Picture> mediaPictures()
{
    const QString media = QStringLiteral("com.vostrel.corvalinth.system.multimedia.sdPlugin");
    const QString brightness = QStringLiteral("com.vostrel.corvalinth.device.brightness.sdPlugin");
    const QString open = QStringLiteral("com.vostrel.corvalinth.system.open.sdPlugin");
    const QColor mediaTop(46, 58, 96), mediaBottom(20, 26, 48);
    const QColor lightTop(120, 86, 20), lightBottom(58, 40, 8);
    // Only btn_launch uses this pair. launch_white has the same glyph but passes default colours
    // and sets transparent.
    const QColor openTop(30, 96, 70), openBottom(12, 46, 32);
    // The captures by reference are sound because m is used only while this function runs; the
    // Picture it returns holds its own copies. The flag transparent is not given here, so it stays
    // false.
    const auto m = [&](const char *name, Glyph glyph) {
        return Picture{media, QString::fromLatin1(name), mediaTop, mediaBottom, std::move(glyph)};
    };
    return {
        m("btn_media_prev_track",
          [](QPainter &p) {
              // The bar covers x 34 to 46 and the triangle 50 to 110, so the pair spans 34 to 110
              // and is centred on 72, the middle of the 144-pixel key.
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
              // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
              // o'clock. Starting at -60 and sweeping 120 gives a wave that opens towards the
              // speaker, from 60 degrees below the horizontal to 60 above it. The right edges lie
              // at x 92 and 116.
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
              // The two screens mirror each other about x 72: 18 to 68 and 76 to 126. Stand and
              // foot share the centre of their screen, 43 on the left and 101 on the right, so
              // moving a screen means moving all three shapes.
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
              // Five rays fan out above the keyboard. The middle one runs from (72, 28) to (72,
              // 50), the rightmost from (112, 40) to (120, 58): the outer rays start lower, lean
              // outwards and still end above the keyboard at y 70.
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

// The name must match exactly, including case, and names from the brightness and Open folders are
// found too. The glyph is returned as a copy, so it outlives the temporary list.
Glyph mediaGlyph(const QString &name)
{
    for (const Picture &picture : mediaPictures()) {
        if (picture.name == name)
            return picture.glyph;
    }
    // A function that paints nothing, not a default Glyph: calling an empty std::function throws,
    // while this one can be called without a check.
    return [](QPainter &) {};
}

} // namespace KeyDrawing
