#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "OBSWebSocketPlugin/obsinput.h"

// OBS's inputs in the order OBS listed them, followed by those created since,
// with an index by name. OBS may report two inputs of one name; the first
// one in list order is the one every look-up by name finds. Appending,
// removing, renaming and looking up an input by name do not walk the list.
//
// A removed input leaves a hole that later removals sweep away together
// (when the holes outnumber the inputs), so positions in the index stay
// valid until then.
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
    qsizetype size() const { return m_live; }
    bool isEmpty() const { return m_live == 0; }

    // In list order, with each input's name.
    template<typename Visit>
    void forEach(Visit visit) const
    {
        for (qsizetype i = 0; i < m_inputs.size(); ++i) {
            if (!m_removed.at(i))
                visit(m_inputs.at(i), m_names.at(i));
        }
    }

private:
    void index(qsizetype position, const QString &name);
    // The position of the name's first input, taken out of the index; -1 when none.
    qsizetype unindexFirst(const QString &name);
    void sweep();

    QList<OBSInput> m_inputs;
    QList<QString> m_names;
    QList<bool> m_removed;
    QHash<QString, qsizetype> m_first;        // first position of each name
    QHash<QString, QList<qsizetype>> m_later; // further positions of a name, ascending
    qsizetype m_live = 0;
};
