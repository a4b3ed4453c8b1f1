#pragma once

#include "docview/markdownrenderer.h"

#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>

#include <functional>

class QLabel;
class QPushButton;

namespace Ostrakon::Docview {

// A read-only Markdown document as wide as its container and as tall as its text. Activating
// a link hands its (filtered) address to `openLink`; an empty address does nothing. Images are
// asked of `fetchImage` after the text is shown and appear when they arrive; until then (or when
// they never come) their alternative text stands in.
//
// Text longer than kDocumentLimit is first shown plain, with a notice and a button that renders
// it as a document on request: no result can freeze the window.
class MarkdownViewer : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr qsizetype kDocumentLimit = 2 * 1024 * 1024; // characters
    // Longer documents scroll inside a box of kInsideHeight instead of growing to their full
    // height, so that only what is shown needs laying out before the first screen.
    static constexpr qsizetype kInlineLimit = 256 * 1024;
    static constexpr int kInsideHeight = 640;
    static constexpr qsizetype kImageLimit = 10 * 1024 * 1024; // bytes

    using LinkOpener = std::function<void(const QString &address)>;
    // Calls `done` (at most once, possibly later) with the picture's bytes, or empty ones.
    using ImageFetcher = std::function<void(const QString &address, QObject *context,
        std::function<void(const QByteArray &bytes)> done)>;

    explicit MarkdownViewer(QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown);
    QString markdown() const { return m_markdown; }
    void setDocumentStyle(const DocumentStyle &style);
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }
    void setImageFetcher(ImageFetcher fetcher) { m_fetchImage = std::move(fetcher); }

    // Whether the text is shown plain for its size (until renderAsDocument()).
    bool showsPlain() const { return m_plain; }
    void renderAsDocument();
    QStringList imageAddresses() const { return m_images; }
    // A long document is added a piece at a time, between turns of the event loop, so the
    // window never waits for it; this finishes it at once (for whoever needs it whole).
    bool isRendering() const { return m_renderer != nullptr; }
    void finishRendering();
    // Ctrl+F: a find bar over the document; matches highlighted, the current one selected.
    class FindBar *findBar() const { return m_findBar; }
    void openFind();
    int findMatches(const QString &query); // the number of matches (at most kMaxMatches)
    static constexpr int kMaxMatches = 1000;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void plainNoticeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCodeFrames(const QRect &exposed);
    void render();
    void prepare(QTextDocument *document) const;
    void addPictures(QTextDocument *document) const;
    void adopt(QTextDocument *document);
    void continueRendering();
    void fetchImages();

    QString m_markdown;
    DocumentStyle m_style;
    LinkOpener m_openLink;
    ImageFetcher m_fetchImage;
    QStringList m_images;
    QStringList m_loaded;
    QHash<QString, QImage> m_pictures; // the loaded ones, put back after every render
    bool m_plain = false;
    bool m_scrollsInside = false;
    bool m_forceDocument = false;
    QWidget *m_notice;
    class FindBar *m_findBar;
    QList<QTextCursor> m_matches;
    int m_currentMatch = -1;
    void showMatch();
    std::unique_ptr<MarkdownRenderer> m_renderer;
    QTextDocument *m_building = nullptr; // written by m_renderer, shown when whole
    bool m_firstStep = false;
    QTextBlock m_layoutBlock; // how far continueLayout has laid the document out
    void continueLayout();
    bool m_continueQueued = false;
    static constexpr int kStepMs = 30;
    static constexpr int kFirstStepMs = 5;
};

} // namespace Ostrakon::Docview
