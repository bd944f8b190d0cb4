#pragma once

#include "o2.h"

// The OAuth 2.0 client preset for Google's accounts service.
class O2Google : public O2
{
    Q_OBJECT

public:
    explicit O2Google(QObject *parent = nullptr);
};
