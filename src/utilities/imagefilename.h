#pragma once

#include "fileidentity.h"

#include <QString>
#include <QStringList>

// Plugin manifests may name an image without its suffix.
namespace ImageFileName {

// The existing file the name stands for: the name itself, or the name with
// the first suffix (in alphabetical order) of an image format this build's
// readers know that makes an existing file; empty when none does. Asks no
// image reader, so that no format plugin is loaded to answer. With identity,
// the found file's identity is stored there (one stat() per name tried).
QString existing(const QString &path, FileIdentity *identity = nullptr);

// The suffixes existing() tries, in its order.
const QStringList &suffixes();

} // namespace ImageFileName
