#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads the fields of one object that OBS sent. A missing (or null) field
// takes its default; a field of another JSON type (a number that is not a
// whole 32-bit value for an int) also reads as the default but marks the
// object as faulty, so the caller can drop it instead of acting on it.
class OBSFieldReader
{
public:
    explicit OBSFieldReader(const QJsonObject &object) : m_object(object) {}

    QString text(const char *key);
    bool flag(const char *key);
    int int32(const char *key);
    double number(const char *key);
    QJsonArray array(const char *key);
    QJsonObject object(const char *key);

    bool isFaulty() const { return !m_fault.isEmpty(); }
    // The first field of the wrong type.
    QString fault() const { return m_fault; }

private:
    // The field's value; undefined for a missing or null one.
    QJsonValue present(const char *key) const;
    void markFault(const char *key);

    QJsonObject m_object;
    QString m_fault;
};
