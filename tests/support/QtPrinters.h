// Readable GoogleTest output for Qt's text types.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must be in the namespace
// of Qt's own types, which a Qt build can rename.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << "{\n";
    for (const auto& text : list) {
        *out << "  \"" << text.toStdString() << "\"\n";
    }
    *out << '}';
}
QT_END_NAMESPACE
