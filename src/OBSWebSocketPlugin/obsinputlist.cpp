/*
 * Keeps inputs in list order together with an index from name to position, so work on a name
 * starts from a hash. Three parallel lists hold the input, its name and a removed flag at the same
 * position. A removal or rename first takes the position out of the index and then edits the
 * lists; a renamed input is indexed again under its new name. Positions stay fixed until sweep()
 * closes the holes and rebuilds both hashes.
 */
#include "OBSWebSocketPlugin/obsinputlist.h"

#include <algorithm>

namespace {
// Holes are swept once they outnumber the inputs and are at least this many.
constexpr qsizetype kObsInputHolesBeforeSweep = 32;
} // namespace

OBSInputList::OBSInputList(const QList<OBSInput> &inputs)
    : m_inputs(inputs), m_removed(inputs.size(), false), m_live(inputs.size())
{
    m_names.reserve(inputs.size());
    m_first.reserve(inputs.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        m_names.append(inputs.at(i).inputName());
        index(i, m_names.last());
    }
}

// Files a position that the name does not have yet, keeping the lowest one in m_first. With 5 in
// m_first and 8 in m_later, adding 3 gives 3 and {5, 8}, while adding 6 gives 5 and {6, 8}.
void OBSInputList::index(qsizetype position, const QString &name)
{
    const auto first = m_first.find(name);
    if (first == m_first.end()) {
        m_first.insert(name, position);
        return;
    }
    // This creates an empty list for a name seen twice, but both ways on put a position into it.
    // unindexFirst() relies on that, as takeFirst() needs an element.
    QList<qsizetype> &later = m_later[name];
    if (position < first.value()) {
        // Every later position is above the old first one.
        later.prepend(first.value());
        first.value() = position;
        return;
    }
    later.insert(std::lower_bound(later.begin(), later.end(), position), position);
}

qsizetype OBSInputList::unindexFirst(const QString &name)
{
    const auto first = m_first.find(name);
    if (first == m_first.end())
        return -1;
    const qsizetype position = first.value();
    const auto later = m_later.find(name);
    if (later == m_later.end()) {
        m_first.erase(first);
        return position;
    }
    first.value() = later->takeFirst();
    if (later->isEmpty())
        m_later.erase(later);
    return position;
}

void OBSInputList::append(const OBSInput &input)
{
    m_inputs.append(input);
    m_names.append(input.inputName());
    m_removed.append(false);
    ++m_live;
    index(m_inputs.size() - 1, m_names.last());
}

bool OBSInputList::removeFirst(const QString &inputName, OBSInput *removed)
{
    const qsizetype position = unindexFirst(inputName);
    if (position < 0)
        return false;
    if (removed)
        *removed = m_inputs.at(position);
    // The slot stays, so later positions do not shift; a default input replaces the old data. The
    // copy for the caller has to be taken before this.
    m_inputs[position] = OBSInput();
    m_names[position].clear();
    m_removed[position] = true;
    --m_live;
    const qsizetype holes = m_inputs.size() - m_live;
    // With 40 inputs, the 32nd removal sweeps (32 holes, 8 live). With 100 inputs it waits for the
    // 51st (51 holes, 49 live).
    if (holes >= kObsInputHolesBeforeSweep && holes > m_live)
        sweep();
    return true;
}

void OBSInputList::sweep()
{
    QList<OBSInput> inputs;
    QList<QString> names;
    inputs.reserve(m_live);
    names.reserve(m_live);
    for (qsizetype i = 0; i < m_inputs.size(); ++i) {
        if (!m_removed.at(i)) {
            inputs.append(m_inputs.at(i));
            names.append(m_names.at(i));
        }
    }
    m_inputs = inputs;
    m_names = names;
    m_removed = QList<bool>(m_inputs.size(), false);
    m_first.clear();
    m_later.clear();
    for (qsizetype i = 0; i < m_names.size(); ++i)
        index(i, m_names.at(i));
}

// The input keeps its place in the list, so it can become the first of its new name: position 2
// renamed to a name held by position 5 pushes 5 into m_later.
bool OBSInputList::renameFirst(const QString &oldName, const QString &newName, OBSInput *renamed)
{
    const qsizetype position = unindexFirst(oldName);
    if (position < 0)
        return false;
    m_inputs[position].setInputName(newName);
    m_names[position] = newName;
    index(position, newName);
    if (renamed)
        *renamed = m_inputs.at(position);
    return true;
}

bool OBSInputList::setMutedOfFirst(const QString &inputName, bool muted)
{
    const auto first = m_first.constFind(inputName);
    if (first == m_first.constEnd())
        return false;
    m_inputs[first.value()].setInputMuted(muted);
    return true;
}

// The pointer leads into m_inputs and must not be kept across a change to the list.
const OBSInput *OBSInputList::first(const QString &inputName) const
{
    const auto first = m_first.constFind(inputName);
    return first == m_first.constEnd() ? nullptr : &m_inputs.at(first.value());
}

QList<OBSInput> OBSInputList::toList() const
{
    if (m_live == m_inputs.size())
        return m_inputs;
    QList<OBSInput> list;
    list.reserve(m_live);
    forEach([&list](const OBSInput &input, const QString &) { list.append(input); });
    return list;
}
