/*
 * Works on the spin box's own line edit: the validator calls go straight to it, and while
 * deselecting is enabled a new selection is cleared as soon as it is reported.
 */
#include "zrspinbox.h"

#include <QLineEdit>

ZRSpinBox::ZRSpinBox(QWidget *parent) : QSpinBox(parent), m_lineEdit(lineEdit())
{
    connect(m_lineEdit, &QLineEdit::selectionChanged, this, &ZRSpinBox::onSelectionChanged);
}

void ZRSpinBox::enableDeselect(bool enable)
{
    m_deselect = enable;
    if (enable)
        m_lineEdit->deselect();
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
    // deselect() reports a selection change itself; the hasSelectedText() test ends that nested
    // call.
    if (m_deselect && m_lineEdit->hasSelectedText())
        m_lineEdit->deselect();
}
