#pragma once

#include "keydrawing.h"

namespace KeyDrawing {

// The pictures of the media, key-brightness and Open actions: one per choice.
QList<Picture> mediaPictures();
// The glyph of the media picture of that name ("btn_media_mute"); an empty
// glyph for an unknown name.
Glyph mediaGlyph(const QString &name);

} // namespace KeyDrawing
