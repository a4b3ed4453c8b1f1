#pragma once

#include "core/json.h"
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
class QToolButton;
class QVBoxLayout;

namespace Ostrakon::Gui {

class ResourceListModel;
class SkeletonRows;
class Spinner;

// The Resources tab: the server's resources and templates, a URI field that reads a resource
// (chosen from the list or typed), its contents, and subscribing to its updates.
class ResourcesExplorer : public ExplorerPane
{
    Q_OBJECT
public:
    ResourcesExplorer(
        const WorkbenchServices &services, const QString &connectionId, QWidget *parent = nullptr);

    void setConnectionId(const QString &connectionId) override;
    void runAction() override;
    void refreshList() override;
    void refresh();
    // The next page of resources, when the last one offered a further cursor.
    void loadMore();
    void read(const QString &uri);
    void chooseTemplate(const QString &uriTemplate);
    void toggleSubscription();

    bool isLoading() const { return m_loading; }
    bool isReading() const { return m_reading != 0; }
    QString listError() const { return m_listError; }
    QString readError() const { return m_readError; }
    QString uri() const;
    const std::optional<Core::Json> &contents() const { return m_contents; }
    bool isSubscribed(const QString &uri) const;
    bool offersSubscriptions() const;
    ResourceListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QLineEdit *uriField() const { return m_field; }
    QPushButton *readButton() const { return m_readButton; }
    QToolButton *bell() const { return m_bell; }
    // The field of a chosen template's variable, or null.
    QLineEdit *variableField(const QString &name) const { return m_variableFields.value(name); }
    QString headerText() const;

    static QString readResourceText();
    static QString readResourceHint();

signals:
    void listingFinished();
    void readFinished();

private:
    QCoro::Task<> listResources();
    QCoro::Task<> runRead(QString uri);
    QCoro::Task<> loadPage(QString cursor);
    void takeCursor(const QString &next, bool brought);
    QCoro::Task<> runSubscription(QString uri, bool subscribe);
    void showList();
    void showDetail();
    void watch();
    void showControls();
    void expandTemplate();
    bool offersCompletions() const;

    WorkbenchServices m_services;
    RenderContext m_context;
    QString m_connectionId;

    bool m_loading = false;
    QString m_listError;
    int m_reading = 0; // reads under way
    quint64 m_latestRead = 0;
    std::optional<Core::Json> m_contents;
    QString m_readError;
    quint64 m_listing = 0;
    QString m_nextCursor;
    QSet<QString> m_seenCursors;

    ResourceListModel *m_model;
    class NoticeBar *m_listChanged;
    class ExplorerList *m_side;
    class NoticeBar *m_updated;
    QString m_shownUri; // the URI whose contents are shown
    QWidget *m_variables;
    QVBoxLayout *m_variablesLayout;
    QHash<QString, QLineEdit *> m_variableFields;
    QString m_template;
    bool m_building = false; // the field is being set from the template
    QListView *m_list;
    QWidget *m_detail;
    QLineEdit *m_field;
    QPushButton *m_readButton;
    Spinner *m_readSpinner;
    QToolButton *m_bell;
    QLabel *m_readErrorLabel;
    QVBoxLayout *m_outcomeHolder;
    QWidget *m_outcome = nullptr;
};

} // namespace Ostrakon::Gui
