/*
 * Clears selections by listening to the line edit's selectionChanged signal, connected only while
 * deselection is enabled.
 */
#include "zrspinbox.h"

#include <QLineEdit>

ZRSpinBox::ZRSpinBox(QWidget *parent) : QSpinBox(parent), m_lineEdit(lineEdit())
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

ZRSpinBox::~ZRSpinBox() = default;

void ZRSpinBox::enableDeselect(bool enable)
{
    // The unique connection makes repeated enabling harmless, so one disable is enough.
    if (enable)
        connect(m_lineEdit, &QLineEdit::selectionChanged, this, &ZRSpinBox::onSelectionChanged,
                Qt::UniqueConnection);
    else
        disconnect(m_lineEdit, &QLineEdit::selectionChanged, this, &ZRSpinBox::onSelectionChanged);
}

void ZRSpinBox::setValidator(const QValidator *validator)
{
    m_lineEdit->setValidator(validator);
}

const QValidator *ZRSpinBox::validator() const
{
    return m_lineEdit->validator();
}

void ZRSpinBox::onSelectionChanged()
{
    // deselect() can emit selectionChanged again; this check ends the repeat.
    if (m_lineEdit->hasSelectedText())
        m_lineEdit->deselect();
}
