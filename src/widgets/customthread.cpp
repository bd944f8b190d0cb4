/*
 * Wraps QThread's termination switch; run() returns at once, so a started thread finishes
 * immediately.
 */
#include "customthread.h"

CustomThread::CustomThread(QObject *parent) : QThread(parent) {}

void CustomThread::setTerminationStatus(bool enabled)
{
    QThread::setTerminationEnabled(enabled);
}

void CustomThread::run() {}
