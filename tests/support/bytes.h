#pragma once

#include <QByteArray>

#include <initializer_list>

// Bytes written as numbers, as the protocol tables list them: bytes({0x00, 0x70, 0x01}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
