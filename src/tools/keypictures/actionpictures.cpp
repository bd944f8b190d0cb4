#include "actionpictures.h"

#include "mediapictures.h"

#include <QPainterPath>

namespace KeyDrawing {

namespace {

QString pluginFolder(const char *family)
{
    return QStringLiteral("com.vostrel.corvalinth.%1.sdPlugin").arg(QLatin1String(family));
}

// A page with its corner folded.
void page(QPainter &p, QRectF sheet)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(sheet.topLeft());
    path.lineTo(sheet.right() - 18, sheet.top());
    path.lineTo(sheet.right(), sheet.top() + 18);
    path.lineTo(sheet.bottomRight());
    path.lineTo(sheet.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
}

void folder(QPainter &p)
{
    QPainterPath path;
    path.moveTo(22, 36);
    path.lineTo(58, 36);
    path.lineTo(68, 48);
    path.lineTo(122, 48);
    path.lineTo(122, 112);
    path.lineTo(22, 112);
    path.closeSubpath();
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void textLines(QPainter &p, qreal top, int lines)
{
    p.setPen(inkPen(8));
    for (int i = 0; i < lines; ++i) {
        const qreal y = top + i * 20;
        p.drawLine(QPointF(30, y), QPointF(i + 1 == lines ? 84 : 114, y));
    }
}

void dots(QPainter &p, int columns, int rows, QRectF area, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const qreal x = area.left() + area.width() * (column + 0.5) / columns;
            const qreal y = area.top() + area.height() * (row + 0.5) / rows;
            p.drawEllipse(QPointF(x, y), radius, radius);
        }
    }
}

void smiley(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(72, 72), 44, 44);
    p.drawArc(QRectF(46, 52, 52, 44), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(56, 60), 6, 7);
    p.drawEllipse(QPointF(88, 60), 6, 7);
}

void bell(QPainter &p)
{
    QPainterPath path;
    path.moveTo(30, 100);
    path.cubicTo(44, 88, 40, 72, 44, 56);
    path.cubicTo(48, 36, 96, 36, 100, 56);
    path.cubicTo(104, 72, 100, 88, 114, 100);
    path.closeSubpath();
    p.fillPath(path, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(72, 108), 10, 10);
    p.drawEllipse(QPointF(72, 36), 6, 6);
}

void sliders(QPainter &p)
{
    p.setPen(inkPen(6));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(42 + i * 30, 30), QPointF(42 + i * 30, 114));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal knobs[] = {84, 50, 96};
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(30 + i * 30, knobs[i] - 8, 24, 16), 4, 4);
}

void calculator(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(36, 22, 72, 100), 8, 8);
    p.setPen(Qt::NoPen);
    bar(p, 46, 32, 52, 20);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            bar(p, 46 + column * 19, 62 + row * 18, 13, 12);
    }
}

void chart(QPainter &p)
{
    p.setPen(inkPen(6));
    p.drawLine(QPointF(28, 112), QPointF(116, 112));
    p.setPen(Qt::NoPen);
    const qreal heights[] = {30, 58, 42, 74};
    for (int i = 0; i < 4; ++i)
        bar(p, 34 + i * 21, 104 - heights[i], 14, heights[i]);
}

void hourglass(QPainter &p)
{
    p.setPen(inkPen(7));
    p.drawLine(QPointF(38, 26), QPointF(106, 26));
    p.drawLine(QPointF(38, 118), QPointF(106, 118));
    p.setBrush(Qt::NoBrush);
    QPainterPath glass;
    glass.moveTo(46, 30);
    glass.lineTo(98, 30);
    glass.lineTo(72, 72);
    glass.lineTo(98, 114);
    glass.lineTo(46, 114);
    glass.lineTo(72, 72);
    glass.closeSubpath();
    p.drawPath(glass);
    triangle(p, {56, 112}, {88, 112}, {72, 90});
}

void dice(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(28, 28, 88, 88), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPointF &pip :
         {QPointF(50, 50), QPointF(72, 72), QPointF(94, 94), QPointF(94, 50), QPointF(50, 94)})
        p.drawEllipse(pip, 8, 8);
}

void stack(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(30, 28 + i * 32, 84, 24), 5, 5);
    triangle(p, {40, 34}, {40, 46}, {50, 40});
}

void mouse(QPainter &p)
{
    p.setPen(inkPen(7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(42, 24, 60, 96), 30, 30);
    p.drawLine(QPointF(72, 26), QPointF(72, 60));
    p.drawLine(QPointF(44, 60), QPointF(100, 60));
}

void network(QPainter &p)
{
    p.setPen(inkPen(6));
    p.drawLine(QPointF(72, 44), QPointF(36, 100));
    p.drawLine(QPointF(72, 44), QPointF(108, 100));
    p.drawLine(QPointF(36, 100), QPointF(108, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(72, 40), 16, 16);
    p.drawEllipse(QPointF(34, 102), 16, 16);
    p.drawEllipse(QPointF(110, 102), 16, 16);
}

void magnifier(QPainter &p)
{
    p.setPen(inkPen(9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(62, 62), 30, 30);
    p.setPen(inkPen(14));
    p.drawLine(QPointF(86, 86), QPointF(114, 114));
}

void windows(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(22, 30, 46, 34), 4, 4);
    p.drawRoundedRect(QRectF(76, 30, 46, 34), 4, 4);
    p.drawRoundedRect(QRectF(22, 78, 46, 34), 4, 4);
    p.drawRoundedRect(QRectF(76, 78, 46, 34), 4, 4);
}

void panel(QPainter &p)
{
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(26, 24, 92, 96), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(36, 36 + i * 26, 72, 18), 4, 4);
}

void waves(QPainter &p, QPointF centre)
{
    p.setPen(inkPen(7));
    const qreal heights[] = {16, 34, 52, 34, 16};
    for (int i = 0; i < 5; ++i) {
        const qreal x = centre.x() + (i - 2) * 16;
        p.drawLine(QPointF(x, centre.y() - heights[i] / 2),
                   QPointF(x, centre.y() + heights[i] / 2));
    }
}

void desktop(QPainter &p)
{
    monitor(p, QRectF(22, 28, 100, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(32, 38 + i * 18, 12, 12), 2, 2);
}

void twoScreens(QPainter &p)
{
    monitor(p, QRectF(16, 34, 58, 44));
    monitor(p, QRectF(70, 50, 58, 44));
}

} // namespace

QList<Picture> actionPictures()
{
    const Ground navigation{{28, 104, 112}, {10, 48, 54}};
    const Ground system{{54, 70, 104}, {24, 30, 52}};
    const Ground quick{{92, 56, 120}, {40, 22, 58}};
    const Ground sound{{150, 84, 30}, {72, 36, 10}};
    const Ground touch{{70, 76, 86}, {30, 33, 40}};
    const Ground multi{{40, 112, 60}, {14, 52, 24}};
    const Ground link{{60, 90, 120}, {24, 40, 58}};
    const Ground live{{180, 36, 36}, {84, 12, 12}};
    const auto at = [](const char *family, const char *name, const Ground &ground, Glyph glyph) {
        return Picture{pluginFolder(family), QString::fromLatin1(name), ground.top, ground.bottom,
                       std::move(glyph)};
    };
    const auto touchMedia = [&](const char *name, const char *media) {
        return at("touchbar", name, touch, mediaGlyph(QString::fromLatin1(media)));
    };
    const auto quickMedia = [&](const char *name, const char *media) {
        return at("quickcontrol", name, quick, mediaGlyph(QString::fromLatin1(media)));
    };
    const Glyph sleep = [](QPainter &p) { moon(p, {72, 72}, 42); };
    const Glyph lock = [](QPainter &p) { padlock(p, {72, 78}); };
    const Glyph showDesktop = [](QPainter &p) { desktop(p); };
    const Glyph mic = [](QPainter &p) { microphone(p, {72, 66}); };
    return {
        // Scenes, pages and the key brightness.
        at("profile.openchild", "action_openchild", navigation,
           [](QPainter &p) {
               folder(p);
               arrow(p, {48, 80}, {98, 80}, 8);
           }),
        at("profile.rotate", "action_rotate", navigation,
           [](QPainter &p) {
               loop(p, {72, 72}, 34);
           }),
        at("page", "action_page_previous", navigation,
           [](QPainter &p) {
               page(p, {40, 24, 72, 96});
               arrow(p, {98, 72}, {24, 72});
           }),
        at("page", "action_page_next", navigation,
           [](QPainter &p) {
               page(p, {32, 24, 72, 96});
               arrow(p, {46, 72}, {120, 72});
           }),
        at("page", "action_page_goto", navigation,
           [](QPainter &p) {
               page(p, {36, 24, 72, 96});
               label(p, {36, 34, 72, 86}, QStringLiteral("#"), 48);
           }),
        at("page", "action_page_indicator", navigation,
           [](QPainter &p) {
               page(p, {36, 24, 72, 96});
               dots(p, 3, 1, {42, 60, 60, 24}, 6);
           }),
        // The system actions.
        at("system.website", "action_website", system,
           [](QPainter &p) {
               globe(p, {72, 72}, 46);
           }),
        at("system.hotkey", "action_hotkey", system,
           [](QPainter &p) {
               keyboard(p, 70);
               p.setPen(inkPen(6));
               p.drawRoundedRect(QRectF(34, 18, 32, 32), 6, 6);
               p.drawRoundedRect(QRectF(78, 18, 32, 32), 6, 6);
               p.drawPoint(QPointF(72, 34));
           }),
        at("mouse.event", "action_mouse", system, [](QPainter &p) { mouse(p); }),
        at("system.text", "action_text", system,
           [](QPainter &p) {
               label(p, {20, 18, 104, 56}, QStringLiteral("Aa"), 46);
               textLines(p, 88, 2);
           }),
        at("system.password", "action_password", system,
           [](QPainter &p) {
               padlock(p, {72, 58}, 0.7);
               label(p, {16, 90, 112, 36}, QStringLiteral("* * * *"), 30);
           }),
        // The sounds.
        at("soundboard", "action_playaudio", sound,
           [](QPainter &p) {
               note(p, {62, 72}, 0.85);
               triangle(p, {100, 92}, {100, 122}, {124, 107});
           }),
        at("soundboard", "action_stopaudio", sound,
           [](QPainter &p) {
               note(p, {62, 72}, 0.85);
               bar(p, 100, 94, 24, 24);
           }),
        // The desktop controls of the touch-bar scene.
        at("touchbar", "action_dispatchcenter", touch, [](QPainter &p) { windows(p); }),
        at("touchbar", "action_focusonsearch", touch, [](QPainter &p) { magnifier(p); }),
        at("touchbar", "action_assistant", touch,
           [](QPainter &p) {
               p.setPen(inkPen(6));
               p.setBrush(Qt::NoBrush);
               p.drawEllipse(QPointF(72, 72), 48, 48);
               waves(p, {72, 72});
           }),
        at("touchbar", "action_notificationcenter", touch, [](QPainter &p) { panel(p); }),
        at("touchbar", "action_dndmode", touch,
           [](QPainter &p) {
               p.setPen(inkPen(6));
               p.setBrush(Qt::NoBrush);
               p.drawEllipse(QPointF(72, 72), 50, 50);
               moon(p, {72, 72}, 30);
           }),
        at("touchbar", "action_screenshot", touch, [](QPainter &p) { viewfinder(p); }),
        at("touchbar", "action_dictation", touch, mic),
        at("touchbar", "action_inputmethod", touch,
           [](QPainter &p) {
               globe(p, {58, 58}, 32);
               label(p, {70, 70, 60, 60}, QStringLiteral("A"), 44);
           }),
        at("touchbar", "action_launchpad", touch,
           [](QPainter &p) {
               dots(p, 3, 3, {28, 28, 88, 88}, 11);
           }),
        at("touchbar", "action_showdesktop", touch, showDesktop),
        at("touchbar", "action_desktopsaver", touch,
           [](QPainter &p) {
               monitor(p, {22, 28, 100, 70});
               star(p, {72, 63}, 24);
           }),
        at("touchbar", "action_screenlock", touch, lock),
        at("touchbar", "action_sleep", touch, sleep),
        touchMedia("action_brightness_up", "btn_media_brightness_up"),
        touchMedia("action_brightness_down", "btn_media_brightness_down"),
        touchMedia("action_previoustrack", "btn_media_prev_track"),
        touchMedia("action_fastrewind", "btn_media_rewind"),
        touchMedia("action_playpause", "btn_media_play_pause"),
        touchMedia("action_fastforward", "btn_media_fast_forward"),
        touchMedia("action_nexttrack", "btn_media_next_track"),
        touchMedia("action_volumeup", "btn_media_volume_up"),
        touchMedia("action_volumedown", "btn_media_volume_down"),
        touchMedia("action_mute", "btn_media_mute"),
        // The quick controls and tools of the pads with a side screen.
        at("quickcontrol", "action_sleep", quick, sleep),
        at("quickcontrol", "action_switchscreen", quick, [](QPainter &p) { twoScreens(p); }),
        at("quickcontrol", "action_speechrecognition", quick,
           [](QPainter &p) {
               microphone(p, {56, 66}, 0.8);
               p.setPen(inkPen(6));
               p.setBrush(Qt::NoBrush);
               p.drawArc(QRectF(70, 40, 40, 52), -50 * 16, 100 * 16);
               p.drawArc(QRectF(70, 28, 58, 76), -50 * 16, 100 * 16);
           }),
        at("quickcontrol", "action_displaydesktop", quick, showDesktop),
        quickMedia("action_mute", "btn_media_mute"),
        quickMedia("action_volumedown", "btn_media_volume_down"),
        quickMedia("action_volumeup", "btn_media_volume_up"),
        at("quickcontrol", "action_microphone", quick, mic),
        at("quicktool", "action_calculator", quick, [](QPainter &p) { calculator(p); }),
        at("quicktool", "action_emoticons", quick, [](QPainter &p) { smiley(p); }),
        at("quicktool", "action_notification", quick, [](QPainter &p) { bell(p); }),
        at("quicktool", "action_taskmanager", quick, [](QPainter &p) { chart(p); }),
        at("quicktool", "action_controlpanel", quick, [](QPainter &p) { sliders(p); }),
        at("browser", "action_back", quick,
           [](QPainter &p) {
               arrow(p, {116, 72}, {28, 72}, 12);
           }),
        at("browser", "action_forward", quick,
           [](QPainter &p) {
               arrow(p, {28, 72}, {116, 72}, 12);
           }),
        at("browser", "action_refresh", quick,
           [](QPainter &p) {
               p.setPen(inkPen(10));
               p.setBrush(Qt::NoBrush);
               p.drawArc(QRectF(32, 32, 80, 80), 60 * 16, 280 * 16);
               triangle(p, {96, 22}, {112, 52}, {80, 52});
           }),
        at("browser", "action_collect", quick,
           [](QPainter &p) {
               star(p, {72, 76}, 50);
           }),
        // Multi-actions.
        at("multiactions", "action_routine", multi, [](QPainter &p) { stack(p); }),
        at("multiactions", "action_random", multi, [](QPainter &p) { dice(p); }),
        at("multiactions", "action_delay", multi, [](QPainter &p) { hourglass(p); }),
        // Links to other programs and devices.
        at("network", "action_udp", link, [](QPainter &p) { network(p); }),
        at("plain.text", "action_plaintext", link,
           [](QPainter &p) {
               label(p, {20, 14, 104, 64}, QStringLiteral("T"), 64);
               textLines(p, 92, 2);
           }),
        at("vmix", "action_shortcut", link, [](QPainter &p) { clapper(p); }),
        at("youtube", "action_chatmessage", live,
           [](QPainter &p) {
               bubble(p, {22, 28, 100, 68});
               p.setPen(QPen(QColor(180, 36, 36), 7, Qt::SolidLine, Qt::RoundCap));
               p.drawLine(QPointF(40, 52), QPointF(104, 52));
               p.drawLine(QPointF(40, 72), QPointF(84, 72));
           }),
        at("youtube", "action_viewers", live, [](QPainter &p) { eye(p, 50, 18); }),
    };
}

} // namespace KeyDrawing
