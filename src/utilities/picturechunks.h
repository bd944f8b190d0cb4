#pragma once

#include <QSize>
#include <QString>

class QIODevice;

// A PNG declares the length of each of its chunks before the chunk; the
// decoder allocates that much (a text chunk up to 2 GB) before it finds the
// bytes missing. Icons (ICO, CUR, ICNS) hold whole PNG files as their
// entries, which their readers hand to the same decoder. Pictures from
// plugins, files and packages are checked here first (through PictureGate).
namespace PictureChunks {

// False, with the reason in *reason, when a PNG of the device's data (the
// data itself, from its start, or an entry of an icon) has chunks up to its
// end chunk that declare more bytes than it holds. True for any other data
// (other formats, a PNG cut short before a chunk header: the decoder refuses
// those at no cost). With largest, the largest picture size that a checked
// PNG or an icon entry declares in its header is stored there (invalid when
// there is none). A closed device is opened for reading; its position is kept.
bool fitTheirData(QIODevice *device, QString *reason = nullptr, QSize *largest = nullptr);

// The same for a file; true for a file that cannot be opened (nothing to decode).
bool fileFits(const QString &path, QString *reason = nullptr);

} // namespace PictureChunks
