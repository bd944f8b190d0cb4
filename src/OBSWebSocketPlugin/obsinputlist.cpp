#include "OBSWebSocketPlugin/obsinputlist.h"

#include <algorithm>

OBSInputList::OBSInputList(const QList<OBSInput> &inputs)
{
    for (const OBSInput &input : inputs)
        append(input);
}

void OBSInputList::append(const OBSInput &input)
{
    const quint64 serial = m_nextSerial++;
    m_inputs.insert(serial, input);
    // The newest serial is the largest: the name's list stays ascending.
    m_byName[input.inputName()].append(serial);
}

bool OBSInputList::removeFirst(const QString &inputName, OBSInput *removed)
{
    const auto found = m_byName.find(inputName);
    if (found == m_byName.end() || found->isEmpty())
        return false;
    const quint64 serial = found->takeFirst();
    if (found->isEmpty())
        m_byName.erase(found);
    const OBSInput input = m_inputs.take(serial);
    if (removed)
        *removed = input;
    return true;
}

bool OBSInputList::renameFirst(const QString &oldName, const QString &newName, OBSInput *renamed)
{
    const auto found = m_byName.find(oldName);
    if (found == m_byName.end() || found->isEmpty())
        return false;
    if (oldName == newName) {
        if (renamed)
            *renamed = m_inputs.value(found->first());
        return true;
    }
    const quint64 serial = found->takeFirst();
    if (found->isEmpty())
        m_byName.erase(found);
    OBSInput &input = m_inputs[serial];
    input.setInputName(newName);
    QList<quint64> &serials = m_byName[newName];
    serials.insert(std::lower_bound(serials.begin(), serials.end(), serial), serial);
    if (renamed)
        *renamed = input;
    return true;
}

bool OBSInputList::setMutedOfFirst(const QString &inputName, bool muted)
{
    const auto found = m_byName.constFind(inputName);
    if (found == m_byName.constEnd() || found->isEmpty())
        return false;
    m_inputs[found->first()].setInputMuted(muted);
    return true;
}

const OBSInput *OBSInputList::first(const QString &inputName) const
{
    const auto found = m_byName.constFind(inputName);
    if (found == m_byName.constEnd() || found->isEmpty())
        return nullptr;
    const auto input = m_inputs.constFind(found->first());
    return input == m_inputs.constEnd() ? nullptr : &input.value();
}

QList<OBSInput> OBSInputList::toList() const
{
    return m_inputs.values();
}
