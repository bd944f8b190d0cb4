#pragma once

#include <QPushButton>
#include <QStringList>

class QMenu;

// The menu button of the hotkey picker: its cascading menu offers every key
// by the name of the key-name table and reports the name of the key picked.
class HotkeySelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HotkeySelectButton(QWidget *parent = nullptr);
    ~HotkeySelectButton() override;

    // Rebuilds the menu and runs it beside the button.
    void showMenu();
    // Rebuilds the menu.
    void resetMenu();
    QMenu *menu() const { return m_menu; }

    // Every key name of the menu, in menu order (submenus in place).
    static QStringList keyNames();

signals:
    void selectHotKey(const QString &key);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
};
