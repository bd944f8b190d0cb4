#pragma once

#include <QIcon>
#include <QPushButton>

class QMenu;

// The soundboard play action's play type: what a press does to a sound that
// is already playing. The entry's position is the setting "actionType".
class AudioPlayTypeSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AudioPlayTypeSelectButton(QWidget *parent = nullptr);
    ~AudioPlayTypeSelectButton() override;

    // 0 to 3 becomes the current type and its text is shown; no signal.
    void setCurrentIndex(int index);
    void setCurrentText(const QString &text);
    int currentIndex() const { return m_currentIndex; }

    void showMenu();
    QMenu *menu() const { return m_menu; }

signals:
    void audioPlayTypeChanged(int actionType);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
    int m_currentIndex = 0;
};
