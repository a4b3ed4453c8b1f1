/*
 * Turns CommonMark text into the blocks and formats of a QTextDocument. The constructor empties
 * the document and has cmark parse the whole text; step() then walks the tree's events and can
 * stop between two of them and go on later, because the iterator, the Builder and the nesting
 * depth are kept in State. Container events change the Builder's counters for quotes, emphasis,
 * headings and links, and the format of each piece of text is made from these. Text waits in the
 * Builder until a flush, so whatever is put in through the cursor directly must flush first.
 */
#include "markdownrenderer.h"

#include "docview/codehighlighter.h"
#include "docview/safelinkurl.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QStringTokenizer>

#include <cmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Ostrakon::Docview {

namespace {

// cmark gives null for a node that carries no text of its own; that becomes an empty string here.
QString literal(cmark_node *node)
{
    const char *text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

// Writes the document from the tree, keeping the cursor at its end.
class Builder
{
public:
    // The line heights are worked out once, from the document's default font for list items and
    // from the 13 px monospace face for coloured code, so the default font must be set before.
    Builder(QTextDocument *document, const DocumentStyle &style)
        : m_cursor(document), m_style(style)
    {
        m_base.setForeground(style.foreground);
        m_mono = QFont(style.monospaceFamily);
        m_mono.setStyleHint(QFont::Monospace);
        const QFont base = document->defaultFont();
        m_itemLineHeight = proportionalLineHeight(base, QFontInfo(base).pixelSize(), 1.625);
        m_codeLineHeight = proportionalLineHeight(m_mono, 13, 1.5);
    }

    // A line height given as a multiple of the font size (as style sheets give it) as Qt's
    // proportional one, which multiplies the font's own line spacing, a larger step.
    static qreal proportionalLineHeight(QFont font, int pixelSize, qreal multiple)
    {
        // Example: 13 px text at a multiple of 1.5 should take 19.5 px a line. If the font's own
        // spacing is 15 px, the result is 100 * 1.5 * 13 / 15 = 130 percent. A font that reports
        // no spacing gets the plain 150.
        font.setPixelSize(std::max(pixelSize, 1));
        const qreal spacing = QFontMetricsF(font).lineSpacing();
        return spacing > 0 ? 100.0 * multiple * pixelSize / spacing : 100.0 * multiple;
    }
    qreal m_itemLineHeight = 162.5;
    qreal m_codeLineHeight = 150.0;

    // Qt's layout takes time that grows with the square of a word's length when it breaks a
    // word wider than the page; breaking anywhere is linear. A document with a word that long
    // is no document anyone reads, so all of it breaks anywhere.
    void breakAnywhere()
    {
        m_longWord = true;
        QTextDocument *document = m_cursor.document();
        // The option is read, changed and set back so that the rest of it, such as the tab stops,
        // is kept.
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        document->setDefaultTextOption(option);
    }
    // A new block for the next element (the document's first, empty block is used first).
    void block(QTextBlockFormat format = {})
    {
        // Text still waiting belongs to the block before, so it must be written before the cursor
        // moves on.
        flush();
        // Each level of quoting adds 16 px to the block's own margin: a coloured code block (16)
        // inside two quotes starts at 48.
        if (m_quote > 0)
            format.setLeftMargin(format.leftMargin() + 16.0 * m_quote);
        if (m_fresh) {
            m_cursor.setBlockFormat(format);
            m_fresh = false;
        } else {
            m_cursor.insertBlock(format, m_base);
        }
        // A new block ends any word, and it is no list item's block until the caller says so; a
        // caller that wants m_inList must therefore set it after this call.
        m_run = 0;
        m_inList = false;
    }
    // Text is gathered while its format stays the same and inserted in one piece: a document
    // of a megabyte is otherwise hundreds of thousands of small insertions.
    void text(const QString &text, const QTextCharFormat &format)
    {
        // m_run carries over from piece to piece, because a word may change format in the middle:
        // 600 characters followed by 500 bold ones without a space make a word of 1100, past the
        // limit of 1000. Once breaking anywhere is on, it stays on and nothing more is measured.
        if (!m_longWord && MarkdownRenderer::longestWord(text, m_run) > MarkdownRenderer::kLongWord)
            breakAnywhere();
        if (!m_pending.isEmpty() && format != m_pendingFormat)
            flush();
        if (m_pending.isEmpty())
            m_pendingFormat = format;
        m_pending += text;
    }
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, m_pendingFormat);
        m_pending.clear();
    }
    // The order of the steps matters, since a later one replaces what an earlier one set: a link
    // inside a quote has the link's colour and not the muted one, and a heading's weight replaces
    // that of bold text.
    QTextCharFormat inlineFormat() const
    {
        QTextCharFormat format = m_base;
        if (m_quote > 0)
            format.setForeground(m_style.mutedForeground);
        if (m_bold > 0)
            format.setFontWeight(QFont::Bold);
        if (m_italic > 0)
            format.setFontItalic(true);
        // Null means outside of links. An empty address that is not null still makes an anchor.
        if (!m_href.isNull()) {
            format.setAnchor(true);
            format.setAnchorHref(m_href);
            format.setForeground(m_style.link);
            format.setFontUnderline(true);
        }
        if (m_heading > 0) {
            static const int sizes[] = {24, 20, 18, 16, 14, 14};
            format.setProperty(QTextFormat::FontPixelSize, sizes[m_heading - 1]);
            format.setFontWeight(m_heading == 1 ? QFont::Bold : QFont::DemiBold);
        }
        return format;
    }
    // Built on the inline format, so code keeps the link, italics or quote around it, but the size
    // is set last: code in a 24 px heading is 14 px too.
    QTextCharFormat codeFormat() const
    {
        QTextCharFormat format = inlineFormat();
        format.setFontFamilies({m_mono.family()});
        format.setFontStyleHint(QFont::Monospace);
        format.setProperty(QTextFormat::FontPixelSize, 14);
        format.setBackground(m_style.muted);
        return format;
    }

    // A fenced block is one block of lines (a block per line would make a long document
    // tens of thousands of blocks to lay out); the viewer paints its frame around it, and the
    // block's margins leave room for the frame's padding.
    void codeBlock(const QString &code, const QString &language)
    {
        const std::optional<CodeHighlighter::Language> known = CodeHighlighter::language(language);
        const bool framed = !language.isEmpty();
        const int padX
            = framed ? MarkdownRenderer::kCodePadding : MarkdownRenderer::kPlainCodePaddingX;
        const int padY
            = framed ? MarkdownRenderer::kCodePadding : MarkdownRenderer::kPlainCodePaddingY;
        QTextBlockFormat format;
        format.setProperty(MarkdownRenderer::kCodeFrameProperty,
            int(framed ? MarkdownRenderer::CodeFrame::Dark : MarkdownRenderer::CodeFrame::Muted));
        // Long lines of code are not wrapped; they run on past the page's width.
        format.setNonBreakableLines(true);
        format.setLeftMargin(padX);
        format.setRightMargin(padX);
        // The margin holds the frame's padding and the gap outside it. Coloured code has 16 + 8 =
        // 24 above and below, plain code 3 + 4 = 7 above and 3 + 12 = 15 below. A change of the
        // padding constants moves the painted frame and these margins together.
        format.setTopMargin(padY + (framed ? 8 : 4));
        format.setBottomMargin(padY + (framed ? 8 : 12));
        QTextCharFormat chars;
        if (framed) {
            format.setLineHeight(m_codeLineHeight, QTextBlockFormat::ProportionalHeight);
            chars.setFontFamilies({m_mono.family()});
            chars.setFontStyleHint(QFont::Monospace);
            chars.setProperty(QTextFormat::FontPixelSize, 13);
        } else {
            // No language: the inline code style.
            chars = codeFormat();
            // The viewer fills the whole frame with the muted colour, so the characters need no
            // background as well.
            chars.clearBackground();
        }
        block(format);
        const bool variable = CodeHighlighter::plainIsVariable(language);
        // One state serves all the lines in order, so that something opened on one line, such as a
        // long comment, can go on in the next.
        CodeHighlighter::LineState state = 0;
        bool first = true;
        for (QStringView line : QStringTokenizer(code, u'\n')) {
            // The separator goes before every line but the first. It breaks the line inside the
            // block, where a newline would start another block.
            if (!first)
                text(QString(QChar::LineSeparator), chars);
            first = false;
            if (!framed) {
                text(line.toString(), chars);
                continue;
            }
            qsizetype at = 0;
            // `chars` is shared and only its foreground changes, so neighbouring pieces of one
            // colour are still gathered into one insertion.
            const auto piece = [&](qsizetype from, qsizetype to, CodeHighlighter::Kind kind) {
                if (to <= from)
                    return;
                chars.setForeground(CodeHighlighter::colour(kind, variable));
                text(line.mid(from, to - from).toString(), chars);
            };
            // A name the colourer does not know: the same dark frame, uncoloured.
            const QList<CodeHighlighter::Token> tokens = known
                ? CodeHighlighter::tokenizeLine(*known, line, state)
                : QList<CodeHighlighter::Token>();
            for (const auto &token : tokens) {
                // `at` is the end of what is written; a token that starts before it is skipped, so
                // no character appears twice. In a line of 10 characters with tokens at 2 to 5 and
                // 3 to 6, the pieces are 0 to 2 plain, 2 to 5 coloured and 5 to 10 plain.
                if (token.start < at)
                    continue;
                piece(at, token.start, CodeHighlighter::Kind::Plain);
                piece(token.start, token.start + token.length, token.kind);
                at = token.start + token.length;
            }
            piece(at, line.size(), CodeHighlighter::Kind::Plain);
        }
        if (first)
            text(QString(), chars);
    }

    QTextCursor m_cursor;
    DocumentStyle m_style;
    QTextCharFormat m_base;
    QString m_pending;
    QTextCharFormat m_pendingFormat;
    QFont m_mono;
    // True until the first block is asked for: the empty block that every document has is then
    // used instead of adding one.
    bool m_fresh = true;
    // The cursor stands in the block made for a list item, which the item's first paragraph fills
    // instead of opening its own.
    bool m_inList = false;
    bool m_longWord = false;
    qsizetype m_run = 0; // characters since the last space in this block
    // Counters and not flags, because these elements nest: leaving an inner emphasis must not end
    // the outer one.
    int m_quote = 0;
    int m_bold = 0;
    int m_italic = 0;
    int m_heading = 0;
    QString m_href;
    std::vector<QTextList *> m_lists; // open lists; null until their first item
    std::vector<QTextListFormat> m_listFormats;
    std::vector<int> m_listNumbers; // the next number of a list numbered by hand, or -1
};

} // namespace

struct MarkdownRenderer::State {
    State(QTextDocument *document, const DocumentStyle &style)
        : b(document, style), style(style) { }
    // Declared before the iterator that walks it, and so destroyed after it.
    std::unique_ptr<cmark_node, NodeDeleter> tree;
    std::unique_ptr<cmark_iter, IterDeleter> iter;
    Builder b;
    DocumentStyle style;
    QStringList loadedImages;
    QStringList images;
    int depth = 0; // open containers (lists, items, quotes)
    bool done = false;
};

MarkdownRenderer::MarkdownRenderer(QTextDocument *document, const QString &markdown,
    const DocumentStyle &style, const QStringList &loadedImages)
    : d(std::make_unique<State>(document, style))
{
    document->clear();
    document->setUndoRedoEnabled(false);
    // The builder is made anew now that the document is empty, so that its cursor stands in the
    // one empty block that m_fresh relies on.
    d->b = Builder(document, style);
    d->loadedImages = loadedImages;
    const QByteArray utf8 = markdown.toUtf8();
    d->tree.reset(cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT));
    if (d->tree)
        d->iter.reset(cmark_iter_new(d->tree.get()));
    // Without a tree or an iterator there is nothing to walk: the renderer counts as done and the
    // document stays empty.
    d->done = !d->iter;
}

MarkdownRenderer::~MarkdownRenderer() = default;

// Example: with `run` at 3, "ab cde" gives 5 (the 3 and "ab") and leaves `run` at 3 for "cde". An
// empty text gives `run` back unchanged.
qsizetype MarkdownRenderer::longestWord(QStringView text, qsizetype &run)
{
    qsizetype longest = run;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool MarkdownRenderer::isDone() const
{
    return d->done;
}

QStringList MarkdownRenderer::images() const
{
    return d->images;
}

bool MarkdownRenderer::step(int budgetMs)
{
    if (d->done)
        return true;
    QElapsedTimer clock;
    clock.start();
    Builder &b = d->b;
    int &depth = d->depth;
    QStringList &images = d->images;
    const QStringList &loadedImages = d->loadedImages;
    const DocumentStyle &style = d->style;
    auto &iter = d->iter;
    // One edit per step: the layout hears of each piece once.
    b.m_cursor.beginEditBlock();
    cmark_event_type event;
    int sinceCheck = 0;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const bool entering = event == CMARK_EVENT_ENTER;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            // Entering counts and then compares, leaving compares and then counts, so both events
            // of one container get the same answer. The 25th level is skipped at 25 on the way in
            // and at 25 on the way out; the 24th is applied both times. Were they to differ, the
            // quote count and the list stacks would run out of step.
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            b.m_quote += entering ? 1 : -1;
            break;
        case CMARK_NODE_LIST:
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            if (entering) {
                QTextListFormat format;
                const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
                format.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
                // Taken before the list is pushed, so an outermost list has indent 1 and one
                // inside it 2.
                format.setIndent(int(b.m_lists.size()) + 1);
                // The three vectors are pushed and popped together; their last entries describe
                // the innermost open list.
                b.m_lists.push_back(nullptr);
                b.m_listFormats.push_back(format);
                // Qt's lists count from 1; a list that starts elsewhere is numbered by hand.
                const int start = cmark_node_get_list_start(node);
                // A list that starts at 5 keeps 5 here and its items are marked 5, 6 and so on; -1
                // leaves the numbering to Qt.
                b.m_listNumbers.push_back(ordered && start != 1 ? start : -1);
            } else {
                b.m_lists.pop_back();
                b.m_listFormats.pop_back();
                b.m_listNumbers.pop_back();
            }
            break;
        case CMARK_NODE_ITEM:
            if (entering ? ++depth > kMaxNesting : depth-- > kMaxNesting)
                break;
            if (entering && !b.m_lists.empty()) {
                QTextBlockFormat format;
                // The outer list has the larger margins; lists inside items the smaller.
                format.setTopMargin(
                    cmark_node_previous(node) ? 0 : (b.m_lists.size() > 1 ? 6 : 12));
                format.setBottomMargin(cmark_node_next(node) ? 6 : (b.m_lists.size() > 1 ? 6 : 12));
                format.setLineHeight(b.m_itemLineHeight, QTextBlockFormat::ProportionalHeight);
                int &number = b.m_listNumbers.back();
                if (number >= 0) {
                    // No QTextList stands behind an item numbered by hand, so the block itself
                    // carries the indent.
                    format.setIndent(int(b.m_lists.size()));
                    b.block(format);
                    QTextCharFormat marker = b.inlineFormat();
                    marker.setForeground(style.mutedForeground);
                    b.text(QStringLiteral("%1.  ").arg(number++), marker);
                    b.m_inList = true;
                    break;
                }
                b.block(format);
                QTextList *&list = b.m_lists.back();
                if (!list)
                    list = b.m_cursor.createList(b.m_listFormats.back());
                else
                    list->add(b.m_cursor.block());
                b.m_inList = true;
            }
            break;
        // Code blocks, raw HTML, rules, text and breaks are leaves to cmark: they come once, on
        // entering, and need no test of `entering`.
        case CMARK_NODE_CODE_BLOCK: {
            QString code = literal(node);
            // The literal ends with the last line's newline, which would show as an empty line at
            // the bottom.
            if (code.endsWith(u'\n'))
                code.chop(1);
            const char *fence = cmark_node_get_fence_info(node);
            b.codeBlock(code, languageTag(fence ? QString::fromUtf8(fence) : QString()));
            break;
        }
        case CMARK_NODE_HTML_BLOCK: {
            // Raw HTML is shown as the text it is, never applied.
            QTextBlockFormat format;
            format.setBottomMargin(12);
            QString source = literal(node);
            if (source.endsWith(u'\n'))
                source.chop(1);
            b.block(format);
            // Line separators keep the source in a single block, with one margin below it.
            b.text(source.replace(u'\n', QChar::LineSeparator), b.inlineFormat());
            break;
        }
        case CMARK_NODE_PARAGRAPH:
            if (!entering)
                break;
            // The first paragraph of a list item is the item's own block.
            if (b.m_inList)
                break;
            {
                QTextBlockFormat format;
                format.setBottomMargin(12);
                b.block(format);
            }
            break;
        case CMARK_NODE_HEADING:
            if (entering) {
                static const int above[] = {32, 24, 16, 12, 8, 8};
                // Kept within 1 to 6, since both this table and the one in inlineFormat are
                // indexed by it.
                b.m_heading = std::clamp(cmark_node_get_heading_level(node), 1, 6);
                QTextBlockFormat format;
                format.setTopMargin(above[b.m_heading - 1]);
                format.setBottomMargin(8);
                format.setHeadingLevel(b.m_heading);
                b.block(format);
            } else {
                b.m_heading = 0;
            }
            break;
        case CMARK_NODE_THEMATIC_BREAK: {
            QTextBlockFormat format;
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                QTextLength(QTextLength::PercentageLength, 100));
            b.block(format);
            break;
        }
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            b.text(literal(node), b.inlineFormat());
            break;
        case CMARK_NODE_SOFTBREAK:
            b.text(QStringLiteral(" "), b.inlineFormat());
            break;
        case CMARK_NODE_LINEBREAK:
            b.text(QString(QChar::LineSeparator), b.inlineFormat());
            break;
        case CMARK_NODE_CODE:
            b.text(literal(node), b.codeFormat());
            break;
        case CMARK_NODE_EMPH:
            b.m_italic += entering ? 1 : -1;
            break;
        case CMARK_NODE_STRONG:
            b.m_bold += entering ? 1 : -1;
            break;
        case CMARK_NODE_LINK:
            if (entering) {
                const char *url = cmark_node_get_url(node);
                b.m_href = safeLinkUrl(url ? QString::fromUtf8(url) : QString());
                // A refused address must not be left null, which would mean no link at all: the
                // text still looks like a link, but its address is empty.
                if (b.m_href.isNull())
                    b.m_href = QStringLiteral("");
            } else {
                b.m_href = QString();
            }
            break;
        case CMARK_NODE_IMAGE: {
            if (!entering)
                break;
            const char *url = cmark_node_get_url(node);
            const QString address = safeLinkUrl(url ? QString::fromUtf8(url) : QString());
            QString alt;
            for (cmark_node *child = cmark_node_first_child(node); child;
                 child = cmark_node_next(child))
                alt += literal(child);
            // Noted even when the picture is not loaded yet, and once however often it appears:
            // this is the list the viewer fetches from.
            if (!address.isEmpty() && !images.contains(address))
                images << address;
            if (!address.isEmpty() && loadedImages.contains(address)) {
                QTextImageFormat image;
                image.setName(address);
                image.setToolTip(alt);
                // The image is put in at the cursor directly; without the flush it would land
                // before the text that is still waiting.
                b.flush();
                b.m_cursor.insertImage(image);
            } else {
                QTextCharFormat format = b.inlineFormat();
                format.setForeground(style.mutedForeground);
                b.text(alt, format);
            }
            // Its children were the alternative text: skip them.
            cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            break;
        }
        default:
            break;
        }
        // Text after an item's nested block starts a block of its own.
        if (!entering && cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH)
            b.m_inList = false;
        // The clock is read once in 64 events to keep it cheap, so a step may overrun its budget
        // by that much and even a budget of 0 moves forward. A negative budget never stops.
        if (budgetMs >= 0 && ++sinceCheck >= 64) {
            sinceCheck = 0;
            if (clock.elapsed() >= budgetMs) {
                // The waiting text is written before stopping, so that the document is complete up
                // to this event and can be copied and shown.
                b.flush();
                b.m_cursor.endEditBlock();
                return false;
            }
        }
    }
    b.flush();
    b.m_cursor.endEditBlock();
    d->done = true;
    return true;
}

} // namespace Ostrakon::Docview
