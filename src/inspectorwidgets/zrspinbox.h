#pragma once

#include <QSpinBox>

class QLineEdit;
class QValidator;

// A spin box that can keep its text unselected, so arrows and the wheel
// change the value without a highlighted text.
class ZRSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ZRSpinBox(QWidget *parent = nullptr);

    void enableDeselect(bool enable);
    void setValidator(const QValidator *validator);
    const QValidator *validator() const;

private slots:
    void onSelectionChanged();

private:
    QLineEdit *m_lineEdit = nullptr;
    bool m_deselect = false;
};
