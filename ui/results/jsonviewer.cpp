/*
 * Shows a JSON value as indented text in a panel that opens and closes. setValue swaps in the new
 * value, drops the cached text and raises the generation; fillBody then gives the body its text,
 * at once or from the thread pool. The body exists only while the panel is open, so code that uses
 * it checks for null first. The text is cached apart from the body, which lets Copy work on a
 * closed panel. The find bar searches the current body, and again when textReady reports a text
 * made in the background.
 */
#include "jsonviewer.h"

#include "base/backgroundwork.h"
#include "core/jsonwriter.h"
#include "docview/codeview.h"
#include "docview/findbar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// The deepest nesting of `value`, counted without recursion, stopping past `limit`.
int depthOf(const Core::Json &value, int limit)
{
    // The stack lives on the heap, so deep nesting can't use up the call stack. The outermost
    // value counts as level 1: {"a":[1]} gives 1 for the object, 2 for the array and 3 for the
    // number.
    std::vector<std::pair<const Core::Json *, int>> stack {{&value, 1}};
    int deepest = 0;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        // A child is pushed one level below its parent, so the first depth past the limit is limit
        // + 1, and that is what comes back.
        if (deepest > limit)
            return deepest;
        if (node->is_object()) {
            for (const auto &[key, member] : node->items())
                stack.emplace_back(&member, depth + 1);
        } else if (node->is_array()) {
            for (const Core::Json &item : *node)
                stack.emplace_back(&item, depth + 1);
        }
    }
    return deepest;
}

// Whether making the text of `value` would hold up the window: more than `limit` values.
bool isLarge(const Core::Json &value, size_t limit = 50000)
{
    std::vector<const Core::Json *> stack {&value};
    size_t seen = 0;
    while (!stack.empty()) {
        const Core::Json *node = stack.back();
        stack.pop_back();
        // Containers count as values too: with the default limit an array of 50000 numbers makes
        // 50001 and is large, while one of 49999 is not.
        if (++seen > limit)
            return true;
        if (node->is_object()) {
            for (const auto &[key, member] : node->items())
                stack.push_back(&member);
        } else if (node->is_array()) {
            for (const Core::Json &item : *node)
                stack.push_back(&item);
        } else if (node->is_string() && node->get_ref<const std::string &>().size() > 1000000) {
            // One long string is enough by itself, whatever the count. The size is in bytes, not
            // characters.
            return true;
        }
    }
    return false;
}

// Uses nothing of the viewer, only its arguments, so fillBody can run it on another thread.
QString textOf(const std::shared_ptr<const Core::Json> &value, int maxDepth)
{
    if (!value)
        return u"null"_s;
    // Checked before anything is written. With a limit of 2000, a value 2000 levels deep is
    // written out and one of 2001 gives this sentence, which is then both shown and copied.
    if (depthOf(*value, maxDepth) > maxDepth)
        return u"This value is nested more than %1 levels deep and is not shown."_s.arg(maxDepth);
    std::string text;
    Core::JsonWriter::appendIndented(*value, text, 2);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

JsonViewer::JsonViewer(Theme *theme, const QString &label, bool collapsedByDefault, QWidget *parent)
    : QFrame(parent)
    , m_theme(theme)
    , m_label(label)
    , m_expanded(!collapsedByDefault)
    , m_toggle(new QPushButton(this))
    , m_copy(new QToolButton(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"jsonViewer"_s);
    setProperty("jsonPanel", true);
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 4, 4);
    m_toggle->setObjectName(u"jsonToggle"_s);
    m_toggle->setProperty("variant", u"ghost"_s);
    m_toggle->setProperty("mono", true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_copy->setObjectName(u"jsonCopy"_s);
    m_copy->setProperty("variant", u"ghost"_s);
    m_copy->setToolTip(u"Copy"_s);
    m_copy->setAccessibleName(u"Copy"_s);
    m_copy->setFixedSize(28, 28);
    header->addWidget(m_toggle);
    header->addStretch();
    header->addWidget(m_copy);
    m_layout->addLayout(header);
    auto *find = new QShortcut(QKeySequence::Find, this, this, &JsonViewer::openFind);
    // Ctrl+F answers only when the focus is in this panel or one of its children, so several
    // panels in a window don't compete for the key.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    QObject::connect(m_copy, &QToolButton::clicked, this, &JsonViewer::copy);
    QObject::connect(theme, &Theme::changed, this, &JsonViewer::refreshHeader);
    refreshHeader();
}

void JsonViewer::setValue(std::shared_ptr<const Core::Json> value)
{
    m_value = std::move(value);
    m_text.reset();
    // Makes a background text still under way for the previous value stale; fillBody compares this
    // number when the text arrives.
    ++m_generation;
    // A panel created open has no body until its first value comes, and setExpanded makes it then.
    // A closed panel does no work on the text here.
    if (m_body)
        fillBody();
    else if (m_expanded)
        setExpanded(true);
}

// The body's text: at once for ordinary values; for large ones made on the thread pool, so
// that the window goes on while tens of megabytes are written out.
void JsonViewer::fillBody()
{
    // The cheap tests come first, since isLarge may walk tens of thousands of values. A cached
    // text or a null value goes straight to the body.
    if (m_text || !m_value || !isLarge(*m_value)) {
        m_body->setText(displayText(), u"json"_s);
        m_preparing = false;
        return;
    }
    m_preparing = true;
    // Takes the earlier value's text off the screen while the new one is being made.
    m_body->setText(QString(), u"json"_s);
    const quint64 generation = m_generation;
    // The first lambda holds its own share of the value, so setValue can replace m_value while the
    // text is being written.
    runInBackground(
        this, [value = m_value] { return textOf(value, kMaxDepth); },
        [this, generation](QString text) {
            // If setValue moves the generation from 1 to 2 while the text for 1 is being made,
            // that text is dropped here and m_preparing is left to the newer work.
            if (generation != m_generation)
                return; // a newer value came meanwhile
            // Kept even if the panel was closed meanwhile, so the next opening finds it ready.
            m_text = std::move(text);
            m_preparing = false;
            if (m_body)
                m_body->setText(*m_text, u"json"_s);
            // Comes after the body has its text, because the find bar's search runs on this
            // signal.
            emit textReady();
        });
}

// Makes the text on the calling thread whatever its size, so Copy needn't wait for a background
// text. The reference points into m_text and lasts only until setValue resets it.
const QString &JsonViewer::displayText()
{
    if (!m_text)
        m_text = textOf(m_value, kMaxDepth);
    return *m_text;
}

void JsonViewer::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Asking for the state the panel already has neither rebuilds nor refills the body.
    if (expanded && !m_body) {
        m_body = new Docview::CodeView(this);
        m_body->setObjectName(u"jsonBody"_s);
        m_body->setAccessibleName(m_label);
        m_body->setLineNumbers(true);
        m_body->setTransparentBackground(true);
        m_body->setLightGround(!m_theme->isDark());
        m_body->setMaximumContentHeight(kMaxBodyHeight);
        m_body->setMaximumHeight(kMaxBodyHeight);
        // As tall as its lines (up to the maximum) wherever it is: a list short of room scrolls
        // rather than squeezing the panel to a line.
        m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_layout->addWidget(m_body);
        fillBody();
    } else if (!expanded && m_body) {
        if (m_findBar)
            m_findBar->hide();
        delete m_body; // a closed panel draws nothing, and holds no text but its own
        // The null pointer tells the find bar, fillBody and refreshHeader that there is no body.
        // m_text stays, so reopening needn't write the value out again.
        m_body = nullptr;
    }
    refreshHeader();
}

Docview::FindBar *JsonViewer::findBar()
{
    // Made when first wanted: most panels are never searched, and a window of many panels
    // pays for every widget when the theme changes.
    if (m_findBar)
        return m_findBar;
    m_findBar = new Docview::FindBar(this);
    // Position 0 is the header's layout, so 1 puts the bar between the header and the body.
    m_layout->insertWidget(1, m_findBar);
    const auto search = [this] {
        if (!m_body)
            return;
        const int found = m_body->find(m_findBar->query()); // before the count is read
        // A negative current match is passed on as 0.
        m_findBar->setCount(std::max(m_body->currentMatch(), 0), found);
    };
    QObject::connect(m_findBar, &Docview::FindBar::queryChanged, this, search);
    QObject::connect(this, &JsonViewer::textReady, this, search);
    QObject::connect(m_findBar, &Docview::FindBar::nextRequested, this, [this] {
        if (m_body) {
            m_body->findNext();
            m_findBar->setCount(m_body->currentMatch(), m_body->matchCount());
        }
    });
    QObject::connect(m_findBar, &Docview::FindBar::previousRequested, this, [this] {
        if (m_body) {
            m_body->findPrevious();
            m_findBar->setCount(m_body->currentMatch(), m_body->matchCount());
        }
    });
    QObject::connect(m_findBar, &Docview::FindBar::closed, this, [this] {
        if (m_body)
            m_body->find(QString());
    });
    return m_findBar;
}

void JsonViewer::openFind()
{
    // Opening first gives the search a body to work on.
    if (!m_expanded)
        setExpanded(true);
    findBar()->open();
}

void JsonViewer::copy()
{
    QGuiApplication::clipboard()->setText(displayText());
    m_copied = true;
    refreshHeader();
    // The tick gives way to the copy icon after 1200 ms. With the panel as context, the timer does
    // nothing once the panel is destroyed.
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_copied = false;
        refreshHeader();
    });
}

// Icons are drawn in a fixed colour, so they are made again on each theme change as well as when
// the open or copied state changes.
void JsonViewer::refreshHeader()
{
    const ThemeTokens &t = m_theme->tokens();
    m_toggle->setText(QString(m_expanded ? u'▾' : u'▸') + u' ' + m_label);
    m_toggle->setIcon(Icons::icon(u"file-braces"_s, t.mutedForeground, 14));
    m_toggle->setAccessibleName((m_expanded ? u"Collapse "_s : u"Expand "_s) + m_label);
    m_copy->setIcon(Icons::icon(m_copied ? u"check"_s : u"copy"_s, t.foreground, 14));
    if (m_body)
        m_body->setLightGround(!m_theme->isDark());
}

} // namespace Ostrakon::Gui
