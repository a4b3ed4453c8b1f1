/*
 * Builds the two columns of an explorer tab and small texts for them. The list column is assembled
 * once in the constructor; after that setState() decides which of its parts show, and restyle()
 * reapplies colours whenever the theme changes. It does no listing itself: the refresh button only
 * emits refreshRequested, and whoever handles that reports progress and results back through
 * setState(). The pane fills the view, the notice and the layout above the list through their
 * accessors.
 */
#include "explorerlist.h"

#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/noticebar.h"
#include "ui/widgets/skeletonrows.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

QLabel *sectionHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("textStyle", u"overline"_s);
    label->setProperty("role", u"muted"_s);
    QFont upper = label->font();
    upper.setCapitalization(QFont::AllUppercase);
    label->setFont(upper);
    return label;
}

QString countOf(qsizetype count, const QString &singular)
{
    // Only exactly one is singular, so a count of 0 with "tool" reads "0 tools".
    return QString::number(count) + u' ' + (count == 1 ? singular : singular + u's');
}

DetailColumn detailColumn(QWidget *parent, const QString &name, int maxWidth)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for a title's first word, its badges and the action beside them: in a narrow
    // window the list beside gives way first.
    scroll->setMinimumWidth(kDetailMinimumWidth);
    // The scroll area stretches this wrapper to its full width, while the column inside stops at
    // maxWidth and the layout shares the rest between both sides: with 1000 pixels and a maximum
    // of 800, 100 stay free on each side.
    auto *centred = new QWidget(scroll);
    auto *centredLayout = new QHBoxLayout(centred);
    centredLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(centred);
    column->setObjectName(name);
    column->setMaximumWidth(maxWidth);
    centredLayout->addWidget(column);
    scroll->setWidget(centred);
    return {scroll, column};
}

// Members are initialised in the order of their declaration, and the count, the button and the
// spinner take m_bar as parent, so m_bar must stay declared before them.
ExplorerList::ExplorerList(Theme *theme, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_countAt(options.countAt)
    , m_bar(new QWidget(this))
    , m_count(new QLabel(m_bar))
    , m_refresh(new QToolButton(m_bar))
    , m_spinner(new Spinner(m_bar))
    , m_notice(new NoticeBar(theme, this))
    , m_above(new QVBoxLayout)
    , m_error(new QLabel(this))
    , m_skeleton(new SkeletonRows(theme, options.placeholderRows, this))
    , m_view(new QListView(this))
{
    // "tools" becomes "tool", giving "toolCount" and "toolList"; a name without a final s is used
    // as it is.
    QString singular = options.name;
    if (singular.endsWith(u's'))
        singular.chop(1);
    // restyle() uses this name as its style sheet selector, so it has to be set before the first
    // call.
    setObjectName(options.name + u"Sidebar"_s);
    setAttribute(Qt::WA_StyledBackground);
    // Its width, or less where the window is narrow and the events are open beside it.
    setMinimumWidth(std::min(options.width, kNarrowWidth));
    setMaximumWidth(options.width);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_width = options.width;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar->setObjectName(u"explorerListBar"_s);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(12, 6, 8, 6);
    m_count->setObjectName(singular + u"Count"_s);
    m_count->setProperty("role", u"muted"_s);
    m_count->setProperty("textStyle", u"label"_s);
    // The stretch gives the count all spare width, which keeps the spinner and the button at the
    // right edge.
    bar->addWidget(m_count, 1);
    bar->addWidget(m_spinner);
    const QString refresh = u"Refresh "_s + options.title.toLower();
    QString capitalised = options.title;
    m_refresh->setObjectName(u"refresh"_s + capitalised);
    m_refresh->setAccessibleName(refresh);
    m_refresh->setToolTip(refresh);
    m_refresh->setProperty("variant", u"ghost"_s);
    m_refresh->setProperty("iconOnly", true);
    bar->addWidget(m_refresh);

    m_notice->setObjectName(options.name + u"ListChanged"_s);
    m_error->setObjectName(u"listError"_s);
    m_error->setProperty("role", u"destructive"_s);
    m_error->setProperty("textSize", u"xs"_s);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(12, 4, 12, 4);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->setObjectName(singular + u"List"_s);
    m_view->setAccessibleName(options.title);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAutoFillBackground(false);

    // The bar joins the layout at one of two places, here or after the view, depending on countAt.
    if (m_countAt == CountAt::Header)
        layout->addWidget(m_bar);
    layout->addWidget(m_notice);
    // Created without a parent, m_above gets its owner here.
    layout->addLayout(m_above);
    layout->addWidget(m_error);
    layout->addWidget(m_skeleton);
    layout->addWidget(m_view, 1);
    if (m_countAt == CountAt::Footer)
        layout->addWidget(m_bar);

    QObject::connect(m_refresh, &QToolButton::clicked, this, &ExplorerList::refreshRequested);
    QObject::connect(theme, &Theme::changed, this, &ExplorerList::restyle);
    // Both calls need the finished widgets. The state set is idle and empty without an error: the
    // view and the refresh button show, the spinner, error and placeholders do not.
    restyle();
    setState(QString(), false, true, QString());
}

void ExplorerList::setState(
    const QString &countText, bool loading, bool empty, const QString &error)
{
    m_count->setText(countText);
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // Placeholders only while a first listing runs; a refresh keeps what is listed.
    const bool placeholders = loading && empty;
    m_skeleton->setVisible(placeholders);
    m_view->setVisible(!placeholders);
    m_refresh->setVisible(!loading);
    // Disabled as well as hidden, since click() called from code still works on a hidden button
    // but not on a disabled one.
    m_refresh->setEnabled(!loading);
    m_spinner->setVisible(loading);
}

void ExplorerList::restyle()
{
    const ThemeTokens &t = m_theme->tokens();
    // The bar's line goes on the side that faces the list.
    const QString edge = m_countAt == CountAt::Header ? u"border-bottom"_s : u"border-top"_s;
    // Selecting by object name keeps the right border on this column; a bare QWidget rule would
    // also reach its children.
    setStyleSheet(u"QWidget#%1 { border-right: 1px solid %2; }"
                  u" QWidget#explorerListBar { %3: 1px solid %2; background: %4; }"_s.arg(
                      objectName(), t.border.name(), edge, t.background.name()));
    // The colour is drawn into the icon, so a new theme needs a new icon.
    m_refresh->setIcon(Icons::icon(u"refresh-cw"_s, t.foreground, 14));
    m_view->viewport()->update();
}

QSize ExplorerList::sizeHint() const
{
    // The preferred width is the configured one, whatever the contents ask for; only the height
    // comes from the layout.
    return QSize(m_width, QWidget::sizeHint().height());
}

} // namespace Ostrakon::Gui
