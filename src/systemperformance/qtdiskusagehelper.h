#pragma once

#include <QObject>

// Place of the disk figures beside the processor and memory ones; it has no
// behaviour yet.
class QtDiskUsageHelper : public QObject
{
    Q_OBJECT

public:
    explicit QtDiskUsageHelper(QObject *parent = nullptr) : QObject(parent) {}
};
