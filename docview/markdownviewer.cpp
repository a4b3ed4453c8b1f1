/*
 * Shows a Markdown text in a text browser by writing a separate QTextDocument and then swapping it
 * in. A new text, a new style, a request for the full document and an arriving picture all go
 * through render(), which either fills a plain document at once or starts a renderer.
 * continueRendering() advances that renderer one step per turn of the event loop, hands the whole
 * document to adopt(), then starts the layout steps and the image requests. render() can run
 * between two queued steps, so each step first checks that the state it works on is still there.
 * Find matches are cursors into the shown document and are dropped with it.
 */
#include "markdownviewer.h"

#include "monospacefont.h"
#include "docview/codehighlighter.h"
#include "docview/findbar.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QShortcut>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QTimer>

namespace Ostrakon::Docview {

MarkdownViewer::MarkdownViewer(QWidget *parent)
    : QTextBrowser(parent), m_notice(new QWidget(this)), m_findBar(new FindBar(this))
{
    setObjectName(QStringLiteral("markdownViewer"));
    // QTextBrowser would otherwise load the clicked address in place of the document;
    // anchorClicked is still emitted.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setAutoFillBackground(false);
    prepare(document());
    QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString address = url.toString();
        if (!address.isEmpty() && m_openLink)
            m_openLink(address);
    });

    // The notice above a text shown plain for its size.
    auto *row = new QHBoxLayout(m_notice);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(m_notice);
    // render() finds the label by this name and uses the result unchecked, so both places must
    // keep the same name.
    label->setObjectName(QStringLiteral("plainNotice"));
    label->setProperty("role", QStringLiteral("muted"));
    label->setProperty("textSize", QStringLiteral("xs"));
    auto *button = new QPushButton(QStringLiteral("Render as Markdown"), m_notice);
    button->setObjectName(QStringLiteral("renderAsDocument"));
    row->addWidget(label, 1);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, this, &MarkdownViewer::renderAsDocument);
    m_notice->hide();

    m_findBar->setAutoFillBackground(true);
    auto *find = new QShortcut(QKeySequence::Find, this, this, &MarkdownViewer::openFind);
    // Also works while a child such as the find bar has the focus, but not from elsewhere in the
    // window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(m_findBar, &FindBar::queryChanged, this,
        [this](const QString &query) { findMatches(query); });
    const auto step = [this](int by) {
        if (m_matches.isEmpty())
            return;
        // Adding the size keeps a backward step from going negative: with 5 matches, stepping back
        // from 0 gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives 0.
        m_currentMatch = int((m_currentMatch + by + m_matches.size()) % m_matches.size());
        showMatch();
    };
    QObject::connect(m_findBar, &FindBar::nextRequested, this, [step] { step(1); });
    QObject::connect(m_findBar, &FindBar::previousRequested, this, [step] { step(-1); });
    // An empty query clears the matches and their highlights.
    QObject::connect(m_findBar, &FindBar::closed, this, [this] { findMatches(QString()); });
}

void MarkdownViewer::prepare(QTextDocument *document) const
{
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    // Laid out at the width it is shown at from the start (unwrapped, a long paragraph is one
    // line of megabytes).
    document->setTextWidth(viewport()->width());
    // Tabs in code stop every four columns of its 13 px monospaced face.
    QFont mono = Docview::monospaceFont();
    mono.setPixelSize(13);
    // Read, changed and written back, so that the other settings of the option are kept.
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(4 * QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')));
    document->setDefaultTextOption(option);
}

// Image resources belong to one document while m_pictures outlives each render, so they are
// registered anew for each document written.
void MarkdownViewer::addPictures(QTextDocument *document) const
{
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
}

// Shows `document` in place of the one shown, which goes.
void MarkdownViewer::adopt(QTextDocument *document)
{
    // The first document belongs to the text control, which deletes it itself.
    QPointer<QTextDocument> previous = this->document();
    // Going on with the document already shown would delete it at the end of this function.
    if (previous == document)
        return;
    m_matches.clear();
    m_currentMatch = -1;
    setExtraSelections({});
    // Keeps the reader's place when the whole document replaces the preview or a re-render
    // replaces both; setValue() clamps it if the new range is shorter.
    const int scrolled = verticalScrollBar()->value();
    // The view imposes its wrap mode on every document it is given: take the document's own.
    // (Through an empty document, so that the one going is not laid out again first.)
    const QTextOption::WrapMode wrap = document->defaultTextOption().wrapMode();
    if (wordWrapMode() != wrap) {
        // On the stack, so the view must be given `document` before this block ends.
        QTextDocument scratch;
        setDocument(&scratch);
        setWordWrapMode(wrap);
        setDocument(document);
    } else {
        setDocument(document);
    }
    verticalScrollBar()->setValue(scrolled);
    // Null if the text control has already deleted it; otherwise only a document whose parent is
    // this viewer is deleted here.
    if (previous && previous->parent() == this)
        delete previous.data();
}

void MarkdownViewer::openFind()
{
    // A search in the preview would cover only its first piece, and its matches would be lost when
    // the whole document is adopted.
    finishRendering();
    // At most 360 px, against the right edge: a viewer 500 px wide puts the bar at x = 140, one of
    // 300 px gives it the full width.
    const int width = std::min(360, this->width());
    m_findBar->setGeometry(this->width() - width, 0, width, m_findBar->sizeHint().height());
    m_findBar->raise();
    m_findBar->open();
}

int MarkdownViewer::findMatches(const QString &query)
{
    m_matches.clear();
    m_currentMatch = -1;
    if (!query.isEmpty()) {
        QTextCursor at(document());
        while (m_matches.size() < kMaxMatches) {
            // The search resumes at the end of the previous match, so matches do not overlap: "aa"
            // is found twice in "aaaa".
            at = document()->find(query, at);
            if (at.isNull())
                break;
            m_matches << at;
        }
    }
    QList<QTextEdit::ExtraSelection> marks;
    for (const QTextCursor &match : std::as_const(m_matches)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = match;
        mark.format.setBackground(QColor(0xff, 0xd5, 0x4f, 150));
        marks << mark;
    }
    setExtraSelections(marks);
    if (!m_matches.isEmpty()) {
        m_currentMatch = 0;
        showMatch();
    }
    // Needed when nothing was found, as showMatch() has not run then; max() turns the index -1
    // into 0.
    m_findBar->setCount(std::max(m_currentMatch, 0), int(m_matches.size()));
    return int(m_matches.size());
}

// m_currentMatch must be a valid index into m_matches; both callers check that the list is not
// empty.
void MarkdownViewer::showMatch()
{
    setTextCursor(m_matches.at(m_currentMatch));
    ensureCursorVisible();
    m_findBar->setCount(m_currentMatch, int(m_matches.size()));
}

void MarkdownViewer::setMarkdown(const QString &markdown)
{
    // Setting the same text again keeps the document, its scroll position and its matches.
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    // A request for the full document and the loaded pictures hold for one text only.
    m_forceDocument = false;
    m_loaded.clear();
    m_pictures.clear();
    render();
}

void MarkdownViewer::setDocumentStyle(const DocumentStyle &style)
{
    m_style = style;
    render();
}

void MarkdownViewer::renderAsDocument()
{
    // Stays set until another text arrives, so a later style change or picture does not fall back
    // to plain text.
    m_forceDocument = true;
    render();
}

void MarkdownViewer::render()
{
    // A document still being written for an earlier text is dropped.
    m_renderer.reset();
    // The renderer writing to this document has to go first, as it does above.
    delete std::exchange(m_building, nullptr);
    // Makes a continueLayout() call that is still queued return without touching the old document.
    m_layoutBlock = QTextBlock();
    m_plain = m_markdown.size() > kDocumentLimit && !m_forceDocument;
    // Anything shown plain also scrolls inside, since kDocumentLimit is the larger limit. A text
    // of 300,000 characters is rendered as a document, but in the fixed box.
    m_scrollsInside = m_markdown.size() > kInlineLimit;
    setVerticalScrollBarPolicy(m_scrollsInside ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (m_plain) {
        m_images.clear();
        QTextDocument *plain = new QTextDocument(this);
        prepare(plain);
        qsizetype run = 0;
        // A run longer than kLongWord makes lines break at any character. adopt() reads this mode
        // from the document, so it has to be set before then.
        if (MarkdownRenderer::longestWord(m_markdown, run) > MarkdownRenderer::kLongWord) {
            QTextOption option = plain->defaultTextOption();
            option.setWrapMode(QTextOption::WrapAnywhere);
            plain->setDefaultTextOption(option);
        }
        plain->setPlainText(m_markdown);
        adopt(plain);
        auto *label = m_notice->findChild<QLabel *>(QStringLiteral("plainNotice"));
        label->setText(QStringLiteral(
            "This text is %1 MB, too long to show as a document at once; it is shown as plain text.")
                           .arg(double(m_markdown.size()) / (1024 * 1024), 0, 'f', 1));
        m_notice->show();
        // Room for the notice, which lies over the viewer and does not scroll, plus a gap of 8 px.
        setViewportMargins(0, m_notice->sizeHint().height() + 8, 0, 0);
        m_notice->setGeometry(0, 0, width(), m_notice->sizeHint().height());
    } else {
        m_notice->hide();
        setViewportMargins(0, 0, 0, 0);
        // The document is written apart from the view, where no layout follows each piece,
        // and shown whole: its layout then runs in steps of its own. Until it is whole, a copy
        // of its first piece stands in.
        m_building = new QTextDocument(this);
        prepare(m_building);
        m_renderer = std::make_unique<MarkdownRenderer>(m_building, m_markdown, m_style, m_loaded);
        addPictures(m_building);
        m_firstStep = true;
        // The first step runs here rather than from a timer, so the old text is already replaced
        // when render() returns.
        continueRendering();
    }
    emit plainNoticeChanged();
    updateGeometry();
}

void MarkdownViewer::continueRendering()
{
    m_continueQueued = false;
    // A timer queued before finishRendering() can still fire after the renderer is gone.
    if (!m_renderer)
        return;
    // The first piece is small: it only has to fill the first screen, and it is copied.
    const bool done = m_renderer->step(m_firstStep ? kFirstStepMs : kStepMs);
    m_images = m_renderer->images();
    if (done) {
        adopt(m_building);
        // The view shows it now, and adopt() deletes it when it is replaced; left set, the next
        // render() would delete the shown document.
        m_building = nullptr;
        m_layoutBlock = document()->begin();
        continueLayout();
    } else if (m_firstStep) {
        QTextDocument *preview = m_building->clone(this);
        prepare(preview);
        // prepare() worked from the clone's own option; this brings over the one the renderer
        // wrote with, including the wrap mode adopt() reads.
        preview->setDefaultTextOption(m_building->defaultTextOption());
        addPictures(preview);
        adopt(preview);
    }
    m_firstStep = false;
    updateGeometry();
    if (!done) {
        if (!m_continueQueued) {
            m_continueQueued = true;
            QTimer::singleShot(0, this, &MarkdownViewer::continueRendering);
        }
        return;
    }
    // Before fetchImages(), because a fetcher that answers at once calls render(), whose new
    // renderer must not be reset here.
    m_renderer.reset();
    fetchImages();
}

// Qt lays a long document out lazily, a piece per timer tick with pauses between; laying it
// out here, a step per turn of the event loop, has it whole sooner and the window as free.
void MarkdownViewer::continueLayout()
{
    if (!m_layoutBlock.isValid() || m_layoutBlock.document() != document())
        return;
    QElapsedTimer clock;
    clock.start();
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    int count = 0;
    while (m_layoutBlock.isValid()) {
        // Layout and clock are touched only at every 64th block. Stopping there leaves
        // m_layoutBlock on that block, so each turn still advances by 63 blocks.
        if (++count % 64 == 0) {
            layout->blockBoundingRect(m_layoutBlock); // lays out up to this block
            if (clock.elapsed() >= kStepMs)
                break;
        }
        m_layoutBlock = m_layoutBlock.next();
    }
    if (!m_layoutBlock.isValid()) {
        // Covers the blocks after the last multiple of 64; a document of 40 blocks is laid out
        // entirely here.
        layout->blockBoundingRect(document()->lastBlock());
        return;
    }
    QTimer::singleShot(0, this, &MarkdownViewer::continueLayout);
}

void MarkdownViewer::finishRendering()
{
    if (!m_renderer)
        return;
    // A negative budget writes all that is left; continueRendering() then finds the renderer done
    // and shows the document.
    m_renderer->step(-1);
    continueRendering();
}

void MarkdownViewer::fetchImages()
{
    if (!m_fetchImage)
        return;
    for (const QString &address : std::as_const(m_images)) {
        if (m_loaded.contains(address))
            continue;
        QPointer<MarkdownViewer> self(this);
        // Tells an answer for an earlier text from one for this text. Each finished render asks
        // again for what has not loaded, so a second answer for the same address is dropped as
        // well.
        const QString markdown = m_markdown;
        m_fetchImage(address, this, [self, address, markdown](const QByteArray &bytes) {
            if (!self || self->m_markdown != markdown || self->m_loaded.contains(address))
                return;
            QImage image;
            if (bytes.isEmpty() || bytes.size() > kImageLimit || !image.loadFromData(bytes))
                return; // the alternative text stays
            // Both lists must be filled before render(), which passes them to the new document and
            // renderer.
            self->m_pictures.insert(address, image);
            self->m_loaded << address;
            self->render();
        });
    }
}

int MarkdownViewer::heightForWidth(int width) const
{
    if (m_scrollsInside)
        return kInsideHeight;
    QTextDocument *doc = document();
    // Setting the width lays the document out again, so it is done only on a change. Asking for
    // the size needs the whole layout, which the fixed box above spares long texts.
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    int height = int(std::ceil(doc->size().height()));
    if (m_plain)
        height += m_notice->sizeHint().height() + 8;
    if (horizontalScrollBar()->isVisible())
        height += horizontalScrollBar()->height();
    return height;
}

QSize MarkdownViewer::sizeHint() const
{
    // A viewer not yet given its real width, say 40 px, is measured at 200, which avoids an
    // extremely tall hint.
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

QSize MarkdownViewer::minimumSizeHint() const
{
    // The layout may narrow the viewer freely but not make it shorter than its text.
    return {0, sizeHint().height()};
}

void MarkdownViewer::paintEvent(QPaintEvent *event)
{
    // Drawn first so that the text lands on top; its painter is closed on return, before the base
    // class opens one on the same viewport.
    paintCodeFrames(event->rect());
    QTextBrowser::paintEvent(event);
}

// The frames of the code blocks in the exposed part, behind their text: only the blocks on
// screen are visited.
void MarkdownViewer::paintCodeFrames(const QRect &exposed)
{
    if (m_plain || document()->isEmpty())
        return;
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // From viewport to document coordinates: an exposed top of 0 with a scroll of 500 is 500 in
    // the document.
    const QRectF area = QRectF(exposed).translated(scroll);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int at = layout->hitTest(QPointF(0, area.top()), Qt::FuzzyHit);
    QTextBlock block = document()->findBlock(std::max(at, 0));
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-scroll);
    // (Not the document's ideal width: that lays all of it out.)
    const qreal width = document()->textWidth();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > area.bottom())
            break;
        const QTextBlockFormat format = block.blockFormat();
        const auto frame
            = MarkdownRenderer::CodeFrame(format.intProperty(MarkdownRenderer::kCodeFrameProperty));
        if (frame == MarkdownRenderer::CodeFrame::None || !block.layout())
            continue;
        const bool dark = frame == MarkdownRenderer::CodeFrame::Dark;
        const qreal padX
            = dark ? MarkdownRenderer::kCodePadding : MarkdownRenderer::kPlainCodePaddingX;
        const qreal padY
            = dark ? MarkdownRenderer::kCodePadding : MarkdownRenderer::kPlainCodePaddingY;
        const QPointF origin = block.layout()->position();
        const QRectF lines = block.layout()->boundingRect().translated(origin);
        const qreal left = origin.x() - padX;
        QRectF rect(left, lines.top() - padY, 0, lines.height() + 2 * padY);
        // At least as wide as the text, and wider for a long line: with a width of 600 and a line
        // ending at 700, the frame ends at 700 plus padX.
        rect.setRight(std::max(width, lines.right() + padX));
        if (!rect.intersects(area))
            continue;
        if (dark) {
            QColor border = m_style.border;
            border.setAlphaF(border.alphaF() * 0.5);
            painter.setPen(QPen(border, 1));
            painter.setBrush(CodeHighlighter::background());
            // The inset of half a pixel puts the 1 px border on whole pixels, inside the frame.
            painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.muted);
            painter.drawRoundedRect(rect, 4, 4);
        }
    }
}

void MarkdownViewer::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (m_plain)
        m_notice->setGeometry(0, 0, width(), m_notice->sizeHint().height());
    // The wanted height depends on the width alone, so a change of height does not ask for another
    // layout pass.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

} // namespace Ostrakon::Docview
