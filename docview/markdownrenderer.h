#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace Ostrakon::Docview {

// The colours a document is drawn in, taken from the page's theme by whoever shows it.
struct DocumentStyle {
    QColor foreground {0x0a, 0x0a, 0x0a};
    QColor muted {0xe4, 0xe4, 0xe4}; // inline code background
    QColor mutedForeground {0x73, 0x73, 0x73}; // list markers, block quotes
    QColor border {0xe5, 0xe5, 0xe5};
    QColor link {0x30, 0x80, 0xff};
    QString monospaceFamily = QStringLiteral("monospace");
};

// CommonMark (no extensions) drawn straight into a QTextDocument (no HTML in between, so a
// megabyte of text stays quick): raw HTML is kept as literal text, every link and image address
// goes through safeLinkUrl, fenced code with a language is coloured by CodeHighlighter. Deep
// nesting is flattened past a fixed depth so that no input can exhaust the layout.
class MarkdownRenderer
{
public:
    static constexpr int kMaxNesting = 24;

    // Fenced code is one block whose format carries kCodeFrameProperty; whoever draws the
    // document paints the frame behind it, padded by the block's own margins.
    static constexpr int kCodeFrameProperty = 0x100100; // QTextFormat::UserProperty + 0x100
    enum class CodeFrame { None, Dark, Muted };
    static constexpr int kCodePadding = 16; // 1em around coloured code
    static constexpr int kPlainCodePaddingX = 5; // the inline code style's padding
    static constexpr int kPlainCodePaddingY = 3;

    // Words longer than this make the document break lines anywhere (see longestWord).
    static constexpr qsizetype kLongWord = 1000;
    // The longest run of non-space characters in `text`, counting on from `run` (the length of
    // the run it continues), which is left at the length of the run it ends with.
    static qsizetype longestWord(QStringView text, qsizetype &run);

    // Replaces the content of `document`, in steps. `loadedImages`: addresses whose pictures are
    // in the document's resources; the others are drawn as their alternative text.
    MarkdownRenderer(QTextDocument *document, const QString &markdown, const DocumentStyle &style,
        const QStringList &loadedImages = {});
    ~MarkdownRenderer();

    // Adds to the document until it is whole or `budgetMs` have passed (-1: until whole);
    // true when it is whole.
    bool step(int budgetMs);
    bool isDone() const;
    // The filtered, non-empty image addresses met so far, in order.
    QStringList images() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace Ostrakon::Docview
