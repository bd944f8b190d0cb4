#pragma once

#include <QRadioButton>

class QLabel;

// A radio button whose text is a word-wrapped label beside the indicator; a
// click anywhere on the widget, the text included, toggles it.
class ZRRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit ZRRadioButton(QWidget *parent = nullptr);

    // Sets the label's text and the button's own (accessible) text.
    void setText(const QString &text);
    QLabel *textLabel() const { return m_textLabel; }

    // Invalid: the layout and the size policy decide the size.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QLabel *m_textLabel = nullptr;
};
