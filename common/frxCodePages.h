#pragma once

// Conversion between 8-bit code pages and UTF-16.
//
// Built-in code pages: 1251 (Cyrillic, the system code page of this
// program), 1252 (Western European), 28591 (ISO 8859-1, identity on the
// first 256 code points) and 65001 (UTF-8). Bytes that a Windows code page
// leaves undefined (0x98 in 1251; 0x81, 0x8D, 0x8F, 0x90, 0x9D in 1252) map
// to the C1 control of the same value, so every byte string survives a round
// trip. Characters without a byte in the target code page become '?'.
// Asking for any other code page raises EfrxError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

inline constexpr int frxCP_Cyrillic = 1251;
inline constexpr int frxCP_Western = 1252;
inline constexpr int frxCP_Latin1 = 28591;
inline constexpr int frxCP_UTF8 = 65001;

// The system's 8-bit code page.
inline constexpr int frxSystemCodePage = frxCP_Cyrillic;

bool frxIsCodePageSupported(int codePage);

// 8-bit text to UTF-16.
QString frxAnsiToWide(QByteArrayView bytes, int codePage = frxSystemCodePage);

// UTF-16 to 8-bit text. When lossless is given it is set to false if any
// character had no byte in the code page (and was replaced by '?').
QByteArray frxWideToAnsi(QStringView text, int codePage = frxSystemCodePage,
                         bool *lossless = nullptr);
