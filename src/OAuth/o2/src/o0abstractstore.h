#pragma once

#include <QObject>
#include <QString>

// Where an OAuth client keeps its linked state and tokens: text under a key.
class O0AbstractStore : public QObject
{
public:
    explicit O0AbstractStore(QObject *parent = nullptr) : QObject(parent) {}
    virtual QString value(const QString &key, const QString &defaultValue = QString()) = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
};
