#include "corvalinth.h"

Corvalinth::Corvalinth(QWidget *parent)
    : QMainWindow(parent)
{
    resize(1100, 720);
}

Corvalinth::~Corvalinth() = default;
