/*
 * Looks for JSON in a text, first as a whole and then from its first opening brace or bracket, and
 * returns the parsed value with any words before it. A failed parse leaves the value empty.
 */
#include "jsondetection.h"

#include "core/jsonparser.h"

namespace Ostrakon::Gui {

namespace {

std::optional<Core::Json> parse(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    auto parsed = Core::JsonParser::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

} // namespace

JsonDetection JsonDetection::detect(const QString &text)
{
    JsonDetection found;
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.startsWith(u'{') || trimmed.startsWith(u'[')) {
        found.value = parse(trimmed);
        if (found.value)
            return found;
    }
    const qsizetype brace = trimmed.indexOf(u'{');
    const qsizetype bracket = trimmed.indexOf(u'[');
    const qsizetype at = brace < 0 ? bracket : bracket < 0 ? brace : std::min(brace, bracket);
    // Position 0 was already tried above. In "Here it is: [1]" the bracket is at 12, so "[1]" is
    // parsed and the lead-in is trimmed to "Here it is".
    if (at > 0) {
        found.value = parse(trimmed.mid(at));
        if (found.value) {
            QStringView lead = trimmed.left(at);
            while (!lead.isEmpty() && (lead.back() == u':' || lead.back().isSpace()))
                lead.chop(1);
            found.leadIn = lead.toString();
        }
    }
    return found;
}

} // namespace Ostrakon::Gui
