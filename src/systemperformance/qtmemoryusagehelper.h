#pragma once

#include <QObject>

// The share of memory in use, through the platform layer.
class QtMemoryUsageHelper : public QObject
{
    Q_OBJECT

public:
    explicit QtMemoryUsageHelper(QObject *parent = nullptr);

    // Used memory as a whole percentage 0..100, rounded down; 0 when the
    // figures cannot be read.
    int GetSystemCurrentMemoryUsage();
};
