#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QShortcut;
class QVariantAnimation;

namespace Ostrakon::Gui {

class EventsDockBadge;
class EventsDockCover;
class EventsDockHandle;
class EventsPanel;
class Theme;

// The column on the right of the page body that holds the events panel: opened and closed
// with a width animation, widened by dragging its handle (320..580 px), and pulled past that
// into a near full-size overlay over `body`.
class EventsDock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 420;
    static constexpr int kMinWidth = 320;
    static constexpr int kMaxWidth = 580;
    static constexpr int kMaximiseAt = 800;
    static constexpr int kPull = kMaximiseAt - kMaxWidth;
    static constexpr int kAnimationMs = 200;
    // Of the body left to the explorer: its list, and beside it room for a tool's title (its
    // first word at least) and Run tool.
    static constexpr int kContentMinimum = 520;

    // What a drag from `startWidth` at `startX` to `x` means.
    struct Drag {
        int raw = 0;
        int width = 0;
        double progress = 0;
        bool maximises = false; // on release
    };
    static Drag drag(int startWidth, int startX, int x);

    EventsDock(EventsPanel *panel, Theme *theme, QWidget *body, QWidget *parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    int dockedWidth() const { return m_width; }
    bool isMaximised() const { return m_maximised; }
    double pullProgress() const { return m_progress; }
    bool isDragging() const { return m_dragging; }
    EventsDockHandle *handle() const { return m_handle; }
    EventsDockBadge *badge() const { return m_badge; }
    EventsDockCover *cover() const { return m_cover; }
    QWidget *sheet() const { return m_sheet; }
    // Back to the docked column, at `width` when given.
    void restore(std::optional<int> width = std::nullopt);
    // Whether opening and closing animate (not when the desktop asks for reduced motion).
    static bool animates();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginDrag(int globalX);
    void moveDrag(int globalX);
    void endDrag();
    void maximise();
    void place();
    void animateTo(int columnWidth);
    int shownWidth() const;

    Theme *m_theme;
    QPointer<QWidget> m_body;
    QWidget *m_sheet;
    EventsPanel *m_panel;
    EventsDockHandle *m_handle;
    EventsDockBadge *m_badge;
    EventsDockCover *m_cover;
    QShortcut *m_escape;
    QVariantAnimation *m_animation;
    bool m_open = false;
    bool m_maximised = false;
    bool m_dragging = false;
    int m_width = kDefaultWidth;
    double m_progress = 0;
    int m_startWidth = 0;
    int m_startX = 0;
    Drag m_last;
};

} // namespace Ostrakon::Gui
