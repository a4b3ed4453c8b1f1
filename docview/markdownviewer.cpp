#include "markdownviewer.h"

#include "docview/findbar.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QShortcut>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

namespace Ostrakon::Docview {

MarkdownViewer::MarkdownViewer(QWidget *parent)
    : QTextBrowser(parent), m_notice(new QWidget(this)), m_findBar(new FindBar(this))
{
    setObjectName(QStringLiteral("markdownViewer"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Tabs in code stop every four columns of its 13 px monospaced face.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(4 * QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')));
    document()->setDefaultTextOption(option);
    QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString address = url.toString();
        if (!address.isEmpty() && m_openLink)
            m_openLink(address);
    });

    // The notice above a text shown plain for its size.
    auto *row = new QHBoxLayout(m_notice);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(m_notice);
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
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(m_findBar, &FindBar::queryChanged, this,
        [this](const QString &query) { findMatches(query); });
    const auto step = [this](int by) {
        if (m_matches.isEmpty())
            return;
        m_currentMatch = int((m_currentMatch + by + m_matches.size()) % m_matches.size());
        showMatch();
    };
    QObject::connect(m_findBar, &FindBar::nextRequested, this, [step] { step(1); });
    QObject::connect(m_findBar, &FindBar::previousRequested, this, [step] { step(-1); });
    QObject::connect(m_findBar, &FindBar::closed, this, [this] { findMatches(QString()); });
}

void MarkdownViewer::openFind()
{
    finishRendering();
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
    m_findBar->setCount(std::max(m_currentMatch, 0), int(m_matches.size()));
    return int(m_matches.size());
}

void MarkdownViewer::showMatch()
{
    setTextCursor(m_matches.at(m_currentMatch));
    ensureCursorVisible();
    m_findBar->setCount(m_currentMatch, int(m_matches.size()));
}

void MarkdownViewer::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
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
    m_forceDocument = true;
    render();
}

void MarkdownViewer::render()
{
    m_plain = m_markdown.size() > kDocumentLimit && !m_forceDocument;
    m_scrollsInside = m_markdown.size() > kInlineLimit;
    setVerticalScrollBarPolicy(m_scrollsInside ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (m_plain) {
        m_images.clear();
        setPlainText(m_markdown);
        auto *label = m_notice->findChild<QLabel *>(QStringLiteral("plainNotice"));
        label->setText(QStringLiteral(
            "This text is %1 MB, too long to show as a document at once; it is shown as plain text.")
                           .arg(double(m_markdown.size()) / (1024 * 1024), 0, 'f', 1));
        m_notice->show();
        setViewportMargins(0, m_notice->sizeHint().height() + 8, 0, 0);
        m_notice->setGeometry(0, 0, width(), m_notice->sizeHint().height());
    } else {
        m_notice->hide();
        setViewportMargins(0, 0, 0, 0);
        m_renderer = std::make_unique<MarkdownRenderer>(document(), m_markdown, m_style, m_loaded);
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
            document()->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
        continueRendering();
    }
    emit plainNoticeChanged();
    updateGeometry();
}

void MarkdownViewer::continueRendering()
{
    m_continueQueued = false;
    if (!m_renderer)
        return;
    const bool done = m_renderer->step(kStepMs);
    m_images = m_renderer->images();
    updateGeometry();
    if (!done) {
        if (!m_continueQueued) {
            m_continueQueued = true;
            QTimer::singleShot(0, this, &MarkdownViewer::continueRendering);
        }
        return;
    }
    m_renderer.reset();
    fetchImages();
}

void MarkdownViewer::finishRendering()
{
    if (!m_renderer)
        return;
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
        const QString markdown = m_markdown;
        m_fetchImage(address, this, [self, address, markdown](const QByteArray &bytes) {
            if (!self || self->m_markdown != markdown || self->m_loaded.contains(address))
                return;
            QImage image;
            if (bytes.isEmpty() || bytes.size() > kImageLimit || !image.loadFromData(bytes))
                return; // the alternative text stays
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
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

QSize MarkdownViewer::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void MarkdownViewer::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (m_plain)
        m_notice->setGeometry(0, 0, width(), m_notice->sizeHint().height());
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

} // namespace Ostrakon::Docview
