#pragma once

#include <QPixmap>
#include <QString>

// Small pictures of plugin and icon-pack files that lists draw at every
// paint (action palette rows, multi-action rows, icon-pack cells and
// headers): read through PictureGate once per file while it keeps its
// identity, a refused or unreadable file logged once. GUI thread only.
namespace ListPictures {

// The picture of the file at path, a name without its suffix completed as
// ImageFileName does (a path starting ":/" is a compiled-in picture of the
// application, read as it is); null when there is no readable picture.
QPixmap of(const QString &path);

} // namespace ListPictures
