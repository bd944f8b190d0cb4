#include "iconpack.h"

#include "keydrawing.h"
#include "mediapictures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QTextStream>

namespace KeyDrawing {

namespace {

const QString kPackFolder = QStringLiteral("com.vostrel.corvalinth.basics.sdIconPack");

struct Icon
{
    QString file;
    QStringList tags;
    Glyph glyph;
    Ground ground;
};

const Ground kPlain{{58, 58, 62}, {28, 28, 30}};
const Ground kAlert{{190, 40, 40}, {96, 14, 14}};
const Ground kGood{{40, 140, 70}, {14, 66, 30}};

void heart(QPainter &p)
{
    QPainterPath path;
    path.moveTo(72, 116);
    path.cubicTo(20, 80, 22, 34, 50, 32);
    path.cubicTo(62, 31, 70, 40, 72, 48);
    path.cubicTo(74, 40, 82, 31, 94, 32);
    path.cubicTo(122, 34, 124, 80, 72, 116);
    p.fillPath(path, Qt::white);
}

void check(QPainter &p)
{
    p.setPen(inkPen(14));
    p.drawLine(QPointF(32, 76), QPointF(60, 104));
    p.drawLine(QPointF(60, 104), QPointF(114, 42));
}

void home(QPainter &p)
{
    triangle(p, {72, 26}, {122, 70}, {22, 70});
    bar(p, 36, 66, 72, 50);
}

QList<Icon> icons()
{
    const auto media = [](const char *file, QStringList tags, const char *name) {
        return Icon{QString::fromLatin1(file), std::move(tags),
                    mediaGlyph(QString::fromLatin1(name)), kPlain};
    };
    QList<Icon> list = {
        media("play.png", {"media", "play"}, "btn_media_play_pause"),
        {"pause.png",
         {"media", "pause"},
         [](QPainter &p) {
             bar(p, 44, 40, 20, 64);
             bar(p, 80, 40, 20, 64);
         },
         kPlain},
        {"play-only.png",
         {"media", "play", "start"},
         [](QPainter &p) {
             triangle(p, {46, 36}, {46, 108}, {110, 72});
         },
         kPlain},
        media("stop.png", {"media", "stop"}, "btn_media_stop"),
        media("previous.png", {"media", "previous", "track"}, "btn_media_prev_track"),
        media("next.png", {"media", "next", "track"}, "btn_media_next_track"),
        media("rewind.png", {"media", "rewind"}, "btn_media_rewind"),
        media("fast-forward.png", {"media", "forward"}, "btn_media_fast_forward"),
        {"record.png",
         {"media", "record", "recording"},
         [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(230, 40, 40));
             p.drawEllipse(QPointF(72, 72), 36, 36);
         },
         kPlain},
        media("volume.png", {"media", "volume", "sound"}, "btn_media_volume"),
        media("volume-up.png", {"media", "volume", "louder"}, "btn_media_volume_up"),
        media("volume-down.png", {"media", "volume", "quieter"}, "btn_media_volume_down"),
        media("mute.png", {"media", "volume", "mute"}, "btn_media_mute"),
        {"microphone.png",
         {"microphone", "mic", "on"},
         [](QPainter &p) {
             microphone(p, {72, 66});
         },
         kPlain},
        {"microphone-off.png",
         {"microphone", "mic", "off", "mute"},
         [](QPainter &p) {
             microphone(p, {72, 66});
             strike(p);
         },
         kPlain},
        {"camera.png",
         {"camera", "video", "on"},
         [](QPainter &p) {
             camera(p, {72, 72});
         },
         kPlain},
        {"camera-off.png",
         {"camera", "video", "off"},
         [](QPainter &p) {
             camera(p, {72, 72});
             strike(p);
         },
         kPlain},
        {"scene.png", {"scene", "studio"}, [](QPainter &p) { clapper(p); }, kPlain},
        {"scene-switch.png",
         {"scene", "switch", "transition"},
         [](QPainter &p) {
             p.setPen(inkPen(6));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(18, 30, 56, 40), 5, 5);
             p.drawRoundedRect(QRectF(70, 74, 56, 40), 5, 5);
             arrow(p, {46, 84}, {62, 104}, 6);
         },
         kPlain},
        {"live.png",
         {"stream", "live", "broadcast"},
         [](QPainter &p) { broadcast(p, 12, 30, 50, 7); },
         kAlert},
        {"screenshot.png", {"screenshot", "capture"}, [](QPainter &p) { viewfinder(p); }, kPlain},
        {"arrow-up.png",
         {"arrow", "up"},
         [](QPainter &p) {
             arrow(p, {72, 118}, {72, 26}, 14);
         },
         kPlain},
        {"arrow-down.png",
         {"arrow", "down"},
         [](QPainter &p) {
             arrow(p, {72, 26}, {72, 118}, 14);
         },
         kPlain},
        {"arrow-left.png",
         {"arrow", "left", "back"},
         [](QPainter &p) {
             arrow(p, {118, 72}, {26, 72}, 14);
         },
         kPlain},
        {"arrow-right.png",
         {"arrow", "right", "forward"},
         [](QPainter &p) {
             arrow(p, {26, 72}, {118, 72}, 14);
         },
         kPlain},
        {"repeat.png",
         {"arrow", "repeat", "loop"},
         [](QPainter &p) {
             loop(p, {72, 72}, 34);
         },
         kPlain},
        {"check.png", {"check", "yes", "done"}, check, kGood},
        {"cross.png",
         {"cross", "no", "close"},
         [](QPainter &p) {
             cross(p, {72, 72}, 32, 14);
         },
         kAlert},
        {"star.png",
         {"star", "favourite"},
         [](QPainter &p) {
             star(p, {72, 76}, 50);
         },
         kPlain},
        {"heart.png", {"heart", "like"}, heart, kPlain},
        {"light.png",
         {"light", "sun", "brightness"},
         [](QPainter &p) {
             sun(p, {72, 72}, 20, 8);
         },
         kPlain},
        {"night.png",
         {"night", "moon", "sleep"},
         [](QPainter &p) {
             moon(p, {72, 72}, 42);
         },
         kPlain},
        {"lock.png",
         {"lock", "secure"},
         [](QPainter &p) {
             padlock(p, {72, 78});
         },
         kPlain},
        {"home.png", {"home", "house"}, home, kPlain},
        {"web.png",
         {"web", "globe", "internet"},
         [](QPainter &p) {
             globe(p, {72, 72}, 46);
         },
         kPlain},
        {"music.png",
         {"music", "note", "sound"},
         [](QPainter &p) {
             note(p, {72, 72});
         },
         kPlain},
        {"chat.png",
         {"chat", "message"},
         [](QPainter &p) {
             bubble(p, {22, 28, 100, 68});
         },
         kPlain},
    };
    for (int digit = 0; digit <= 9; ++digit) {
        const QString text = QString::number(digit);
        list.append({QStringLiteral("number-%1.png").arg(digit),
                     {QStringLiteral("number"), text},
                     [text](QPainter &p) {
                         label(p, {0, 0, kSide, kSide}, text, 96);
                     },
                     kPlain});
    }
    return list;
}

bool writeJson(const QString &path, const QJsonDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(document.toJson(QJsonDocument::Indented)) < 0) {
        QTextStream(stderr) << "Cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

bool writeIconPack(const QString &iconPacksFolder)
{
    const QString pack = QDir(iconPacksFolder).filePath(kPackFolder);
    if (!QDir().mkpath(pack + QStringLiteral("/icons"))) {
        QTextStream(stderr) << "Cannot make " << pack << "\n";
        return false;
    }
    QJsonArray list;
    for (const Icon &icon : icons()) {
        const QString path = pack + QStringLiteral("/icons/") + icon.file;
        if (!draw({QString(), icon.file, icon.ground.top, icon.ground.bottom, icon.glyph})
                 .save(path, "PNG")) {
            QTextStream(stderr) << "Cannot write " << path << "\n";
            return false;
        }
        QString name = icon.file;
        name.chop(4);
        list.append(QJsonObject{{QStringLiteral("path"), icon.file},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("tags"), QJsonArray::fromStringList(icon.tags)}});
    }
    // The section header shows the pack's own picture: the play icon.
    const QList<Icon> all = icons();
    const Icon &header = all.constFirst();
    if (!draw({QString(), QString(), header.ground.top, header.ground.bottom, header.glyph})
             .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .save(pack + QStringLiteral("/icon.png"), "PNG")) {
        QTextStream(stderr) << "Cannot write " << pack << "/icon.png\n";
        return false;
    }
    const QJsonObject manifest{
        {QStringLiteral("Name"), QStringLiteral("Corvalinth")},
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Icon"), QStringLiteral("icon.png")},
        {QStringLiteral("Author"), QStringLiteral("Corvalinth")},
        {QStringLiteral("Description"),
         QStringLiteral("Plain icons for media, microphone, camera, scenes, arrows and numbers.")}};
    return writeJson(pack + QStringLiteral("/manifest.json"), QJsonDocument(manifest)) &&
           writeJson(pack + QStringLiteral("/icons.json"), QJsonDocument(list));
}

} // namespace KeyDrawing
