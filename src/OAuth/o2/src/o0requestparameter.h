#pragma once

#include <QByteArray>

// One name and value of a request (UTF-8 text).
struct O0RequestParameter
{
    O0RequestParameter(const QByteArray &n, const QByteArray &v) : name(n), value(v) {}
    bool operator==(const O0RequestParameter &other) const
    {
        return name == other.name && value == other.value;
    }
    QByteArray name;
    QByteArray value;
};
