#pragma once

#include "giflimits.h"

#include <QByteArray>
#include <QString>

// Walks the block structure of a GIF held in memory without decoding any
// pixels: the header, the screen descriptor, the colour tables, the extension
// and image records and their sub-blocks. It tells how much of the file can be
// handed to giflib's whole-file reader so that only frames that lie inside the
// logical screen, have a colour map and fit the limits are ever allocated.
class GifStructure
{
public:
    struct Result
    {
        bool valid = false; // header and screen are readable and within the limits
        int width = 0;
        int height = 0;
        int frameCount = 0;        // frames within usableBytes
        qsizetype usableBytes = 0; // bytes before the first record that must not be read
        bool complete = false;     // the whole file up to its trailer is usable
        QString problem;           // why the file is refused or cut short
    };

    static Result scan(const QByteArray &data, const GifLimits &limits);

    // The usable part of a scanned file, ended with a trailer, ready for giflib.
    static QByteArray usablePart(const QByteArray &data, const Result &result);
};
