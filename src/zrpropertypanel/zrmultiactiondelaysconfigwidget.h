#pragma once

#include <QWidget>

class ZRSpinBox;

// The two delays of one multi-action item as the inspector shows them under
// the item's form: the hold time (key press to key release) and the gap
// before the next item, each 1 to 5000 ms. The widget only shows and reports
// the numbers; the inspector stores them in the item.
//
// Showing values never reports them: only a change the user makes is
// reported, with both values (typed numbers once committed, arrow steps each).
class ZRMultiActionDelaysConfigWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MinimumDelay = 1;
    static constexpr int MaximumDelay = 5000;

    explicit ZRMultiActionDelaysConfigWidget(QWidget *parent = nullptr);

    // Shows the two values, clamped to the fields' range; reports nothing.
    void setMultiActionDelays(int delay1, int delay2);
    int holdTime() const;
    int gap() const;
    // Takes a number typed but not yet committed in either field, so that it
    // is reported before the fields show another item.
    void commitTypedValues();

signals:
    void sigDelaysChanged(int delay1, int delay2);

public slots:
    void onDelaysChanged(int);

private:
    ZRSpinBox *holdTimeField = nullptr;
    ZRSpinBox *gapField = nullptr;
};
