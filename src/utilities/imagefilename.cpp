/*
 * Finds the file an image name stands for by trying the name as given and then with each suffix in
 * turn, stopping at the first regular file.
 */
#include "imagefilename.h"

namespace ImageFileName {

const QStringList &suffixes()
{
    // The formats Qt's own readers and its image-format plugins read.
    static const QStringList list{"bmp", "cur", "gif",  "icns", "ico",  "jpeg", "jpg",
                                  "mng", "pbm", "pgm",  "png",  "ppm",  "svg",  "svgz",
                                  "tga", "tif", "tiff", "wbmp", "webp", "xbm",  "xpm"};
    return list;
}

QString existing(const QString &path, FileIdentity *identity)
{
    if (path.isEmpty())
        return {};
    // Each try overwrites identity, so after a failed search it holds the last candidate's; an
    // empty path leaves it untouched.
    const auto isFile = [identity](const QString &candidate) {
        const FileIdentity found = FileIdentity::of(candidate);
        if (identity)
            *identity = found;
        return found.regularFile;
    };
    if (isFile(path))
        return path;
    for (const QString &suffix : suffixes()) {
        // The suffix is appended, not exchanged: a missing logo.png is next tried as logo.png.bmp.
        const QString candidate = path + QLatin1Char('.') + suffix;
        if (isFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace ImageFileName
