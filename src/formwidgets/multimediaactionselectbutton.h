#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

class QMenu;

// A menu button for a media action, with one menu per controller kind: ten
// actions for a key ("Keypad"), two for a knob ("Knob"). Outside the button
// an action is known by its practical index; inside, by its menu position,
// where separators count too.
class MultimediaActionSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MultimediaActionSelectButton(QWidget *parent = nullptr);
    ~MultimediaActionSelectButton() override;

    // "Keypad" or "Knob" fills the menu anew; other texts leave it as it was.
    void setController(const QString &controller);
    int getPracticalMultimediaActionIndex(int menuPosition) const;
    int getMultimediaMenuActionIndex(int practicalIndex) const;
    void setCurrentIndex(int practicalIndex);
    void setCurrentText(const QString &text);

    void showMenu();
    QMenu *menu() const { return m_menu; }
    int currentMenuPosition() const { return m_currentIndex; }

signals:
    void multimediaActionChanged(int actionIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
    int m_currentIndex = 0;
    QString m_controller;
};
