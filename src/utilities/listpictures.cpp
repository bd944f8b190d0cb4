/*
 * Looks a path up in a cache of decoded pixmaps and decodes only on a miss or when the file's
 * identity changed.
 */
#include "listpictures.h"

#include "fileidentity.h"
#include "imagefilename.h"
#include "picturegate.h"

#include <QCache>
#include <QDebug>

namespace {

// A list picture is shown a few dozen pixels wide.
constexpr qint64 kMaxListPicturePixels = qint64(2048) * 2048;

struct Entry
{
    FileIdentity identity;
    QPixmap pixmap;
};

QCache<QString, Entry> &cache()
{
    // The limit is in bytes, matching the cost given on insert: a 64 x 64 picture costs 16,384, so
    // 1,024 of them fit.
    static QCache<QString, Entry> pictures(16 * 1024 * 1024);
    return pictures;
}

} // namespace

QPixmap ListPictures::of(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The application's own compiled-in pictures.
    if (path.startsWith(QLatin1String(":/")))
        return QPixmap(path);
    FileIdentity identity;
    const QString file = ImageFileName::existing(path, &identity);
    if (file.isEmpty())
        return {};
    if (const Entry *entry = cache().object(file); entry && entry->identity == identity)
        return entry->pixmap;
    QString refused;
    const QImage image = PictureGate::readFile(file, kMaxListPicturePixels, &refused);
    if (image.isNull())
        qWarning().noquote()
            << QStringLiteral("The picture %1 is not shown: %2").arg(file, refused);
    const QPixmap pixmap = QPixmap::fromImage(image);
    // A failed read is cached too, as a null pixmap of cost 1, which keeps the warning from
    // repeating at each paint. The largest admitted picture costs exactly the whole limit, so it
    // still fits.
    cache().insert(file, new Entry{identity, pixmap},
                   qMax<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4));
    return pixmap;
}
