#pragma once

#include "utilities/fileidentity.h"

#include <QImage>
#include <QSize>
#include <QString>

// Key pictures decoded and scaled to a key size, kept on disk between runs
// (in the cache folder, "keypictures"), so that a start shows the pictures of
// its first page without decoding their files again. An entry names the
// picture file's identity (device, inode, size, modification time) and is
// used only while the file is still that version; it holds the pixels and
// what decides how a title is drawn on them (resolution, colour space).
// Entries are written beside their place and renamed into it, without a
// flush: a cache, checked for its length and header when read, whose loss
// costs one decode. GUI thread.
class ZRKeyPictureStore
{
public:
    ZRKeyPictureStore() = delete;

    // The picture kept for that version of the file at that size; null when
    // none is kept or the entry does not read back whole.
    static QImage picture(const QString &file, const FileIdentity &identity, const QSize &size);
    // Keeps a picture decoded from that version of the file, read at
    // readAtMsecs (since the epoch): only a file settled by then is kept
    // (a later write shows as another modification time), only RGB32 and
    // premultiplied ARGB32 pictures. False, with the reason logged, when it
    // was not written.
    static bool keep(const QString &file, const FileIdentity &identity, const QSize &size,
                     const QImage &image, qint64 readAtMsecs);

    // The folder of the entries (default: "keypictures" in the cache folder).
    static QString folder();
    static void setFolderForTesting(const QString &folder);
};
