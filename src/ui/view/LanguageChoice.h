// The language the editor starts in: the one the user chose last (the language button), or, at
// the very first start, the system's (Chinese for a Chinese locale, English for any other).
#pragma once

class QLocale;
class QSettings;

namespace LanguageChoice {

constexpr const char* kKey = "Language";

// True for Chinese. settings: the editor's own store unless given.
bool StartsInChinese(const QLocale& system, QSettings* settings = nullptr);
// Kept for the next start.
void Remember(bool chinese, QSettings* settings = nullptr);

} // namespace LanguageChoice
