#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "OBSWebSocketPlugin/obsinput.h"

// OBS's inputs in the order OBS listed them, followed by those created since,
// with an index by name. OBS may report two inputs of one name; the first
// one in list order is the one every look-up by name finds. Appending,
// removing, renaming and looking up an input by name do not walk the list.
class OBSInputList
{
public:
    OBSInputList() = default;
    explicit OBSInputList(const QList<OBSInput> &inputs);

    void append(const OBSInput &input);
    // The first input of that name; false when there is none.
    bool removeFirst(const QString &inputName, OBSInput *removed = nullptr);
    bool renameFirst(const QString &oldName, const QString &newName, OBSInput *renamed = nullptr);
    bool setMutedOfFirst(const QString &inputName, bool muted);
    // The first input of that name, or nullptr.
    const OBSInput *first(const QString &inputName) const;

    QList<OBSInput> toList() const;
    qsizetype size() const { return m_inputs.size(); }
    bool isEmpty() const { return m_inputs.isEmpty(); }

    // In list order.
    template<typename Visit>
    void forEach(Visit visit) const
    {
        for (const OBSInput &input : m_inputs)
            visit(input);
    }

private:
    // Serial numbers give the list order; the index keeps, per name, the
    // serials of its inputs in ascending order.
    QMap<quint64, OBSInput> m_inputs;
    QHash<QString, QList<quint64>> m_byName;
    quint64 m_nextSerial = 0;
};
