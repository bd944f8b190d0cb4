#pragma once

#include <QHash>
#include <QIcon>
#include <QPushButton>
#include <QStringList>

class QMenu;

// A drop-down chooser: a push button showing the current item's text that
// opens a menu of its items below itself on a left click, with a check mark
// on the current item. Separators are empty items.
class ZRBaseSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRBaseSelectButton(QWidget *parent = nullptr);
    ~ZRBaseSelectButton() override;

    // Replaces the items with the texts, repeats dropped (the first stays).
    // The current index, the button text and the UUID map are kept.
    void setItems(const QStringList &items);
    void addItem(const QString &text);
    void addSeparatorItem();
    // Inserts before the item at index; at or past the end (or below 0) appends.
    void insertItem(int index, const QString &text);
    // Removes the first item equal to the text.
    void removeItem(const QString &text);
    // No items, index 0, empty button text.
    void clearItems();

    QString getItem(int index) const;
    QStringList getItems() const;
    bool existItem(const QString &text, int &index) const;

    void setDefaultItem(const QString &text);
    void setDefaultItem(int index);
    QString getDefaultItem() const;
    int getDefaultItemIndex() const;

    // A map kept for the button's user (item index to action UUID).
    void setItemIndexUUID(const QHash<int, QString> &map);
    QHash<int, QString> getItemIndexUUID() const;

    // Opens the menu below the button and takes the user's choice.
    void showMenu();

    // The menu, for tests and for styling.
    QMenu *menu() const { return m_menu; }

signals:
    void sigIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void markCurrentEntry();

    QStringList m_items;
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
    int m_currentIndex = -1;
    QHash<int, QString> m_itemIndexUUID;
};
