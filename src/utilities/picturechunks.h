#pragma once

#include <QString>

class QIODevice;

// A PNG declares the length of each of its chunks before the chunk; the
// decoder allocates that much (a text chunk up to 2 GB) before it finds the
// bytes missing. Pictures from plugins, files and packages are checked here
// first.
namespace PictureChunks {

// False, with the reason in *reason, for a PNG whose chunks up to its end
// chunk declare more bytes than the device holds (from its start). True for
// any other data (other formats, a PNG cut short before a chunk header: the
// decoder refuses those at no cost). A closed device is opened for reading;
// its position is kept.
bool fitTheirData(QIODevice *device, QString *reason = nullptr);

// The same for a file; true for a file that cannot be opened (nothing to decode).
bool fileFits(const QString &path, QString *reason = nullptr);

} // namespace PictureChunks
