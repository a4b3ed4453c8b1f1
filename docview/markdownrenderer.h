#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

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

// CommonMark (no extensions) to the HTML subset a QTextDocument draws: raw HTML is kept as
// literal text, every link and image address goes through safeLinkUrl, fenced code with a
// language is coloured by CodeHighlighter. Deep nesting is flattened past a fixed depth so that
// no input can exhaust the layout.
class MarkdownRenderer
{
public:
    static constexpr int kMaxNesting = 24;

    struct Output {
        QString html;
        QStringList images; // the filtered, non-empty image addresses, in order
    };
    // `loadedImages`: addresses whose pictures are in the document's resources; the others are
    // drawn as their alternative text.
    static Output render(
        const QString &markdown, const DocumentStyle &style, const QStringList &loadedImages = {});
};

} // namespace Ostrakon::Docview
