#include "markdownrenderer.h"

#include "docview/codehighlighter.h"
#include "docview/safelinkurl.h"

#include <cmark.h>

#include <memory>

namespace Ostrakon::Docview {

namespace {

QString text(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

QString escaped(const QString &value)
{
    return value.toHtmlEscaped();
}

struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

} // namespace

MarkdownRenderer::Output MarkdownRenderer::render(
    const QString &markdown, const DocumentStyle &style, const QStringList &loadedImages)
{
    Output out;
    const QByteArray utf8 = markdown.toUtf8();
    std::unique_ptr<cmark_node, NodeDeleter> document(
        cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT));
    if (!document)
        return out;

    QString &html = out.html;
    html.reserve(utf8.size() * 2);
    const QString fg = style.foreground.name();
    const QString mutedFg = style.mutedForeground.name();
    const QString mono = style.monospaceFamily.toHtmlEscaped();
    html += QStringLiteral("<body style=\"color:%1\">").arg(fg);

    int depth = 0; // open containers (lists, items, quotes)
    int listDepth = 0;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const bool entering = event == CMARK_EVENT_ENTER;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_DOCUMENT:
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            html += entering
                ? QStringLiteral("<blockquote style=\"color:%1; margin-left:16px\">").arg(mutedFg)
                : QStringLiteral("</blockquote>");
            break;
        case CMARK_NODE_LIST: {
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            if (entering) {
                // A list directly inside an item has the smaller margins.
                const int margin = listDepth > 0 ? 6 : 12;
                ++listDepth;
                QString start;
                if (ordered && cmark_node_get_list_start(node) != 1)
                    start = QStringLiteral(" start=\"%1\"").arg(cmark_node_get_list_start(node));
                html += QStringLiteral("<%1%2 style=\"margin-top:%3px; margin-bottom:%3px; "
                                       "-qt-list-indent:%4; list-style-type:%5\">")
                            .arg(ordered ? u"ol" : u"ul", start)
                            .arg(margin)
                            .arg(std::min(listDepth, 8))
                            .arg(ordered ? u"decimal" : u"disc");
            } else {
                --listDepth;
                html += ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
            }
            break;
        }
        case CMARK_NODE_ITEM:
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            html += entering ? QStringLiteral("<li style=\"margin-bottom:6px; line-height:162%\">")
                             : QStringLiteral("</li>");
            break;
        case CMARK_NODE_CODE_BLOCK: {
            QString code = text(node);
            if (code.endsWith(u'\n'))
                code.chop(1);
            const char *fence = cmark_node_get_fence_info(node);
            const QString language = languageTag(fence ? QString::fromUtf8(fence) : QString());
            if (language.isEmpty()) {
                html += QStringLiteral(
                    "<pre style=\"font-family:%1; font-size:14px; background-color:%2\">%3</pre>")
                            .arg(mono, style.muted.name(QColor::HexArgb), escaped(code));
            } else {
                const QColor plain = CodeHighlighter::colour(
                    CodeHighlighter::Kind::Plain, CodeHighlighter::plainIsVariable(language));
                html += QStringLiteral(
                    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"16\" "
                    "style=\"background-color:%1; border:1px solid %2; margin-top:8px; margin-bottom:8px\">"
                    "<tr><td><pre style=\"font-family:%3; font-size:13px; color:%4\">%5</pre></td></tr></table>")
                            .arg(CodeHighlighter::background().name(), style.border.name(), mono,
                                plain.name(), CodeHighlighter::toHtml(code, language));
            }
            break;
        }
        case CMARK_NODE_HTML_BLOCK:
            // Raw HTML is shown as the text it is, never applied.
            html += QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                        .arg(escaped(text(node)));
            break;
        case CMARK_NODE_CUSTOM_BLOCK:
        case CMARK_NODE_CUSTOM_INLINE:
            break;
        case CMARK_NODE_PARAGRAPH:
            // Paragraphs of tight list items flow into the item.
            if (cmark_node *parent = cmark_node_parent(node); parent
                && cmark_node_get_type(parent) == CMARK_NODE_ITEM
                && cmark_node_get_list_tight(cmark_node_parent(parent))) {
                if (!entering && cmark_node_next(node))
                    html += QStringLiteral("<br>");
                break;
            }
            html += entering ? QStringLiteral("<p style=\"margin-top:0px; margin-bottom:12px\">")
                             : QStringLiteral("</p>");
            break;
        case CMARK_NODE_HEADING: {
            static const int sizes[] = {24, 20, 18, 16, 14, 14};
            static const int above[] = {32, 24, 16, 12, 8, 8};
            const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
            if (entering)
                html += QStringLiteral(
                    "<h%1 style=\"font-size:%2px; font-weight:%3; margin-top:%4px; margin-bottom:8px\">")
                            .arg(level)
                            .arg(sizes[level - 1])
                            .arg(level == 1 ? 700 : 600)
                            .arg(above[level - 1]);
            else
                html += QStringLiteral("</h%1>").arg(level);
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            html += QStringLiteral("<hr>");
            break;
        case CMARK_NODE_TEXT:
            html += escaped(text(node));
            break;
        case CMARK_NODE_SOFTBREAK:
            html += u' ';
            break;
        case CMARK_NODE_LINEBREAK:
            html += QStringLiteral("<br>");
            break;
        case CMARK_NODE_CODE:
            html += QStringLiteral(
                "<code style=\"font-family:%1; font-size:14px; background-color:%2\">%3</code>")
                        .arg(mono, style.muted.name(QColor::HexArgb), escaped(text(node)));
            break;
        case CMARK_NODE_HTML_INLINE:
            html += escaped(text(node));
            break;
        case CMARK_NODE_EMPH:
            html += entering ? QStringLiteral("<i>") : QStringLiteral("</i>");
            break;
        case CMARK_NODE_STRONG:
            html += entering ? QStringLiteral("<b>") : QStringLiteral("</b>");
            break;
        case CMARK_NODE_LINK:
            if (entering) {
                const char *url = cmark_node_get_url(node);
                const QString address = safeLinkUrl(url ? QString::fromUtf8(url) : QString());
                html += QStringLiteral("<a href=\"%1\" style=\"color:%2\">")
                            .arg(escaped(address), style.link.name());
            } else {
                html += QStringLiteral("</a>");
            }
            break;
        case CMARK_NODE_IMAGE: {
            if (!entering)
                break;
            const char *url = cmark_node_get_url(node);
            const QString address = safeLinkUrl(url ? QString::fromUtf8(url) : QString());
            // The alternative text: the image's own inline text, flattened.
            QString alt;
            for (cmark_node *child = cmark_node_first_child(node); child;
                 child = cmark_node_next(child))
                alt += text(child);
            if (!address.isEmpty() && !out.images.contains(address))
                out.images << address;
            if (!address.isEmpty() && loadedImages.contains(address))
                html += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                            .arg(escaped(address), escaped(alt));
            else
                html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                            .arg(mutedFg, escaped(alt));
            // Its children were the alternative text: skip them.
            cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            break;
        }
        default:
            break;
        }
    }
    html += QStringLiteral("</body>");
    return out;
}

} // namespace Ostrakon::Docview
