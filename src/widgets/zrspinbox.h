#pragma once

#include <QSpinBox>

class QLineEdit;
class QValidator;

// A spin box that can keep its text unselected: while deselection is enabled,
// any selection in its field is removed at once. It has no context menu.
class ZRSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ZRSpinBox(QWidget *parent = nullptr);
    ~ZRSpinBox() override;

    void enableDeselect(bool enable);
    void setValidator(const QValidator *validator);
    const QValidator *validator() const;

private slots:
    void onSelectionChanged();

private:
    QLineEdit *m_lineEdit = nullptr;
};
