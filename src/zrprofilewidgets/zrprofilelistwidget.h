#pragma once

#include <QListWidget>
#include <QPoint>

class QDropEvent;
class QMenu;

// The scene list of the settings window: one row per main profile with an
// icon, the profile's name and the icon of its bound application. Rows are
// reordered by drag and drop, renamed in place and offer Rename, Delete and
// Export in a context menu. The list knows nothing of profiles: it keeps three
// texts per row and reports every change the user makes through its signals.
class ZRProfileListWidget : public QListWidget
{
    Q_OBJECT

public:
    // The row data.
    enum Role {
        IconPathRole = Qt::UserRole + 1,
        ProfileNameRole = Qt::UserRole + 2,
        AppIdentifierRole = Qt::UserRole + 3,
    };
    static constexpr int RowHeight = 40;

    explicit ZRProfileListWidget(QWidget *parent = nullptr);
    ~ZRProfileListWidget() override;

    QListWidgetItem *addCustomItem(const QString &iconPath, const QString &profileName,
                                   const QString &appIdentifier);
    QListWidgetItem *insertCustomItem(int row, const QString &iconPath, const QString &profileName,
                                      const QString &appIdentifier);
    void setAppIdentifier(QListWidgetItem *item, const QString &appIdentifier);
    // Called by the delegate once an in-place rename was confirmed.
    void editorTextChanged(QListWidgetItem *item, const QString &newProfileName);

    // Moves the row pressed last to where the event drops it.
    void handleItemDragAndDrop(QDropEvent *event);
    // Builds the context menu and runs it at the global position.
    void showItemMenu(const QPoint &globalPosition);
    // Fills the context menu afresh (also for tests: itemMenu()).
    void buildItemMenu();
    QMenu *itemMenu() const { return m_menu; }

public slots:
    void onTriggeredRenameProfile();
    void onTriggeredDeleteProfile();
    void onTriggeredExportProfile();

signals:
    void sigProfileItemPositionChanged(int oldIndex, int newIndex);
    void sigProfileNameChanged(QListWidgetItem *item, QString newProfileName);
    void sigRemoveProfile();
    void sigExportProfile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QListWidgetItem *makeItem(const QString &iconPath, const QString &profileName,
                              const QString &appIdentifier) const;

    QPoint m_pressPosition;
    QMenu *m_menu = nullptr;
};
