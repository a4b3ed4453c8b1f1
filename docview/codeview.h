#pragma once

#include "docview/codehighlighter.h"

#include <QAbstractScrollArea>

#include <optional>
#include <vector>

namespace Ostrakon::Docview {

// A read-only block of code, coloured by CodeHighlighter, that stays quick whatever its size:
// the text is indexed by line once, and only the lines (and, on very long lines, only the
// columns) on screen are coloured and drawn. 13 px monospace, line height 1.5, no wrapping,
// 1em padding, optional line numbers.
class CodeView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CodeView(QWidget *parent = nullptr);

    void setText(QString text, const QString &languageName = {});
    const QString &text() const { return m_text; }
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    QStringView line(qsizetype index) const;

    void setLineNumbers(bool on);
    // Draws no background of its own (the surrounding frame's shows).
    void setTransparentBackground(bool on);
    // Over a light ground (a transparent view in the light theme): the light colours.
    void setLightGround(bool light);
    bool lightGround() const { return m_lightGround; }
    // The height it asks for is at most this (then it scrolls inside).
    void setMaximumContentHeight(int height);

    int lineHeight() const { return m_lineHeight; }
    // Lines coloured since the text was set (for tests and benchmarks: only what is seen).
    qsizetype linesColoured() const { return m_linesColoured; }

    // Find: the matches of `query` (any case), the first one shown; their number. At most
    // kMaxMatches are counted.
    static constexpr int kMaxMatches = 100000;
    int find(const QString &query);
    void findNext();
    void findPrevious();
    int matchCount() const { return int(m_matches.size()); }
    int currentMatch() const { return m_current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollBars();
    int gutterWidth() const;
    CodeHighlighter::LineState stateBefore(qsizetype line);

    QString m_text;
    std::vector<qsizetype> m_lineStarts;
    qsizetype m_longestLine = 0;
    std::optional<CodeHighlighter::Language> m_language;
    bool m_plainIsVariable = false;
    bool m_lineNumbers = false;
    bool m_transparent = false;
    bool m_lightGround = false;
    int m_maxContentHeight = 0;
    QFont m_font;
    int m_lineHeight = 20;
    qreal m_charWidth = 8;
    int m_padding = 13;
    // States at the start of every kCheckpoint-th line, filled as far as needed.
    static constexpr qsizetype kCheckpoint = 256;
    std::vector<CodeHighlighter::LineState> m_checkpoints;
    qsizetype m_linesColoured = 0;
    std::vector<qsizetype> m_matches; // offsets into the text, in order
    qsizetype m_matchLength = 0;
    int m_current = -1;
    void showMatch();
};

} // namespace Ostrakon::Docview
