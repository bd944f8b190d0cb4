#pragma once

#include "giflimits.h"

#include <QByteArray>
#include <QString>

// Walks the block structure of a GIF held in memory without decoding any
// pixels: the header, the screen descriptor, the colour tables, the extension
// and image records and their sub-blocks. It builds the part of the file that
// giflib's whole-file reader may see: only frames that lie inside the logical
// screen, have a colour map and fit the limits, and of the extensions only
// those the decoder reads (a frame's graphics control block and the loop
// count), each cut to the sub-blocks it needs. Comments, plain text and other
// application data are left out, since giflib keeps every sub-block of them
// in memory.
class GifStructure
{
public:
    struct Result
    {
        bool valid = false; // header and screen are readable and within the limits
        int width = 0;
        int height = 0;
        int frameCount = 0;    // frames within usable
        QByteArray usable;     // what may be handed to giflib, ended with a trailer
        bool complete = false; // the whole file up to its trailer is usable
        QString problem;       // why the file is refused or cut short
    };

    [[nodiscard]] static Result scan(const QByteArray &data, const GifLimits &limits);
};
