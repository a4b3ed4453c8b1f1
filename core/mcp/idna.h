#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrakon::Core {

// Internationalised domain name labels as IDNA2008 (RFC 5890–5893) defines them: Punycode
// (RFC 3492) both ways, the rules for a label's code points and their contexts, and the Bidi
// rule. Code point properties come from Qt's Unicode tables; the derived IDNA property is
// approximated by general category with the exceptions RFC 5892 lists.
class Idna
{
public:
    static std::optional<std::u32string> decodePunycode(std::u32string_view encoded);
    static std::optional<std::u32string> encodePunycode(std::u32string_view decoded);

    // A U-label: allowed code points, hyphens, leading marks, and every contextual rule.
    static bool isValidULabel(std::u32string_view label);
    // RFC 5893, applied to every label once any label of the name is right-to-left.
    static bool satisfiesBidiRule(const std::vector<std::u32string> &labels);
};

} // namespace Ostrakon::Core
