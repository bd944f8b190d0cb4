#include "imagefilename.h"

#include <QFileInfo>

namespace ImageFileName {

const QStringList &suffixes()
{
    // The formats Qt's own readers and its image-format plugins read.
    static const QStringList list{"bmp", "cur", "gif",  "icns", "ico",  "jpeg", "jpg",
                                  "mng", "pbm", "pgm",  "png",  "ppm",  "svg",  "svgz",
                                  "tga", "tif", "tiff", "wbmp", "webp", "xbm",  "xpm"};
    return list;
}

QString existing(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile())
        return path;
    for (const QString &suffix : suffixes()) {
        const QString candidate = path + QLatin1Char('.') + suffix;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace ImageFileName
