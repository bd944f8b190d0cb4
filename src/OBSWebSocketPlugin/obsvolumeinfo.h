#pragma once

#include <QString>

// A volume read from a message. Reads nothing: both values are 0.0.
class OBSVolumeInfo
{
public:
    OBSVolumeInfo() = default;
    explicit OBSVolumeInfo(const QString &message);

    double inputVolumeMul() const { return 0.0; }
    double inputVolumeDb() const { return 0.0; }
};
