/*
 * Checks and trims UTF-8 directly on its bytes, without decoding to UTF-16. Trimming returns a
 * view into the caller's bytes, so these must outlive it.
 */
#include "utf8.h"

#include <cstring>

namespace Ostrakon::Core {

namespace {

// Length of the white-space character that starts at `p`, or 0.
int blankAt(const unsigned char *p, qsizetype left)
{
    // Callers pass at least one byte. Longer sequences are compared only when `left` covers them,
    // so a character cut off at the end counts as no blank.
    const unsigned char c = p[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c == 0xC2 && left >= 2 && p[1] == 0xA0)
        return 2;
    if (left < 3)
        return 0;
    const unsigned a = p[1], b = p[2];
    if (c == 0xE1 && a == 0x9A && b == 0x80)
        return 3; // U+1680
    if (c == 0xE2 && a == 0x80 && ((b >= 0x80 && b <= 0x8A) || b == 0xA8 || b == 0xA9 || b == 0xAF))
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && a == 0x81 && b == 0x9F)
        return 3; // U+205F
    if (c == 0xE3 && a == 0x80 && b == 0x80)
        return 3; // U+3000
    if (c == 0xEF && a == 0xBB && b == 0xBF)
        return 3; // U+FEFF
    return 0;
}

// Length of the white-space character that ends just before `end`, or 0.
int blankBefore(const unsigned char *begin, const unsigned char *end)
{
    const qsizetype left = end - begin;
    // The length must match exactly: for a text ending in C2 A0, length 1 sees only A0 and fails,
    // and length 2 matches the no-break space.
    for (int length : {1, 2, 3}) {
        if (left >= length && blankAt(end - length, length) == length)
            return length;
    }
    return 0;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // The mask picks the top bit of each byte; one set bit means that a non-ASCII byte is
            // among the eight.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned min;
        unsigned cp;
        // C0 and C1 could only start overlong forms, so they fall through to the rejection below.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and `extra` more must fit in what is left.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong forms, values beyond Unicode and surrogates. E0 80 80, for example,
        // decodes to 0, below the minimum of 0x800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QByteArrayView trimmedUtf8(QByteArrayView bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    while (begin < end) {
        const int length = blankAt(begin, end - begin);
        if (length == 0)
            break;
        begin += length;
    }
    // Stopping at `begin` makes a text of blanks only end as an empty view.
    while (end > begin) {
        const int length = blankBefore(begin, end);
        if (length == 0)
            break;
        end -= length;
    }
    return QByteArrayView(reinterpret_cast<const char *>(begin), end - begin);
}

} // namespace Ostrakon::Core
