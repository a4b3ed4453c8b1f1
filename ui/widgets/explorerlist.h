#pragma once

#include <QWidget>

class QLabel;
class QListView;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Gui {

class NoticeBar;
class SkeletonRows;
class Spinner;
class Theme;

// The left column of an explorer tab: the count of what is listed beside a refresh button (a
// spinner while listing), in a header above the list or a footer under it; a notice bar; the
// last listing's error; placeholder rows while a first listing runs; and the list itself.
class ExplorerList : public QWidget
{
    Q_OBJECT
public:
    enum class CountAt { Header, Footer };
    struct Options {
        QString name; // "tools": object names ("toolCount", "refreshTools", "toolList")
        QString title; // "Tools": the list's accessible name, "Refresh tools"
        int width = 288;
        int placeholderRows = 6;
        CountAt countAt = CountAt::Header;
    };

    ExplorerList(Theme *theme, const Options &options, QWidget *parent = nullptr);

    QListView *view() const { return m_view; }
    NoticeBar *notice() const { return m_notice; }
    // Where a pane adds its own controls above the list (a filter).
    QVBoxLayout *aboveList() const { return m_above; }
    void setState(const QString &countText, bool loading, bool empty, const QString &error);

    QSize sizeHint() const override;
    static constexpr int kNarrowWidth = 220;

signals:
    void refreshRequested();

private:
    void restyle();

    int m_width = 0;

    Theme *m_theme;
    CountAt m_countAt;
    QWidget *m_bar;
    QLabel *m_count;
    QToolButton *m_refresh;
    Spinner *m_spinner;
    NoticeBar *m_notice;
    QVBoxLayout *m_above;
    QLabel *m_error;
    SkeletonRows *m_skeleton;
    QListView *m_view;
};

// The small upper-case muted heading of a section ("Parameters", "Messages").
QLabel *sectionHeading(const QString &text, QWidget *parent);

// The right column of an explorer tab: a vertical scroll area holding a column of at most
// `maxWidth` pixels, named `name`, that the tab fills.
struct DetailColumn {
    QScrollArea *scroll;
    QWidget *column;
};
DetailColumn detailColumn(QWidget *parent, const QString &name, int maxWidth);
// "1 tool", "2 tools": a count and its noun, `singular` plus an s when it is not one.
QString countOf(qsizetype count, const QString &singular);
inline constexpr int kDetailMinimumWidth = 300;

} // namespace Ostrakon::Gui
