/*
 * Accepts a message and discards it, so construction parses nothing.
 */
#include "OBSWebSocketPlugin/obsvolumeinfo.h"

OBSVolumeInfo::OBSVolumeInfo(const QString &message)
{
    Q_UNUSED(message)
}
