// Whether this Windows test program runs under Wine, whose emulation differs from Windows where a
// few tests look (shared COM ports, child processes on an offscreen screen).
#pragma once

#include <QLibrary>
#include <QString>

inline bool UnderWine() {
#ifdef _WIN32
    return QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}
