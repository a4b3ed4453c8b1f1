/*
 * Takes a search query from the user and shows how the search stands, without searching anything
 * itself. Typing sends queryChanged, and the arrow buttons and Enter send nextRequested or
 * previousRequested; whoever owns the bar searches and answers through setCount. The bar starts
 * hidden, open() shows it, and the close button and Escape both hide it and send closed.
 */
#include "findbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace Ostrakon::Docview {

FindBar::FindBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setAccessibleName(QStringLiteral("Find"));
    m_field->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setProperty("role", QStringLiteral("muted"));
    m_count->setProperty("textSize", QStringLiteral("xs"));
    const auto button = [this](const QString &text, const QString &name) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setAccessibleName(name);
        b->setToolTip(name);
        b->setProperty("variant", QStringLiteral("ghost"));
        return b;
    };
    auto *previous = button(QStringLiteral("↑"), QStringLiteral("Previous match"));
    auto *next = button(QStringLiteral("↓"), QStringLiteral("Next match"));
    auto *close = button(QStringLiteral("✕"), QStringLiteral("Close find"));
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    QObject::connect(m_field, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    QObject::connect(previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    QObject::connect(next, &QToolButton::clicked, this, &FindBar::nextRequested);
    QObject::connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    // Hidden explicitly, so that showing the parent does not bring the bar up with it.
    hide();
}

QString FindBar::query() const
{
    return m_field->text();
}

// `current` counts from 0 and is shown from 1: setCount(2, 12) reads "3 of 12". The field is asked
// first, so an empty query shows nothing rather than "No matches".
void FindBar::setCount(int current, int total)
{
    if (query().isEmpty())
        m_count->clear();
    else if (total == 0)
        m_count->setText(QStringLiteral("No matches"));
    else
        m_count->setText(QStringLiteral("%1 of %2").arg(current + 1).arg(total));
}

QString FindBar::countText() const
{
    return m_count->text();
}

// The old query is selected so that typing replaces it, while Enter still steps through its
// matches.
void FindBar::open()
{
    show();
    m_field->setFocus();
    m_field->selectAll();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // The key ends here: neither the field nor a parent widget acts on the same Enter.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Ostrakon::Docview
