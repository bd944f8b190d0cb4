/*
 * Declares a value type that wraps one JSON object and can be copied, kept in lists and passed in
 * a QVariant.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One input as GetInputList or the InputCreated event reports it.
class OBSInput
{
public:
    OBSInput() = default;
    explicit OBSInput(const QJsonObject &data);

    QString inputName() const;
    void setInputName(const QString &value);
    QString inputKind() const;
    void setInputKind(const QString &value);
    QString unversionedInputKind() const;
    void setUnversionedInputKind(const QString &value);
    bool inputMuted() const;
    void setInputMuted(bool value);
    QJsonObject inputSettings() const;
    void setInputSettings(const QJsonObject &value);
    QJsonObject defaultInputSettings() const;
    void setDefaultInputSettings(const QJsonObject &value);
    void setInputData(const QJsonObject &data);
    QJsonObject getInputData() const;

private:
    // The sole state; a default-constructed input holds an empty object.
    QJsonObject d;
};

// Lets Qt containers move inputs as raw memory, which holds as long as the members are themselves
// relocatable.
Q_DECLARE_TYPEINFO(OBSInput, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(OBSInput)
Q_DECLARE_METATYPE(QList<OBSInput>)
