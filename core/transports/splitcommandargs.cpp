/*
 * Cuts an argument line into tokens in one pass from left to right, without escapes or any shell
 * expansion.
 */
#include "splitcommandargs.h"

namespace Ostrakon::Core {

namespace {

// White space and line terminators as ECMAScript's \s knows them.
bool isBlank(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

QStringList splitCommandArgs(const QString &text)
{
    QStringList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        if (isBlank(c)) {
            ++i;
            continue;
        }
        // A quote counts only at the start of a token: --x "a b" gives --x and a b, while a"b c"
        // gives a"b and c". An empty pair of quotes gives an empty argument.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = text.indexOf(QChar(c), i + 1);
            if (close >= 0) {
                tokens.append(text.mid(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        // A quote that is never closed also lands here and stays in the token as an ordinary
        // character.
        qsizetype end = i;
        while (end < n && !isBlank(text.at(end).unicode()))
            ++end;
        tokens.append(text.mid(i, end - i));
        i = end;
    }
    return tokens;
}

} // namespace Ostrakon::Core
