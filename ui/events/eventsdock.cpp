/*
 * Runs a column at the right of the body that opens, closes, is resized by its handle and can turn
 * into an overlay on the body. Handle signals feed beginDrag(), moveDrag() and endDrag(), which
 * turn pointer travel into a width and, past a threshold, into maximise(). Changing the column's
 * width triggers resizeEvent(), which calls place() to lay out sheet, handle and badge. Maximising
 * reparents the sheet and handle to the overlay, and restore() moves them back. m_width is the
 * wanted docked width; shownWidth() is what the body has room for.
 */
#include "eventsdock.h"

#include "ui/events/eventsdockbadge.h"
#include "ui/events/eventsdockcover.h"
#include "ui/events/eventsdockhandle.h"
#include "ui/events/eventspanel.h"
#include "ui/theme/reducedmotion.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// The handle is on the left edge, so moving left widens. From width 420 at x 1000, a pointer at x
// 730 gives raw 690, width 580 and progress 110/220 = 0.5; at x 620 raw is 800, progress is 1 and
// a release maximises.
EventsDock::Drag EventsDock::drag(int startWidth, int startX, int x)
{
    Drag d;
    d.raw = startWidth + (startX - x);
    d.width = std::clamp(d.raw, kMinWidth, kMaxWidth);
    d.progress = std::clamp(double(d.raw - kMaxWidth) / kPull, 0.0, 1.0);
    d.maximises = d.raw >= kMaximiseAt;
    return d;
}

bool EventsDock::animates()
{
    return !prefersReducedMotion();
}

EventsDock::EventsDock(EventsPanel *panel, Theme *theme, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_body(body)
    , m_sheet(new QWidget(this))
    , m_panel(panel)
    , m_handle(new EventsDockHandle(theme, this))
    , m_badge(new EventsDockBadge(theme, body))
    , m_cover(new EventsDockCover(body))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), this))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(u"eventsDock"_s);
    m_sheet->setObjectName(u"eventsDockSheet"_s);
    m_sheet->setAttribute(Qt::WA_StyledBackground);
    auto *sheetLayout = new QHBoxLayout(m_sheet);
    sheetLayout->setContentsMargins(8, 8, 8, 8);
    panel->setParent(m_sheet);
    sheetLayout->addWidget(panel);
    m_badge->hide();
    m_cover->hide();
    m_escape->setContext(Qt::WindowShortcut);
    // Enabled only while maximised: with window context it would otherwise take Escape from the
    // rest of the window.
    m_escape->setEnabled(false);
    QObject::connect(m_escape, &QShortcut::activated, this, [this] { restore(); });
    QObject::connect(m_cover, &EventsDockCover::pressed, this, [this] { restore(kMaxWidth); });
    QObject::connect(m_handle, &EventsDockHandle::pressed, this, &EventsDock::beginDrag);
    QObject::connect(m_handle, &EventsDockHandle::moved, this, &EventsDock::moveDrag);
    QObject::connect(m_handle, &EventsDockHandle::released, this, &EventsDock::endDrag);
    QObject::connect(m_handle, &EventsDockHandle::hoverChanged, this, [this] { place(); });
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    // Opening ends here too, hence the check: only a finished close hides the column.
    QObject::connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });
    if (body)
        body->installEventFilter(this);
    setFixedWidth(0);
    hide();
    // The overlay's colours are fixed into its style sheet, so a theme change has to write it
    // again; the docked sheet has none.
    const auto restyle = [this] {
        const ThemeTokens &t = m_theme->tokens();
        m_sheet->setStyleSheet(m_maximised
                ? u"QWidget#eventsDockSheet { background: %1; border: 1px solid %2; border-radius: 14px; }"_s
                      .arg(t.sidebar.name(), t.border.name())
                : QString());
    };
    QObject::connect(theme, &Theme::changed, this, restyle);
}

int EventsDock::shownWidth() const
{
    // The content beside the dock keeps room of its own: a narrow window gives the dock less
    // than its width rather than growing past the screen.
    if (!m_body)
        return m_width;
    // With a body of 900 px a wanted 580 shows as 496; below 404 px the result is 0, not negative.
    // m_width stays as it was, so the dock widens again with the body.
    return std::max(0, std::min(m_width, m_body->width() - kContentMinimum));
}

void EventsDock::setOpen(bool open)
{
    if (open == m_open)
        return;
    // Set before animateTo(), which reads it to decide whether to hide, as does the animation's
    // finished handler.
    m_open = open;
    if (!open && m_maximised)
        restore();
    m_progress = 0;
    if (open)
        show();
    animateTo(open ? shownWidth() : 0);
}

void EventsDock::animateTo(int columnWidth)
{
    m_animation->stop();
    // No animation runs on this path, so its finished handler cannot hide a closed column; that is
    // done here.
    if (!animates() || m_dragging || m_maximised) {
        setFixedWidth(columnWidth);
        if (!m_open)
            hide();
        return;
    }
    // Starting from the current width lets a close reverse an unfinished opening without a jump.
    m_animation->setStartValue(width());
    m_animation->setEndValue(columnWidth);
    m_animation->start();
}

void EventsDock::beginDrag(int globalX)
{
    if (m_maximised) {
        // Pressing the handle of the overlay puts the dock back, and the drag goes on from there.
        restore(kMaxWidth);
    }
    m_dragging = true;
    m_animation->stop();
    // Read after the restore above, so a drag that began on the overlay starts from 580.
    m_startWidth = m_width;
    m_startX = globalX;
    // Replaces the result of the previous drag. Without this, a press released without moving
    // could reuse an old `maximises` and maximise again.
    m_last = drag(m_startWidth, m_startX, globalX);
}

void EventsDock::moveDrag(int globalX)
{
    if (!m_dragging)
        return;
    m_last = drag(m_startWidth, m_startX, globalX);
    m_width = m_last.width;
    m_progress = m_last.progress;
    setFixedWidth(shownWidth());
    // Past 580 px the width stops changing and no resize event comes, so the badge and grip need
    // this call to follow the pull.
    place();
}

void EventsDock::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_progress = 0;
    if (m_last.maximises)
        maximise();
    place();
}

void EventsDock::maximise()
{
    if (!m_body)
        return;
    // Set before the column shrinks to 0 below, so that resizeEvent() skips the docked layout.
    m_maximised = true;
    m_escape->setEnabled(true);
    // Changing a widget's parent hides it, which is why the sheet and handle are shown again
    // further down.
    m_sheet->setParent(m_body);
    m_handle->setParent(m_sheet);
    m_sheet->layout()->setContentsMargins(0, 0, 0, 0);
    const ThemeTokens &t = m_theme->tokens();
    m_sheet->setStyleSheet(
        u"QWidget#eventsDockSheet { background: %1; border: 1px solid %2; border-radius: 14px; }"_s
            .arg(t.sidebar.name(), t.border.name()));
    m_cover->show();
    m_sheet->show();
    m_handle->show();
    setFixedWidth(0);
    place();
    // Stacking order matters: the cover lies over the page, the sheet over the cover, and the
    // badge on top.
    m_cover->raise();
    m_sheet->raise();
    m_badge->raise();
    // Enter with a short slide from the right.
    if (animates()) {
        auto *slide = new QVariantAnimation(m_sheet);
        slide->setDuration(150);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(16);
        slide->setEndValue(0);
        const QRect at = m_sheet->geometry();
        QObject::connect(
            slide, &QVariantAnimation::valueChanged, m_sheet, [this, at](const QVariant &value) {
                // The sheet outlives the overlay, so a slide still running after restore() must
                // not move the docked sheet.
                if (m_maximised)
                    m_sheet->move(at.x() + value.toInt(), at.y());
            });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void EventsDock::restore(std::optional<int> width)
{
    // Clamped before use, so m_width stays within 320..580 whatever the caller passes.
    if (width)
        m_width = std::clamp(*width, kMinWidth, kMaxWidth);
    if (m_maximised) {
        m_maximised = false;
        m_escape->setEnabled(false);
        m_cover->hide();
        m_sheet->setParent(this);
        m_handle->setParent(this);
        m_sheet->layout()->setContentsMargins(8, 8, 8, 8);
        m_sheet->setStyleSheet(QString());
        m_sheet->show();
        m_handle->show();
    }
    if (m_open)
        setFixedWidth(shownWidth());
    place();
}

void EventsDock::place()
{
    if (m_maximised && m_body) {
        // In a 1000 x 700 body the sheet is 928 x 684 at (64, 8). The wide left margin holds the
        // 40 px badge, which lands at x 24.
        const QRect area = m_body->rect().adjusted(64, 8, -8, -8);
        m_sheet->setGeometry(area);
        m_cover->setGeometry(m_body->rect());
        m_cover->setShadowAround(area);
        m_handle->setGeometry(0, 0, EventsDockHandle::kWidth, area.height());
        m_handle->raise();
        m_badge->setMinimise(true);
        m_badge->move(area.left() - m_badge->width(), area.center().y() - m_badge->height() / 2);
        m_badge->setVisible(m_handle->isHovered());
        m_badge->raise();
        return;
    }
    // Docked: the panel keeps its width while the column animates, flush right.
    const int sheetWidth = m_animation->state() == QAbstractAnimation::Running
        ? m_animation->endValue().toInt()
        : width();
    // While opening to 420 with the column at 100, the sheet is 420 wide at x -320, so the panel
    // is not laid out anew at each step.
    m_sheet->setGeometry(width() - sheetWidth, 0, sheetWidth, height());
    m_handle->setGeometry(0, 0, EventsDockHandle::kWidth, height());
    m_handle->raise();
    m_handle->setFull(m_progress >= 1.0);
    m_badge->setMinimise(false);
    m_badge->setProgress(m_progress);
    if (m_body && m_progress > 0) {
        // The badge is a child of the body, so the dock's edge is mapped to body coordinates.
        // mapTo() requires the body to be an ancestor of the dock.
        const QPoint edge = mapTo(m_body, QPoint(0, height() / 2));
        m_badge->move(edge.x() - m_badge->width(), edge.y() - m_badge->height() / 2);
        m_badge->show();
        m_badge->raise();
    } else {
        m_badge->hide();
    }
}

void EventsDock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_maximised)
        place();
}

bool EventsDock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize) {
        // The overlay follows the body's size, while a docked column is only fitted again when no
        // animation is driving its width.
        if (m_maximised)
            place();
        else if (m_open && m_animation->state() != QAbstractAnimation::Running)
            setFixedWidth(shownWidth());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Ostrakon::Gui
