/*
 * Shows program text in a scrolling widget, and also gives it to assistive tools as read-only
 * text. setText builds an index of line starts, which line(), the size and scroll bar sums,
 * showMatch and paintEvent all read. find stores match offsets into the same text; showMatch turns
 * the current one into a scroll position and paintEvent draws the matches behind the code. On each
 * repaint, the scroll bar values choose the lines, stateBefore supplies the colouring state for
 * the first of them, and that state is then passed from line to line.
 */
#include "codeview.h"

#include "monospacefont.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace Ostrakon::Docview {

namespace {

// The code as a read-only text for screen readers and the accessibility interface.
class AccessibleCodeView : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit AccessibleCodeView(CodeView *view) : QAccessibleWidget(view, QAccessible::EditableText)
    { }
    CodeView *view() const { return static_cast<CodeView *>(widget()); }

    // The class has two bases, so the text interface lies at its own address within the object.
    // The explicit static_cast adjusts the pointer before it becomes void*; returning plain `this`
    // would give the caller the wrong base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        // The role given to the base class is EditableText, so the readOnly flag is what tells a
        // screen reader that typing is not possible.
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(t);
    }

    // Nothing is selectable; the caret stays at the start.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    // Out-of-range offsets are clamped instead of rejected. With the text "hello", (-2, 3) gives
    // "hel", and (4, 2) gives an empty string because end is raised to start.
    QString text(int start, int end) const override
    {
        const QString &all = view()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // The interface counts in int while the text size is a qsizetype, so the count is capped at
    // INT_MAX before it is narrowed.
    int characterCount() const override
    {
        return int(std::min<qsizetype>(view()->text().size(), INT_MAX));
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }
};

// Qt offers this factory a class name and an object, and nullptr means that it does not handle
// them. The name must match the fully qualified class name, so renaming the class or its namespace
// means changing this string too. The match is also what justifies the static_cast.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("Ostrakon::Docview::CodeView") && object
        && object->isWidgetType())
        return new AccessibleCodeView(static_cast<CodeView *>(object));
    return nullptr;
}

// Lines longer than this are coloured only around the columns on screen.
constexpr qsizetype kLongLine = 20000;
constexpr qsizetype kLongLineMargin = 2000;
} // namespace

CodeView::CodeView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first view and not again for later ones.
    static const bool registered = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("codeView"));
    setFrameShape(QFrame::NoFrame);
    m_font = Docview::monospaceFont();
    m_font.setPixelSize(13);
    m_font.setStyleHint(QFont::Monospace);
    const QFontMetricsF metrics(m_font);
    // 13 * 1.5 is 19.5, rounded up to 20 so that each line starts on a whole pixel.
    m_lineHeight = int(std::ceil(13 * 1.5));
    // The advance of one digit serves as the width of every column, in scrolling, match rectangles
    // and drawing alike, which relies on the font being monospaced.
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    m_padding = 13; // 1em
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Called last because it also sets the scroll bar ranges, which need the line height,
    // character width and padding set above.
    setLineNumbers(false);
}

void CodeView::setText(QString text, const QString &languageName)
{
    m_text = std::move(text);
    m_language = CodeHighlighter::language(languageName);
    m_plainIsVariable = CodeHighlighter::plainIsVariable(languageName);
    m_lineStarts.clear();
    // The first line starts at 0 even in an empty text, so after setText there is at least one
    // line. "a\nb\n" gives the starts 0, 2 and 4: three lines, the last one empty.
    m_lineStarts.push_back(0);
    m_longestLine = 0;
    const QChar *data = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == u'\n') {
            m_longestLine = std::max(m_longestLine, i - start);
            start = i + 1;
            m_lineStarts.push_back(start);
        }
    }
    // The last line has no line break after it, so the loop has not measured it.
    m_longestLine = std::max(m_longestLine, size - start);
    m_checkpoints.assign(1, 0);
    m_linesColoured = 0;
    updateScrollBars();
    updateGeometry();
    viewport()->update();
}

// The view returned points into m_text, so it must not be kept across a setText. An index out of
// range gives an empty view.
QStringView CodeView::line(qsizetype index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    const qsizetype start = m_lineStarts[size_t(index)];
    const qsizetype end
        = index + 1 < lineCount() ? m_lineStarts[size_t(index + 1)] - 1 : m_text.size();
    return QStringView(m_text).mid(start, end - start);
}

int CodeView::find(const QString &query)
{
    m_matches.clear();
    m_current = -1;
    m_matchLength = query.size();
    // An empty query would match everywhere without moving forward, so it is left with no matches.
    if (!query.isEmpty()) {
        qsizetype at = 0;
        while (int(m_matches.size()) < kMaxMatches
            && (at = m_text.indexOf(query, at, Qt::CaseInsensitive)) >= 0) {
            // Searching goes on after the match, so matches do not overlap: "aa" in "aaaa" is
            // found at 0 and 2. The offsets come out in ascending order, which the binary search
            // in paintEvent depends on.
            m_matches.push_back(at);
            at += query.size();
        }
    }
    if (!m_matches.empty()) {
        m_current = 0;
        showMatch();
    }
    viewport()->update();
    return matchCount();
}

void CodeView::findNext()
{
    if (m_matches.empty())
        return;
    m_current = (m_current + 1) % matchCount();
    showMatch();
}

void CodeView::findPrevious()
{
    if (m_matches.empty())
        return;
    // Adding the count keeps the left side of % from going negative: from match 0 of 5, (0 - 1 +
    // 5) % 5 gives 4, the last one.
    m_current = (m_current - 1 + matchCount()) % matchCount();
    showMatch();
}

// Needs a valid m_current; the callers check that there are matches first.
void CodeView::showMatch()
{
    const qsizetype offset = m_matches[size_t(m_current)];
    const auto line = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset)
        - m_lineStarts.begin() - 1;
    const qsizetype column = offset - m_lineStarts[size_t(line)];
    const int y = int(m_padding + line * m_lineHeight);
    // Scrolls only when the line is not wholly in view, so stepping between nearby matches leaves
    // the text still. Otherwise the line lands a third of the way down, with some context above
    // it.
    if (y < verticalScrollBar()->value()
        || y + m_lineHeight > verticalScrollBar()->value() + viewport()->height())
        verticalScrollBar()->setValue(y - viewport()->height() / 3);
    const int x = int(m_padding + gutterWidth() + column * m_charWidth);
    if (x < horizontalScrollBar()->value()
        || x > horizontalScrollBar()->value() + viewport()->width() - 40)
        horizontalScrollBar()->setValue(x - viewport()->width() / 3);
    viewport()->update();
}

void CodeView::setLineNumbers(bool on)
{
    m_lineNumbers = on;
    // The gutter is part of the content width, so the horizontal range changes with it.
    updateScrollBars();
    viewport()->update();
}

void CodeView::setLightGround(bool light)
{
    if (light == m_lightGround)
        return;
    m_lightGround = light;
    viewport()->update();
}

void CodeView::setTransparentBackground(bool on)
{
    m_transparent = on;
    viewport()->update();
}

void CodeView::setMaximumContentHeight(int height)
{
    m_maxContentHeight = height;
    updateGeometry();
}

int CodeView::gutterWidth() const
{
    if (!m_lineNumbers)
        return 0;
    const int digits = int(QString::number(lineCount()).size());
    // The column is at least 33 pixels (2.5 * 13, rounded up) and grows with the digits of the
    // last line number. At 8 pixels a digit, four digits still fit in 33, while five need 40.
    const int column = std::max(int(std::ceil(2.5 * 13)), int(std::ceil(digits * m_charWidth)));
    return column + 13; // 1em between the numbers and the code
}

QSize CodeView::sizeHint() const
{
    int height = int(lineCount()) * m_lineHeight + 2 * m_padding;
    // Lines wider than the viewport bring up a horizontal scroll bar, whose height is added so
    // that it does not cover the last line.
    if (m_longestLine * m_charWidth + gutterWidth() + 2 * m_padding > viewport()->width())
        height += horizontalScrollBar()->sizeHint().height();
    // A maximum of 0 or less means no limit.
    if (m_maxContentHeight > 0)
        height = std::min(height, m_maxContentHeight);
    return {400, height};
}

QSize CodeView::minimumSizeHint() const
{
    return {100, std::min(sizeHint().height(), m_lineHeight + 2 * m_padding)};
}

void CodeView::updateScrollBars()
{
    // The sum is done in qsizetype and capped before the cast, so a huge text cannot overflow the
    // int that scroll bars take.
    const int contentHeight
        = int(std::min<qsizetype>(lineCount() * m_lineHeight + 2 * m_padding, INT_MAX / 2));
    const int contentWidth = int(
        std::min<qreal>(m_longestLine * m_charWidth + gutterWidth() + 2 * m_padding, INT_MAX / 2));
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_lineHeight);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(m_charWidth * 4));
}

void CodeView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // The height it asks for counts a horizontal scroll bar only while the lines are wider
    // than the view.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

CodeHighlighter::LineState CodeView::stateBefore(qsizetype line)
{
    // JSON keeps nothing open from one line to the next.
    if (!m_language || *m_language == CodeHighlighter::Language::Json)
        return 0;
    const qsizetype checkpoint = line / kCheckpoint;
    while (qsizetype(m_checkpoints.size()) <= checkpoint) {
        const qsizetype from = qsizetype(m_checkpoints.size() - 1) * kCheckpoint;
        CodeHighlighter::LineState state = m_checkpoints.back();
        // Only the state matters here; the tokens are thrown away. Lines must be taken in order,
        // since each one starts from what the last left open.
        for (qsizetype i = from; i < from + kCheckpoint && i < lineCount(); ++i)
            CodeHighlighter::tokenizeLine(*m_language, this->line(i), state);
        m_checkpoints.push_back(state);
    }
    CodeHighlighter::LineState state = m_checkpoints[size_t(checkpoint)];
    for (qsizetype i = checkpoint * kCheckpoint; i < line; ++i)
        CodeHighlighter::tokenizeLine(*m_language, this->line(i), state);
    return state;
}

void CodeView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (!m_transparent)
        painter.fillRect(event->rect(), CodeHighlighter::background());
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    const int gutter = gutterWidth();
    const qsizetype first = std::max<qsizetype>(0, (top - m_padding) / m_lineHeight);
    const qsizetype last = std::min<qsizetype>(
        lineCount() - 1, (top + viewport()->height() - m_padding) / m_lineHeight);
    // Centres the font's height within the line: a font 16 high in a line of 20 has its baseline
    // moved down by 2.
    const qreal ascent = metrics.ascent() + (m_lineHeight - metrics.height()) / 2;
    const QColor plain
        = CodeHighlighter::colour(CodeHighlighter::Kind::Plain, m_plainIsVariable, m_lightGround);
    const qreal codeLeft = m_padding + gutter - left;
    // The columns on screen, for lines too long to colour whole.
    const qsizetype firstColumn
        = std::max<qsizetype>(0, qsizetype((left - m_padding - gutter) / m_charWidth) - 1);
    const qsizetype columns = qsizetype(viewport()->width() / m_charWidth) + 3;

    // Before any setText there are no lines, so last is -1 and stateBefore, which needs a first
    // checkpoint, is not called.
    CodeHighlighter::LineState state = first <= last ? stateBefore(first) : 0;
    for (qsizetype index = first; index <= last; ++index) {
        const int y = int(m_padding + index * m_lineHeight - top);
        if (m_lineNumbers) {
            painter.setPen(CodeHighlighter::lineNumberColour(m_lightGround));
            painter.drawText(QRectF(m_padding - left, y, gutter - 13, m_lineHeight),
                Qt::AlignRight | Qt::AlignVCenter, QString::number(index + 1));
        }
        QStringView text = line(index);
        qsizetype offset = 0;
        if (text.size() > kLongLine) {
            // From here token positions count from offset, not from the line's start. With 50000
            // characters and firstColumn 30000, offset is 28000; visibleFrom is then 2000, and
            // draw adds offset back to place the text.
            offset = std::max<qsizetype>(0, firstColumn - kLongLineMargin);
            text = text.mid(
                offset, std::min<qsizetype>(text.size() - offset, columns + 2 * kLongLineMargin));
        }
        // Matches of the find bar on this line, behind the text (the current one brighter).
        if (!m_matches.empty()) {
            const qsizetype lineStart = m_lineStarts[size_t(index)];
            // Measured on the whole line, since text may by now be only a slice of it.
            const qsizetype lineEnd = lineStart + line(index).size();
            auto it = std::lower_bound(m_matches.begin(), m_matches.end(), lineStart);
            for (; it != m_matches.end() && *it < lineEnd; ++it) {
                const bool current = m_current >= 0 && it - m_matches.begin() == m_current;
                painter.fillRect(QRectF(codeLeft + (*it - lineStart) * m_charWidth, y,
                                     m_matchLength * m_charWidth, m_lineHeight),
                    current ? QColor(0x9e, 0x6a, 0x03) : CodeHighlighter::selection());
            }
        }
        QList<CodeHighlighter::Token> tokens;
        if (m_language)
            tokens = CodeHighlighter::tokenizeLine(*m_language, text, state);
        ++m_linesColoured;
        // Draw only the columns on screen, piece by piece in their colours.
        const qsizetype visibleFrom = std::max<qsizetype>(0, firstColumn - offset);
        const qsizetype visibleTo = std::min<qsizetype>(text.size(), visibleFrom + columns);
        // Clips each piece to the visible columns, so callers can pass whole tokens and gaps; a
        // piece fully outside draws nothing.
        const auto draw = [&](qsizetype from, qsizetype to, const QColor &colour) {
            from = std::max(from, visibleFrom);
            to = std::min(to, visibleTo);
            if (to <= from)
                return;
            painter.setPen(colour);
            QString piece = text.mid(from, to - from).toString();
            piece.replace(u'\t', QStringLiteral("    "));
            painter.drawText(QPointF(codeLeft + (offset + from) * m_charWidth, y + ascent), piece);
        };
        qsizetype at = 0;
        for (const auto &token : std::as_const(tokens)) {
            // A token that starts inside one already drawn is skipped, so no text is painted
            // twice.
            if (token.start < at)
                continue;
            draw(at, token.start, plain);
            draw(token.start, token.start + token.length,
                CodeHighlighter::colour(token.kind, m_plainIsVariable, m_lightGround));
            at = token.start + token.length;
        }
        // Draws what follows the last token, or the whole line when there are no tokens, as with
        // an unknown language.
        draw(at, text.size(), plain);
    }
}

} // namespace Ostrakon::Docview
