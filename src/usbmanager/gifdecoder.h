#pragma once

#include "gifinfo.h"
#include "giflimits.h"
#include "gifstructure.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Decodes GIF pictures with giflib into fully composited frames. Both readers
// check every size and position the file claims before anything is allocated
// for it, apply each frame's disposal method and never read past what they hold.
class GifDecoder
{
public:
    struct Result
    {
        GifInfo info;          // what was decoded; a default GifInfo when unreadable
        bool complete = false; // every frame up to the trailer was decoded
        QString problem;       // why decoding stopped early or failed
    };

    // Whole-file decoding: the file is checked block by block, then read with
    // giflib's high-level reader. The frame period is the shortest positive
    // delay of the frames' graphics control blocks (a delay of 0 resets the
    // choice; of several blocks before one frame the last counts); the
    // NETSCAPE2.0 loop count is read. Other extensions are skipped unread.
    [[nodiscard]] static Result decodeFile(const QString &path,
                                           const GifLimits &limits = GifLimits());
    [[nodiscard]] static Result decodeData(const QByteArray &data,
                                           const GifLimits &limits = GifLimits());

    // Record-by-record decoding with giflib's low-level reader. The frame
    // period is the last delay of the file; the loop count is not looked for.
    [[nodiscard]] static Result decodeFileByRecords(const QString &path,
                                                    const GifLimits &limits = GifLimits());
    [[nodiscard]] static Result decodeDeviceByRecords(QIODevice *device,
                                                      const GifLimits &limits = GifLimits());

private:
    static Result decodeScanned(GifStructure::Result scan);
};
