#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class ZRMultiActionListWidget;

// The page of the multi-action editor, shown by the main window in place of
// the key canvas: a title bar with the return button above the item list. It
// binds the list to the key, relays the list's picked item to the inspector
// and item titles edited there back to the list, and reports the return.
class ZRMultiActionConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRMultiActionConfigWidget(QWidget *parent = nullptr);

    void setMultiActionPointer(QObject *key);
    QObject *multiActionPointer() const { return multiActionKey.data(); }
    ZRMultiActionListWidget *listWidget() const { return subActionList; }
    QPushButton *returnButton() const { return returnToCanvasButton; }

public slots:
    void setMultiActionTitle(const QString &title, int itemIndex);

signals:
    void sigMultiActionCurrentItemChanged(int itemRow, const QString &actionUUID);
    void sigMultiActionConfigCompleted();
    // Declared for the main window's wiring; the page never emits them.
    void sigShowMultiActionDelaysConfigWidget();
    void sigHideMultiActionDelaysConfigWidget();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *returnToCanvasButton = nullptr;
    ZRMultiActionListWidget *subActionList = nullptr;
    QPointer<QObject> multiActionKey;
};
