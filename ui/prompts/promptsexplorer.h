/*
 * Declares a pane with two independent jobs, listing prompts and getting one, each a coroutine
 * with its own busy flag, error text and finished signal. The list side also keeps paging state:
 * the next cursor and the cursors already seen. Argument text is held in m_values apart from the
 * line edits in m_fields. The public accessors hand out this state and the child widgets
 * themselves, not copies of the widgets.
 */
#pragma once

#include "core/json.h"
#include "ui/shell/explorermemory.h"
#include "ui/shell/explorerpane.h"
#include "ui/shell/workbenchservices.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Docview {
class MarkdownViewer;
}

namespace Ostrakon::Gui {

class Badge;
class ElidedLabel;
class PromptListModel;
class SkeletonRows;
class Spinner;

// The Prompts tab: the server's prompts, the selected one's description and a text field per
// argument, and the messages "prompts/get" renders from them.
class PromptsExplorer : public ExplorerPane
{
    Q_OBJECT
public:
    PromptsExplorer(
        const WorkbenchServices &services, const QString &connectionId, QWidget *parent = nullptr);

    void setConnectionId(const QString &connectionId) override;
    void runAction() override;
    void refreshList() override;
    void refresh();
    // The next page, when the last one offered a further cursor.
    void loadMore();
    void select(const QString &name);
    void getPrompt();

    bool isLoading() const { return m_loading; }
    bool isGetting() const { return m_getting; }
    QString listError() const { return m_listError; }
    QString getError() const { return m_getError; }
    // What "prompts/get" is sent as arguments: the fields edited so far, in declared order.
    Core::Json argumentValues() const;
    // An unset optional means there is no result to show, which differs from a result that holds
    // no messages. The reference is to the member itself, so a caller that keeps it sees later
    // changes and must not outlive the pane.
    const std::optional<Core::Json> &messages() const { return m_messages; }
    PromptListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    // Null when the prompt on screen has no field of that name.
    QLineEdit *argumentField(const QString &name) const { return m_fields.value(name); }
    QPushButton *getButton() const { return m_get; }

    static QString selectPromptText();
    static QString selectPromptHint();

signals:
    void listingFinished();
    void getFinished();

private:
    void showOutcome(const Core::Json &result);
    ExplorerMemory::Entry recall(const QString &prompt) const;
    void remember(const QString &prompt, ExplorerMemory::Entry entry);
    QCoro::Task<> listPrompts();
    QCoro::Task<> runGet();
    // The cursor is passed by value so that the coroutine's frame owns it; a reference could
    // dangle after the first suspension.
    QCoro::Task<> loadPage(QString cursor);
    void takeCursor(const Core::Json &result, bool brought);
    void showList();
    void showDetail();
    void watch();
    void buildArguments(const Core::Json &prompt);
    bool offersCompletions() const;

    WorkbenchServices m_services;
    RenderContext m_context;
    QString m_connectionId;

    bool m_loading = false;
    QString m_listError;
    QString m_selectedName;
    // QHash keeps no order, so the declared order promised by argumentValues() can't come from
    // iterating this.
    QHash<QString, QString> m_values; // only the fields edited
    bool m_getting = false;
    std::optional<Core::Json> m_messages;
    std::optional<QString> m_description;
    QString m_getError;
    quint64 m_listing = 0;
    QString m_nextCursor;
    QSet<QString> m_seenCursors;
    quint64 m_selection = 0;

    // The pointers from here on have no initialiser, except m_messagesView, so the constructor has
    // to set them before a method reads them.
    PromptListModel *m_model;
    class NoticeBar *m_listChanged;
    class ExplorerList *m_side;
    QListView *m_list;
    QStackedWidget *m_right;
    QWidget *m_empty;
    QScrollArea *m_detailScroll;
    QWidget *m_detail;
    ElidedLabel *m_title;
    Badge *m_nameBadge;
    QWidget *m_descriptionCard;
    Docview::MarkdownViewer *m_descriptionView;
    QWidget *m_argumentsSection;
    QVBoxLayout *m_argumentsLayout;
    QHash<QString, QLineEdit *> m_fields;
    QPushButton *m_get;
    Spinner *m_getSpinner;
    QLabel *m_getErrorLabel;
    QVBoxLayout *m_messagesHolder;
    QWidget *m_messagesView = nullptr;
};

} // namespace Ostrakon::Gui
