/*
 * Builds icon packs the way the icon library expects them: a folder with manifest.json,
 * icons.json, a cover and an icons folder of small single-coloured PNGs. writePack() returns false
 * as soon as a file cannot be written.
 */
#pragma once

// Icon pack folders on disk for the icon library tests and benchmarks.

#include "testmain.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace IconPackFixture {

struct Icon
{
    QString path;
    QStringList tags;
    // False leaves the "tags" member out of the entry, while an empty list writes an empty array.
    bool withTags = true;
};

inline bool writePng(const QString &path, QColor colour, int side = 8)
{
    // QImage::save() does not create folders, so a path such as "sub/b.png" needs this first.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// Writes "<folder>/<fileName>" with its manifest, "icons.json" and the icon
// files (those whose path stays inside the pack).
inline bool writePack(const QString &folder, const QString &fileName, const QString &name,
                      const QList<Icon> &icons)
{
    const QString pack = folder + QLatin1Char('/') + fileName;
    QJsonArray entries;
    for (const Icon &icon : icons) {
        QJsonObject entry{{"path", icon.path}, {"name", QFileInfo(icon.path).baseName()}};
        if (icon.withTags)
            entry.insert("tags", QJsonArray::fromStringList(icon.tags));
        entries.append(entry);
        // A path such as "../../secret.png" is still listed in icons.json, but no picture is
        // written outside the pack.
        if (!icon.path.contains(QLatin1String("..")) && !icon.path.startsWith(QLatin1Char('/')))
            if (!writePng(pack + QStringLiteral("/icons/") + icon.path, Qt::red))
                return false;
    }
    const QJsonObject manifest{{"Name", name}, {"Version", "1.0"}, {"Icon", "cover.png"}};
    return writePng(pack + QStringLiteral("/cover.png"), Qt::blue) &&
           TestEnv::writeFile(pack + QStringLiteral("/manifest.json"),
                              QJsonDocument(manifest).toJson()) &&
           TestEnv::writeFile(pack + QStringLiteral("/icons.json"),
                              QJsonDocument(entries).toJson());
}

} // namespace IconPackFixture
