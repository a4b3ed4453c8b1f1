/*
 * Builds the About dialog once, in its constructor: logo, name, version line, summary, credits and
 * a read-only box of licence texts, stacked from top to bottom. The licence texts are read from
 * the resources built into the program. The logo's colour is taken from the theme at that moment,
 * so a dialog already open keeps it when the theme changes.
 */
#include "aboutdialog.h"

#include "docview/monospacefont.h"
#include "base/version.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// A file that can't be opened gives an empty string, so its heading in the licence box would stand
// with nothing beneath it. The bytes are read as UTF-8.
QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

AboutDialog::AboutDialog(Theme *theme, QWidget *parent)
    : QDialog(parent), m_licences(new QPlainTextEdit(this))
{
    setObjectName(u"aboutDialog"_s);
    setWindowTitle(u"About Ostrakon"_s);
    resize(560, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    // The mark as the rail shows it, on the primary colour.
    auto *logo = new QLabel(this);
    logo->setObjectName(u"aboutLogo"_s);
    logo->setFixedSize(48, 48);
    logo->setAlignment(Qt::AlignCenter);
    // The 26 px mark sits centred in the 48 px label, leaving 11 px on each side. The device pixel
    // ratio is passed so that it stays sharp on dense screens.
    logo->setPixmap(
        Icons::pixmap(u"logo"_s, theme->tokens().primaryForeground, 26, logo->devicePixelRatioF()));
    logo->setAccessibleName(u"Ostrakon logo"_s);
    layout->addWidget(logo);
    auto *name = new QLabel(u"Ostrakon"_s, this);
    name->setProperty("textStyle", u"subtitle"_s);
    layout->addWidget(name);
    auto *version = new QLabel(versionText(), this);
    version->setObjectName(u"aboutVersion"_s);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    auto *summary = new QLabel(
        u"A workbench for Model Context Protocol servers: connect, then inspect their tools, resources, prompts and traffic."_s,
        this);
    summary->setWordWrap(true);
    summary->setProperty("role", u"muted"_s);
    layout->addWidget(summary);

    auto *heading = new QLabel(u"Fonts and icons built in"_s, this);
    heading->setProperty("textStyle", u"label"_s);
    layout->addWidget(heading);
    auto *credits = new QLabel(
        u"Geist and Geist Mono fonts: SIL Open Font License 1.1\nLucide icons: ISC License"_s,
        this);
    credits->setObjectName(u"aboutCredits"_s);
    layout->addWidget(credits);
    m_licences->setObjectName(u"aboutLicences"_s);
    m_licences->setAccessibleName(u"Licences"_s);
    m_licences->setReadOnly(true);
    QFont mono = Docview::monospaceFont();
    mono.setPixelSize(11);
    m_licences->setFont(mono);
    m_licences->setPlainText(u"Geist and Geist Mono\n\n"_s
        + resourceText(u":/ostrakon/licenses/Geist-OFL.txt"_s) + u"\n\nLucide\n\n"_s
        + resourceText(u":/ostrakon/licenses/Lucide-ISC.txt"_s));
    // The only item with a stretch factor, so the licence box takes the extra height when the
    // dialog is made taller.
    layout->addWidget(m_licences, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(u"Close"_s);
    buttons->button(QDialogButtonBox::Close)->setIcon(QIcon()); // the style's icon fits no theme
    // Close has the reject role in a button box, so a click arrives as rejected; without this
    // connection the button would do nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString AboutDialog::versionText() const
{
    // qVersion() gives the Qt library loaded at run time, which can be newer than the one the
    // program was compiled against.
    return u"Version "_s + QString::fromLatin1(kVersion) + u" · Qt "_s
        + QString::fromLatin1(qVersion());
}

} // namespace Ostrakon::Gui
