#pragma once

#include <QMainWindow>

// The main window. For now it runs the start-up check and shows an empty
// window; the panels are added as they are built.
class Corvalinth : public QMainWindow
{
    Q_OBJECT

public:
    explicit Corvalinth(QWidget *parent = nullptr);
    ~Corvalinth() override;
};
