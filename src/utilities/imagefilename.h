#pragma once

#include <QString>
#include <QStringList>

// Plugin manifests may name an image without its suffix.
namespace ImageFileName {

// The existing file the name stands for: the name itself, or the name with
// the first suffix (in alphabetical order) of an image format this build's
// readers know that makes an existing file; empty when none does. Asks no
// image reader, so that no format plugin is loaded to answer.
QString existing(const QString &path);

// The suffixes existing() tries, in its order.
const QStringList &suffixes();

} // namespace ImageFileName
