#pragma once

#include <QWidget>

class ZRControllerSelectionInterface;
class ZRSearchBox;

// The search field and, below it, the controller tabs of the current model.
class ZRSearchWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRSearchWidget(QWidget *parent = nullptr);
    ~ZRSearchWidget() override;

    QString getCurrentController() const;
    // Hides or shows one tab by its controller id; other texts change nothing.
    void setControllerHidden(const QString &controller, bool hidden);
    void setControllerInterfaceHidden(bool hidden);
    // Empties the field; when it is already empty, tells the palette so anyway.
    void clearSearchInput();

signals:
    void sigSearchContentChanged(const QString &searchContent);
    void sigCancelSearch();
    void sigControllerChanged(const QString &controller);

public slots:
    // Shows the tabs a model has and selects its first one; models outside the
    // table leave the tabs as they are.
    void onCurrentDeviceChanged(const QString &device);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZRSearchBox *m_searchBox = nullptr;
    ZRControllerSelectionInterface *m_controllers = nullptr;
};
