/*
 * Converts domain name labels between Unicode and Punycode and judges whether a Unicode label may
 * stand in a name. Encoder and decoder mirror each other: they share the parameters and adapt(),
 * so a change to the digit arithmetic of one must be made in the other. isValidULabel() looks at a
 * single label, first by code point and then by neighbours, while satisfiesBidiRule() needs the
 * labels of a whole name together, because one right-to-left label changes what the others may
 * hold. No state is kept between calls, and the four public functions do not call one another, so
 * a caller combines them itself.
 */
#include "idna.h"

#include <QChar>

#include <algorithm>

namespace Ostrakon::Core {

namespace {

// Both directions must use these same values, or one would read back something other than what the
// other wrote.
constexpr char32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr char32_t kInitialBias = 72, kInitialN = 128;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Recomputes the bias after each inserted code point, so that the next number gets thresholds near
// its likely size. The loop runs while delta is above 35 * 26 / 2 = 455. For "bücher" the first
// delta is 745 with 6 points: 745 / 700 = 1, 1 + 1 / 6 = 1, and the new bias is 36 * 1 / 39 = 0.
// `points` must not be 0.
char32_t adapt(char32_t delta, char32_t points, bool first)
{
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    char32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Letters of either case count 0 to 25 and digits 26 to 35; -1 makes the decoder give up.
int digitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0') + 26;
    if (c >= 'a' && c <= 'z')
        return int(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A');
    return -1;
}

// The inverse of digitValue(), writing lower case; `d` must be below 36.
char32_t digitChar(char32_t d)
{
    return d < 26 ? U'a' + d : U'0' + (d - 26);
}

QChar::Category category(char32_t c)
{
    return QChar::category(c);
}

bool isMark(char32_t c)
{
    const auto cat = category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
        || cat == QChar::Mark_Enclosing;
}

QChar::Script script(char32_t c)
{
    return QChar::script(c);
}

// Arabic letters that join only on their right (Joining_Type R); the other letters of the
// joining scripts join on both sides (D).
bool joinsRightOnly(char32_t c)
{
    return (c >= 0x0622 && c <= 0x0625) || c == 0x0627 || c == 0x0629
        || (c >= 0x062F && c <= 0x0632) || c == 0x0648 || (c >= 0x0671 && c <= 0x0673)
        || (c >= 0x0675 && c <= 0x0677) || (c >= 0x0688 && c <= 0x0699) || c == 0x06C0
        || (c >= 0x06C3 && c <= 0x06CB) || c == 0x06CD || c == 0x06CF || c == 0x06D2 || c == 0x06D3
        || c == 0x06D5 || c == 0x06EE || c == 0x06EF;
}

// Goes by script and general category, so the marks and digits of these scripts do not count as
// joining letters.
bool joins(char32_t c)
{
    const auto s = script(c);
    return (s == QChar::Script_Arabic || s == QChar::Script_Syriac || s == QChar::Script_Nko
               || s == QChar::Script_Mongolian)
        && category(c) == QChar::Letter_Other;
}

bool transparent(char32_t c)
{
    return category(c) == QChar::Mark_NonSpacing || category(c) == QChar::Mark_Enclosing
        || category(c) == QChar::Other_Format;
}

// RFC 5892 appendix A.1: ZERO WIDTH NON-JOINER after a virama, or between a letter joining
// on its left and one joining on its right (transparent marks aside).
bool zwnjAllowed(std::u32string_view label, size_t at)
{
    if (at > 0 && QChar::combiningClass(label[at - 1]) == 9)
        return true;
    // The nearest letter before must be able to join onwards, so U+0627, which joins on its right
    // only, refuses the label here. The letter after may be of either kind. ZERO WIDTH NON-JOINER
    // is itself a format character, hence the explicit stop at it in both loops.
    size_t before = at;
    while (before > 0 && transparent(label[before - 1]) && label[before - 1] != 0x200C)
        --before;
    if (before == 0 || !joins(label[before - 1]) || joinsRightOnly(label[before - 1]))
        return false;
    size_t after = at + 1;
    while (after < label.size() && transparent(label[after]) && label[after] != 0x200C)
        ++after;
    return after < label.size() && joins(label[after]);
}

bool allowedCodePoint(char32_t c)
{
    // RFC 5892 section 2.6 exceptions.
    switch (c) {
    case 0x00DF:
    case 0x03C2:
    case 0x06FD:
    case 0x06FE:
    case 0x0F0B:
    case 0x3007:
        return true;
    case 0x0640:
    case 0x07FA:
    case 0x302E:
    case 0x302F:
    case 0x3031:
    case 0x3032:
    case 0x3033:
    case 0x3034:
    case 0x3035:
    case 0x303B:
        return false;
    case 0x00B7:
    case 0x0375:
    case 0x05F3:
    case 0x05F4:
    case 0x30FB:
    case 0x200C:
    case 0x200D:
        return true; // allowed in context, checked apart
    default:
        break;
    }
    if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
        return true;
    // ASCII upper case ends here as well, so a label has to be lowercased before it is checked.
    if (c < 0x80)
        return false;
    switch (category(c)) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Other:
    case QChar::Letter_Modifier:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        // Upper and title case are not stable under case folding; symbols, punctuation,
        // spaces and the rest are not letters of any word.
        return false;
    }
}

} // namespace

std::optional<std::u32string> Idna::decodePunycode(std::u32string_view input)
{
    std::u32string output;
    // The last hyphen separates the literal ASCII part from the digits: "bcher-kva" gives "bcher"
    // and "kva". Without a hyphen the whole input is digits.
    const size_t delimiter = input.rfind('-');
    size_t in = 0;
    if (delimiter != std::u32string_view::npos) {
        for (size_t i = 0; i < delimiter; ++i) {
            if (input[i] >= 0x80)
                return std::nullopt;
            output += input[i];
        }
        in = delimiter + 1;
    }
    char32_t n = kInitialN, bias = kInitialBias;
    // Each round reads one number and turns it into a code point and a position. In "bcher-kva"
    // the digits 10, 21 and 0 have weights 1, 35 and 1225, so i = 10 + 735 = 745. With 6 possible
    // positions, 745 / 6 = 124 gives 128 + 124 = 252 (ü) and 745 % 6 = 1 puts it after the "b".
    std::uint64_t i = 0;
    while (in < input.size()) {
        const std::uint64_t oldi = i;
        std::uint64_t w = 1;
        for (char32_t k = kBase;; k += kBase) {
            if (in >= input.size())
                return std::nullopt;
            const int digit = digitValue(input[in++]);
            if (digit < 0)
                return std::nullopt;
            i += std::uint64_t(digit) * w;
            // Stops a hostile run of digits while i still fits easily; so large an i would push n
            // past the last code point anyway.
            if (i > kMaxCodePoint * std::uint64_t(output.size() + 1) + kMaxCodePoint)
                return std::nullopt;
            const char32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            // A digit below the threshold is the last one of its number.
            if (char32_t(digit) < t)
                break;
            w *= kBase - t;
            if (w > kMaxCodePoint * 64)
                return std::nullopt;
        }
        const std::uint64_t length = output.size() + 1;
        bias = adapt(char32_t(i - oldi), char32_t(length), oldi == 0);
        const std::uint64_t next = n + i / length;
        // Surrogates are not characters, so they are refused along with values beyond Unicode.
        if (next > kMaxCodePoint || (next >= 0xD800 && next <= 0xDFFF))
            return std::nullopt;
        n = char32_t(next);
        i %= length;
        output.insert(output.begin() + std::ptrdiff_t(i), n);
        // The next search starts behind the character just inserted.
        ++i;
    }
    return output;
}

std::optional<std::u32string> Idna::encodePunycode(std::u32string_view input)
{
    std::u32string output;
    for (char32_t c : input)
        if (c < 0x80)
            output += c;
    const size_t basic = output.size();
    size_t handled = basic;
    // The delimiter is written only after a literal part, which the decoder relies on to tell the
    // two forms apart.
    if (basic > 0)
        output += '-';
    char32_t n = kInitialN, bias = kInitialBias;
    std::uint64_t delta = 0;
    while (handled < input.size()) {
        char32_t m = kMaxCodePoint + 1;
        // Code points are handled in ascending order: m is the smallest one not yet written.
        for (char32_t c : input)
            if (c >= n && c < m)
                m = c;
        delta += std::uint64_t(m - n) * (handled + 1);
        n = m;
        // For "bücher", delta is (252 - 128) * 6 = 744, the "b" before the ü makes it 745, and the
        // digits 10, 21 and 0 come out as "kva".
        for (char32_t c : input) {
            if (c < n)
                ++delta;
            if (c == n) {
                std::uint64_t q = delta;
                for (char32_t k = kBase;; k += kBase) {
                    const char32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t)
                        break;
                    output += digitChar(char32_t(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                output += digitChar(char32_t(q));
                bias = adapt(char32_t(delta), char32_t(handled + 1), handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return output;
}

bool Idna::isValidULabel(std::u32string_view label)
{
    if (label.empty() || label.front() == '-' || label.back() == '-')
        return false;
    // Hyphens in third and fourth place are kept for prefixes such as "xn--".
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-')
        return false;
    if (isMark(label.front()))
        return false;
    bool arabicIndic = false, extendedArabicIndic = false, kanaOrHan = false, katakanaDot = false;
    for (size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (!allowedCodePoint(c))
            return false;
        // The two digit sets may each appear, but not together; that is only known after the loop.
        arabicIndic = arabicIndic || (c >= 0x0660 && c <= 0x0669);
        extendedArabicIndic = extendedArabicIndic || (c >= 0x06F0 && c <= 0x06F9);
        const auto s = script(c);
        // The dot itself must not count, or it would satisfy its own condition.
        kanaOrHan = kanaOrHan
            || ((s == QChar::Script_Hiragana || s == QChar::Script_Katakana
                    || s == QChar::Script_Han)
                && c != 0x30FB);
        katakanaDot = katakanaDot || c == 0x30FB;
        switch (c) {
        case 0x00B7: // MIDDLE DOT, only in "l·l"
            if (i == 0 || i + 1 == label.size() || label[i - 1] != 'l' || label[i + 1] != 'l')
                return false;
            break;
        case 0x0375: // GREEK LOWER NUMERAL SIGN, before Greek
            if (i + 1 == label.size() || script(label[i + 1]) != QChar::Script_Greek)
                return false;
            break;
        case 0x05F3: // HEBREW PUNCTUATION GERESH and GERSHAYIM, after Hebrew
        case 0x05F4:
            if (i == 0 || script(label[i - 1]) != QChar::Script_Hebrew)
                return false;
            break;
        case 0x200D: // ZERO WIDTH JOINER, after a virama
            if (i == 0 || QChar::combiningClass(label[i - 1]) != 9)
                return false;
            break;
        case 0x200C:
            if (!zwnjAllowed(label, i))
                return false;
            break;
        default:
            break;
        }
    }
    if (arabicIndic && extendedArabicIndic)
        return false;
    if (katakanaDot && !kanaOrHan)
        return false;
    return true;
}

bool Idna::satisfiesBidiRule(const std::vector<std::u32string> &labels)
{
    const auto rtl = [](QChar::Direction d) {
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    };
    bool anyRtl = false;
    for (const auto &label : labels)
        for (char32_t c : label)
            anyRtl = anyRtl || rtl(QChar::direction(c));
    if (!anyRtl)
        return true;
    for (const auto &label : labels) {
        if (label.empty())
            continue;
        // Once the name holds right-to-left text, a label such as "1abc" fails here because a
        // digit has no strong direction.
        const QChar::Direction first = QChar::direction(label.front());
        if (first != QChar::DirL && first != QChar::DirR && first != QChar::DirAL)
            return false;
        // The last character that is not a non-spacing mark.
        size_t end = label.size();
        // Trailing non-spacing marks are skipped, so a vowel sign after the final letter does not
        // decide the ending.
        while (end > 0 && QChar::direction(label[end - 1]) == QChar::DirNSM)
            --end;
        if (end == 0)
            return false;
        const QChar::Direction last = QChar::direction(label[end - 1]);
        if (first == QChar::DirL) {
            for (char32_t c : label) {
                const auto d = QChar::direction(c);
                if (!(d == QChar::DirL || d == QChar::DirEN || d == QChar::DirES
                        || d == QChar::DirCS || d == QChar::DirET || d == QChar::DirON
                        || d == QChar::DirBN || d == QChar::DirNSM))
                    return false;
            }
            if (last != QChar::DirL && last != QChar::DirEN)
                return false;
        } else {
            bool en = false, an = false;
            for (char32_t c : label) {
                const auto d = QChar::direction(c);
                if (!(d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN
                        || d == QChar::DirEN || d == QChar::DirES || d == QChar::DirCS
                        || d == QChar::DirET || d == QChar::DirON || d == QChar::DirBN
                        || d == QChar::DirNSM))
                    return false;
                en = en || d == QChar::DirEN;
                an = an || d == QChar::DirAN;
            }
            // European and Arabic digits may not be mixed in one right-to-left label.
            if (en && an)
                return false;
            if (!(last == QChar::DirR || last == QChar::DirAL || last == QChar::DirEN
                    || last == QChar::DirAN))
                return false;
        }
    }
    return true;
}

} // namespace Ostrakon::Core
