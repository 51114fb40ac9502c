// The language flag and the one place that picks a text pair by it.
#pragma once

#include <string>

// 1 = Chinese texts (the state at every start), 0 = English. Never stored.
extern int g_bChinese;

// Picks the Chinese or the English text of a pair by g_bChinese.
inline const char* Tr(const char* zh, const char* en) { return g_bChinese ? zh : en; }

// A user-visible text in both languages.
struct BiText {
    const char* zh;
    const char* en;
    const char* Pick() const { return Tr(zh, en); }
};
