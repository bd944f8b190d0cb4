#include "imagefilename.h"

#include <QFileInfo>

namespace ImageFileName {

QString existing(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile())
        return path;
    // The formats Qt's own readers and its image-format plugins read.
    static const char *const suffixes[] = {"bmp", "cur", "gif",  "icns", "ico",  "jpeg", "jpg",
                                           "mng", "pbm", "pgm",  "png",  "ppm",  "svg",  "svgz",
                                           "tga", "tif", "tiff", "wbmp", "webp", "xbm",  "xpm"};
    for (const char *suffix : suffixes) {
        const QString candidate = path + QLatin1Char('.') + QLatin1String(suffix);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace ImageFileName
