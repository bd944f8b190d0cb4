#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writes a list of images as a GIF that loops forever. The first image sets the
// picture's size; images smaller than it are left out, larger ones are cut to
// their top-left part. Each frame gets its own 256-entry colour map from
// giflib's quantiser and a delay of interval / 10 hundredths of a second.
// The file is written atomically: it appears whole or not at all.
class GifEncoder
{
public:
    enum class Outcome { NothingToDo, Written, Failed };

    static Outcome encode(const QList<QImage> &images, const QString &path, int interval);
};
