/*
 * Holds a light and a dark set of colours, decides which look applies, and turns colours into the
 * style sheet for the widgets and the style for rendered documents. The decision rests on two
 * pieces of state, the user's stored preference and the system's last reported darkness, which
 * isDark() combines. Both setters compare the look before and after their change and emit
 * changed() by their own rules. The sheets and document styles returned here are plain values with
 * the colours already written in, so after changed() a caller has to ask for them again and
 * reapply them.
 */
#include "theme.h"

#include "docview/codehighlighter.h"
#include "docview/monospacefont.h"

#include <QFontDatabase>

#include "core/json.h"
#include "core/jsonparser.h"
#include "core/store/localstorage.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// Takes "#rrggbb" text, which gives an opaque colour; transparency is added afterwards with
// tint().
QColor hex(const char *text)
{
    return QColor(QString::fromLatin1(text));
}

// Qt style sheets read eight hex digits as #aarrggbb, alpha first, which is what HexArgb writes.
// Opaque colours keep the short form: #e5e5e5 stays "#e5e5e5", while #a1a1a1 at half strength
// becomes "#80a1a1a1".
QString css(const QColor &color)
{
    return color.alpha() == 255 ? color.name() : color.name(QColor::HexArgb);
}

// Replaces the alpha rather than multiplying it, so tinting a colour that is already translucent
// does not make it fainter still. The argument is a fraction from 0 to 1; the colour passed in
// stays as it was.
QColor tint(const QColor &color, double alpha)
{
    QColor tinted = color;
    tinted.setAlphaF(float(alpha));
    return tinted;
}

} // namespace

// Built once, on the first call, and kept until the program ends, so the reference can be held.
// The designated initializers must follow the order in which ThemeTokens declares its members, and
// a member left out here compiles and silently takes its default.
const ThemeTokens &Theme::light()
{
    static const ThemeTokens tokens {
        .background = hex("#ffffff"),
        .foreground = hex("#0a0a0a"),
        .card = hex("#ffffff"),
        .cardForeground = hex("#0a0a0a"),
        .popover = hex("#ffffff"),
        .popoverForeground = hex("#0a0a0a"),
        .primary = hex("#171717"),
        .primaryForeground = hex("#fafafa"),
        .secondary = hex("#f5f5f5"),
        .secondaryForeground = hex("#171717"),
        .muted = hex("#e4e4e4"),
        .mutedForeground = hex("#737373"),
        .accent = hex("#f5f5f5"),
        .accentForeground = hex("#171717"),
        .destructive = hex("#e40014"),
        .border = hex("#e5e5e5"),
        .input = hex("#e5e5e5"),
        .ring = hex("#a1a1a1"),
        .sidebar = hex("#f2f2f2"),
        .sidebarForeground = hex("#0a0a0a"),
        .sidebarPrimary = hex("#171717"),
        .sidebarPrimaryForeground = hex("#fafafa"),
        .sidebarAccent = hex("#f5f5f5"),
        .sidebarAccentForeground = hex("#171717"),
        .sidebarBorder = hex("#e5e5e5"),
        .sidebarRing = hex("#a1a1a1"),
        .connected = hex("#00bb7f"),
        .outgoing = hex("#3080ff"),
        .successText = hex("#009767"),
        .warningText = hex("#dd7400"),
    };
    return tokens;
}

// The counterpart of light(), so a new token needs a value in both. The connected and outgoing
// colours are the same in the two sets; the green for text is lighter here, #00d294 against
// #009767, to stand out on dark ground.
const ThemeTokens &Theme::dark()
{
    static const ThemeTokens tokens {
        .background = hex("#0a0a0a"),
        .foreground = hex("#fafafa"),
        .card = hex("#171717"),
        .cardForeground = hex("#fafafa"),
        .popover = hex("#171717"),
        .popoverForeground = hex("#fafafa"),
        .primary = hex("#e5e5e5"),
        .primaryForeground = hex("#171717"),
        .secondary = hex("#7b97aa"),
        .secondaryForeground = hex("#fafafa"),
        .muted = hex("#333333"),
        .mutedForeground = hex("#a1a1a1"),
        .accent = hex("#262626"),
        .accentForeground = hex("#fafafa"),
        .destructive = hex("#ff6568"),
        .border = hex("#262626"),
        .input = hex("#262626"),
        .ring = hex("#737373"),
        .sidebar = hex("#171717"),
        .sidebarForeground = hex("#fafafa"),
        .sidebarPrimary = hex("#1447e6"),
        .sidebarPrimaryForeground = hex("#fafafa"),
        .sidebarAccent = hex("#262626"),
        .sidebarAccentForeground = hex("#fafafa"),
        .sidebarBorder = hex("#262626"),
        .sidebarRing = hex("#737373"),
        .connected = hex("#00bb7f"),
        .outgoing = hex("#3080ff"),
        .successText = hex("#00d294"),
        .warningText = hex("#fcbb00"),
    };
    return tokens;
}

// Restores the saved preference without emitting changed(), since nothing can be connected to the
// object yet. With no storage, no entry or an unknown value, the preference keeps the initial
// value it has from the class.
Theme::Theme(Core::LocalStorage *storage, QObject *parent) : QObject(parent), m_storage(storage)
{
    if (!m_storage)
        return;
    const std::optional<QByteArray> text = m_storage->read(QString::fromLatin1(kStorageKey));
    if (!text)
        return;
    // The byte array is handed over with its explicit size, so parsing does not depend on a
    // terminating null.
    auto parsed
        = Core::JsonParser::parse(std::string_view(text->constData(), size_t(text->size())));
    // Accepts both a JSON string and bare text. The stored bytes "dark" with their quotes parse as
    // JSON and yield dark; the bare word dark is not valid JSON, so it is taken as trimmed UTF-8
    // and yields the same. setPreference() writes the quoted form.
    const QString value = parsed && parsed->is_string() ? Core::jsonToQString(*parsed)
                                                        : QString::fromUtf8(text->trimmed());
    // The comparison is exact and case-sensitive. The stored name "system" matches neither branch
    // and so leaves the initial preference in place, as does anything unrecognised.
    if (value == u"light")
        m_preference = Preference::Light;
    else if (value == u"dark")
        m_preference = Preference::Dark;
}

// Copies the current colours into a style of its own, so a later theme change does not reach a
// style already handed out. Links take the outgoing colour, as there is no separate link token.
Docview::DocumentStyle Theme::documentStyle() const
{
    const ThemeTokens &t = tokens();
    Docview::DocumentStyle style;
    style.foreground = t.foreground;
    style.muted = t.muted;
    style.mutedForeground = t.mutedForeground;
    style.border = t.border;
    style.link = t.outgoing;
    style.monospaceFamily = Docview::monospaceFont().family();
    return style;
}

// On the light theme's muted ground, #e4e4e4, the darker #5c5c5c reaches about 5.3:1, above the
// 4.5:1 that WCAG AA asks of small text.
QColor Theme::mutedBadgeText() const
{
    // The muted text colour is too faint on the muted ground of the light theme (3.7:1).
    return isDark() ? tokens().mutedForeground : hex("#5c5c5c");
}

// In the dark theme this has to be the code highlighter's own background, or highlighted code
// would stand out as a differently coloured block inside its panel. styleSheet() uses it for
// widgets with the jsonPanel property.
QColor Theme::jsonPanelBackground() const
{
    return isDark() ? Docview::CodeHighlighter::background() : hex("#f9f9f9");
}

// An explicit preference wins over the system. With Light stored and a dark system the result is
// false; with System stored the same system gives true.
bool Theme::isDark() const
{
    return m_preference == Preference::Dark || (m_preference == Preference::System && m_systemDark);
}

// Setting the current preference again neither writes to storage nor emits. Any other value does
// both, even where the colours stay the same: going from Dark to System on a dark desktop still
// emits changed(), so a control that shows the preference can follow.
void Theme::setPreference(Preference preference)
{
    // Both values have to be taken before m_preference is overwritten, because isDark() reads that
    // member and the comparison needs the old one.
    const bool wasDark = isDark();
    const bool samePreference = preference == m_preference;
    m_preference = preference;
    if (m_storage && !samePreference) {
        const char *name = preference == Preference::Light ? "light"
            : preference == Preference::Dark               ? "dark"
                                                           : "system";
        // A storage failure leaves the theme working for this session.
        m_storage->write(QString::fromLatin1(kStorageKey), Core::toJsonBytes(Core::Json(name)));
    }
    if (wasDark != isDark() || !samePreference)
        emit changed();
}

// Records what the system reports without storing it. Under a Light or Dark preference the value
// is remembered silently, so a later switch to System is right at once; changed() is emitted just
// when the effective look flips.
void Theme::setSystemDark(bool dark)
{
    if (m_systemDark == dark)
        return;
    const bool wasDark = isDark();
    m_systemDark = dark;
    if (wasDark != isDark())
        emit changed();
}

// Builds a sheet for a single label, matched by its object name, so the label must carry exactly
// that name. The multi-argument arg() substitutes in one pass, so a percent sign in the name is
// not taken for a placeholder.
QString Theme::errorBoxSheet(const QString &objectName) const
{
    const ThemeTokens &t = tokens();
    // A local colour that hides the tint() helper within this method. At 0.08 the light theme's
    // #e40014 is written as "#14e40014", and the edge at 0.4 as "#66e40014".
    QColor tint = t.destructive;
    tint.setAlphaF(0.08);
    QColor edge = t.destructive;
    edge.setAlphaF(0.4);
    return u"QLabel#%1 { border: 1px solid %2; background: %3; color: %4; border-radius: 8px;"
           u" padding: 12px; }"_s.arg(objectName, edge.name(QColor::HexArgb),
               tint.name(QColor::HexArgb), t.destructive.name());
}

// Appends rules piece by piece, each with its own arg() call, so placeholder numbers start again
// at %1 in each piece. Order matters: Qt weighs object names above properties and states, and
// those above plain class names, and between rules of equal weight the later one wins. Before
// moving a rule, look for others that match the same widget with equal weight.
QString Theme::styleSheet() const
{
    const ThemeTokens &t = tokens();
    const QString radius = QString::number(kRadius) + u"px"_s;
    const QString smallRadius = QString::number(kRadius - 2) + u"px"_s;
    QString sheet;
    // A class selector also matches subclasses, so this sets the default for every widget the
    // sheet reaches. It has the lowest weight and comes first, so any later rule can override it.
    sheet += u"QWidget { color: %1; background: transparent; font-size: 14px; }"_s.arg(
        css(t.foreground));
    // Windows and dialogs paint the theme's background; the transparent rule above would
    // otherwise reach them too, and a transparent window paints black.
    sheet += u"QMainWindow, QDialog, #workbench { background: %1; }"_s.arg(css(t.background));
    sheet
        += u"QToolTip { color: %1; background: %2; border: 1px solid %3; border-radius: %4; padding: 4px 8px; }"_s
               .arg(css(t.popoverForeground), css(t.popover), css(t.border), smallRadius);
    sheet += u"#navigationRail { background: %1; border-right: 1px solid %2; }"_s.arg(
        css(t.sidebar), css(t.sidebarBorder));
    sheet += u"#logoMark, #aboutLogo { background: %1; border-radius: %2; }"_s.arg(
        css(t.primary), smallRadius);
    sheet += u"#logoMark:focus { border: 2px solid %1; }"_s.arg(css(tint(t.ring, 0.5)));
    sheet += u"#headerBar { border-bottom: 1px solid %1; }"_s.arg(css(t.border));
    sheet
        += u"#errorStrip { color: %1; background: %2; border-bottom: 1px solid %3; font-size: 12px; padding: 8px 16px; }"_s
               .arg(css(t.destructive), css(tint(t.destructive, 0.10)), css(t.border));
    // Has the colours of the error strip but no top padding: the strip above already ends with 8px
    // of its own, so the output reads as its continuation.
    sheet
        += u"#serverOutput { color: %1; background: %2; border-bottom: 1px solid %3; font-size: 12px; padding: 0px 16px 8px 16px; }"_s
               .arg(css(t.destructive), css(tint(t.destructive, 0.10)), css(t.border));
    sheet += u"#noticeStrip { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        css(tint(t.warningText, 0.10)), css(t.border));
    sheet += u"#noticeText { color: %1; font-size: 12px; }"_s.arg(css(t.warningText));
    // min-height measures the content alone, so with the 1px border above and below a plain button
    // comes to 36px.
    sheet
        += u"QPushButton, QToolButton { border: 1px solid %1; border-radius: %2; padding: 0 12px; min-height: 34px; background: %3; }"_s
               .arg(css(t.input), smallRadius, css(t.background));
    sheet += u"QPushButton:hover, QToolButton:hover { background: %1; }"_s.arg(css(t.accent));
    sheet += u"QPushButton:disabled, QToolButton:disabled { color: %1; }"_s.arg(
        css(t.mutedForeground));
    // Has the same weight as the hover rule above and must stay after it. Placed earlier, a
    // primary button would take the accent ground under the mouse and in the light theme show
    // #fafafa text on #f5f5f5. The variant is a dynamic property; if it changes after the widget
    // has been polished, the style must be polished again for the rule to apply.
    sheet += u"QPushButton[variant=\"primary\"] { background: %1; color: %2; border-color: %1; }"_s
                 .arg(css(t.primary), css(t.primaryForeground));
    // A primary button that cannot be pressed looks it: half strength.
    sheet
        += u"QPushButton[variant=\"primary\"]:disabled { background: %1; border-color: %1; color: %2; }"_s
               .arg(css(tint(t.primary, 0.5)), css(t.primaryForeground));
    // Placed between two rules of equal weight on purpose: after the general hover rule, so its
    // transparent ground wins, and before the focus rule, so the focus ring still replaces the
    // missing border.
    sheet
        += u"QToolButton[variant=\"ghost\"] { border: none; background: transparent; padding: 0; min-height: 0; }"_s;
    // Buttons that show only an icon give it all their room.
    sheet += u"QPushButton[iconOnly=\"true\"], QToolButton[iconOnly=\"true\"] { padding: 0; }"_s;
    // Keyboard focus is visible on every control: the ring colour at half strength.
    sheet
        += u"QPushButton:focus, QToolButton:focus, QComboBox:focus { border: 2px solid %1; }"_s.arg(
            css(tint(t.ring, 0.5)));
    // The added state gives this more weight than the plain ghost rule, which would otherwise keep
    // the ground transparent under the mouse. Checked buttons look the same as hovered ones.
    sheet
        += u"QToolButton[variant=\"ghost\"]:hover, QToolButton[variant=\"ghost\"]:checked { background: %1; }"_s
               .arg(css(t.accent));
    // Follows the focus rule, yet the ring survives, because a selector with a state outweighs the
    // bare class name.
    sheet
        += u"QComboBox { border: 1px solid %1; border-radius: %2; padding: 0 10px; min-height: 34px; background: %3; }"_s
               .arg(css(t.input), smallRadius, css(t.background));
    sheet
        += u"QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3; selection-background-color: %4; selection-color: %5; }"_s
               .arg(css(t.popover), css(t.popoverForeground), css(t.border), css(t.accent),
                   css(t.accentForeground));
    sheet
        += u"QLineEdit { border: 1px solid %1; border-radius: %2; padding: 0 10px; min-height: 30px; background: %3; selection-background-color: %4; }"_s
               .arg(css(t.input), smallRadius, css(t.background), css(t.ring));
    // Changes the colour and leaves the border 1px wide, so the text does not shift when the field
    // gains focus.
    sheet += u"QLineEdit:focus { border-color: %1; }"_s.arg(css(t.ring));
    sheet
        += u"QPlainTextEdit#samplingReply { border: 1px solid %1; border-radius: %2; padding: 4px 6px; background: %3; selection-background-color: %4; }"_s
               .arg(css(t.input), smallRadius, css(t.background), css(t.ring));
    sheet += u"QPlainTextEdit#samplingReply:focus { border-color: %1; }"_s.arg(css(t.ring));
    // Adjacent literals are joined before arg() runs, so the numbering goes on across both rules
    // and %4 belongs to the second. The same holds for the other multi-literal pieces below.
    sheet
        += u"QPlainTextEdit#aboutLicences { border: 1px solid %1; border-radius: %2; padding: 4px 6px; background: %3; font-size: 11px; }"
           u"QPlainTextEdit#aboutLicences:focus { border-color: %4; }"_s.arg(
               css(t.border), smallRadius, css(tint(t.muted, 0.4)), css(t.ring));
    // The content widget sits inside the viewport, hence two child steps from the scroll area to
    // reach it.
    sheet += u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s;
    sheet
        += u"QListView#connectionRows { background: transparent; border: none; outline: none; }"_s;
    sheet += u"QListView#connectionRows::item { border-radius: %1; padding: 0 6px; }"_s.arg(
        smallRadius);
    sheet
        += u"QListView#connectionRows::item:selected, QListView#connectionRows::item:hover { background: %1; color: %2; }"_s
               .arg(css(t.sidebarAccent), css(t.sidebarAccentForeground));
    sheet
        += u"QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: 4px; }"_s
               .arg(css(t.popover), css(t.popoverForeground), css(t.border), smallRadius);
    sheet
        += u"QMenu::item { padding: 6px 12px; border-radius: 4px; } QMenu::item:selected { background: %1; }"_s
               .arg(css(t.accent));
    // The menu's default item serves as the mark for the destructive entry. Qt draws a default
    // item in bold, which the normal weight cancels.
    sheet += u"#connectionMenu::item:default { color: %1; font-weight: normal; }"_s.arg(
        css(t.destructive));
    sheet += u"QCheckBox { font-size: 12px; }"_s;
    // Qt's own file dialog (where the desktop offers none): list headers and its small tool
    // buttons in the theme.
    sheet
        += u"QHeaderView::section { background: %1; color: %2; border: none; border-bottom: 1px solid %3; padding: 4px 6px; }"_s
               .arg(css(t.muted), css(t.foreground), css(t.border));
    // Two class names outweigh the single one in the general button rule, so its 34px minimum
    // height and wide padding do not apply inside the file dialog.
    sheet += u"QFileDialog QToolButton { min-height: 0; min-width: 0; padding: 2px; }"_s;
    // Equal minimum and maximum fix the height at 6px, and the 3px radius is half of that, giving
    // round ends.
    sheet
        += u"QProgressBar { border: none; border-radius: 3px; background: %1; max-height: 6px; min-height: 6px; }"
           u"QProgressBar::chunk { border-radius: 3px; background: %2; }"_s.arg(
               css(t.muted), css(t.primary));
    // The step buttons are shrunk to nothing; the value can still be typed or stepped with the
    // arrow keys.
    sheet
        += u"QSpinBox { border: 1px solid %1; border-radius: %2; padding: 0 6px; min-height: 30px; background: %3; }"
           u"QSpinBox:focus { border-color: %4; }"
           u"QSpinBox::up-button, QSpinBox::down-button { width: 0; border: none; }"_s.arg(
               css(t.input), smallRadius, css(t.background), css(t.ring));
    // Thin scroll bars in the border colour, visible in both themes.
    sheet += u"QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
             u"QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"_s;
    // The handle is the border colour darkened by a factor of 1.15, so #e5e5e5 becomes #c7c7c7.
    // The 2px margins leave 6px of the 10px bar, and the 24px minimum keeps the handle large
    // enough to grab in long content.
    sheet
        += u"QScrollBar::handle { background: %1; border-radius: 4px; margin: 2px; }"
           u"QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"_s
               .arg(css(t.border.darker(115)));
    // Removes the arrow buttons and the shading of the track, leaving the handle alone.
    sheet
        += u"QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
           u"QScrollBar::add-page, QScrollBar::sub-page { background: none; }"_s;
    // Combo boxes: no separate frame around the arrow.
    sheet += u"QComboBox::drop-down { border: none; width: 24px; background: transparent; }"_s;
    // The events panel's level selector is a small control in a small header.
    sheet
        += u"QComboBox#logLevel { min-height: 26px; max-height: 28px; padding: 0 6px; font-size: 12px; }"_s;
    // Adds to the earlier rule with the same selector; the two set different properties, so both
    // take effect.
    sheet += u"QComboBox QAbstractItemView { outline: 0; padding: 4px; }"_s;
    // The suggestions under a field (completions) look like a drop-down's list.
    sheet
        += u"QListView#completionPopup { background: %1; color: %2; border: 1px solid %3; border-radius: %4; outline: 0; padding: 4px; }"
           u"QListView#completionPopup::item { padding: 4px 8px; border-radius: %4; }"
           u"QListView#completionPopup::item:selected, QListView#completionPopup::item:hover { background: %5; color: %6; }"_s
               .arg(css(t.popover), css(t.popoverForeground), css(t.border), smallRadius,
                   css(t.accent), css(t.accentForeground));
    sheet
        += u"QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %1; border-radius: 4px; background: %2; }"_s
               .arg(css(t.input), css(t.background));
    // No image is set for a tick, so the fill in the primary colour is what shows a checked box.
    sheet += u"QCheckBox::indicator:checked { background: %1; border-color: %1; }"_s.arg(
        css(t.primary));
    // The ring is drawn on the indicator instead of around the whole check box with its text.
    sheet
        += u"QCheckBox:focus { outline: none; } QCheckBox::indicator:focus { border: 2px solid %1; }"_s
               .arg(css(tint(t.ring, 0.5)));
    sheet += u"#managerPanel { background: %1; border: 1px solid %2; border-radius: %3; }"_s.arg(
        css(t.background), css(t.border), radius);
    sheet += u"#managerHeader { border-bottom: 1px solid %1; }"_s.arg(css(t.border));
    // The left corners repeat the panel's radius; square ones would paint over the panel's rounded
    // corners.
    sheet
        += u"#connectionList { background: %1; border-right: 1px solid %2; border-top-left-radius: %3; border-bottom-left-radius: %3; }"_s
               .arg(css(t.sidebar), css(t.sidebarBorder), radius);
    sheet += u"#infoBox { border: 1px solid %1; border-radius: %2; background: %3; }"_s.arg(
        css(t.border), smallRadius, css(tint(t.muted, 0.3)));
    // Unselected tabs carry a transparent 2px line, so selecting one recolours it without moving
    // the text.
    sheet
        += u"QTabBar::tab { padding: 6px 12px; border: none; border-bottom: 2px solid transparent; color: %1; }"_s
               .arg(css(t.mutedForeground));
    sheet += u"QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"_s.arg(
        css(t.foreground));
    sheet += u"[role=\"muted\"] { color: %1; }"_s.arg(css(t.mutedForeground));
    sheet += u"[role=\"destructive\"] { color: %1; }"_s.arg(css(t.destructive));
    sheet += u"[textSize=\"xs\"] { font-size: 12px; }"_s;
    // The type scale: a widget names its role in it and the sheet gives size and weight.
    sheet += u"[textStyle=\"title\"] { font-size: 14px; font-weight: 500; }"_s;
    // These property rules outweigh the 14px default for QWidget but are equal among themselves. A
    // widget with both a textStyle and the mono property therefore takes the 12px of the mono
    // rule, which comes last.
    sheet += u"[textStyle=\"strong\"] { font-weight: 600; }"_s;
    sheet += u"[textStyle=\"heading\"] { font-size: 16px; font-weight: 600; }"_s;
    sheet += u"[textStyle=\"subtitle\"] { font-size: 18px; font-weight: 600; }"_s;
    sheet += u"[textStyle=\"display\"] { font-size: 20px; font-weight: 600; }"_s;
    sheet += u"[textStyle=\"label\"] { font-size: 12px; font-weight: 500; }"_s;
    sheet
        += u"[textStyle=\"overline\"] { font-size: 12px; font-weight: 600; letter-spacing: 1px; }"_s;
    sheet += u"[textStyle=\"micro\"] { font-size: 10px; }"_s;
    sheet
        += u"[textStyle=\"microOverline\"] { font-size: 10px; font-weight: 600; letter-spacing: 1px; }"_s;
    // A field that reads as a heading until it is edited.
    sheet
        += u"QLineEdit[textStyle=\"display\"], QLineEdit[textStyle=\"display\"]:focus { background: transparent; border: none; }"_s;
    // The JSON panel: a rounded frame, very light grey (dark: the code colourer's own ground).
    // The events panel and its cards.
    sheet
        += u"QWidget#eventsPanel { background: %1; border-radius: 10px; }"
           u" QWidget#eventsHeader { border-bottom: 1px solid %2; background: transparent; }"
           u" QWidget#eventCards { background: transparent; }"
           u" QFrame#eventCard { background: %3; border: 1px solid %2; border-radius: 8px; }"_s.arg(
               css(t.sidebar), css(t.border), css(t.card));
    // By property, not name: a panel may be given a name of its own (the raw response).
    sheet += u"[jsonPanel=\"true\"] { border: 1px solid %1; border-radius: 8px; background: %2; }"_s
                 .arg(css(t.border), css(jsonPanelBackground()));
    sheet
        += u"#jsonToggle { font-size: 12px; text-align: left; padding: 0 4px; min-height: 24px; border: none; }"_s;
    // The cards of results: a thin border, rounded; a resource card's header under a rule.
    sheet
        += u"#textCard, #resourceCard, #resourceLink { border: 1px solid %1; border-radius: 8px; }"_s
               .arg(css(t.border));
    sheet += u"#resourceHeader { border-bottom: 1px solid %1; }"_s.arg(css(t.border));
    // Badges: small pills in the variants of the design.
    const auto badge = [&](const char *variant, const QColor &text, const QColor &background,
                           const QColor &border) {
        // Each variant keeps a 1px border, transparent where none is wanted, so the badges have
        // equal size. The small-badge rule below has the same weight as these and must follow them
        // for its size and padding to win.
        sheet
            += u"QLabel[badge=\"%1\"] { color: %2; background: %3; border: 1px solid %4; border-radius: 10px; padding: 0 8px;"
               " font-size: 12px; font-weight: 500; }"_s.arg(
                   QLatin1StringView(variant), css(text), css(background), css(border));
    };
    // Alpha 0 makes css() write "#00000000", a valid colour, so the badge template needs no
    // special case for a missing ground or border.
    const QColor none = Qt::transparent;
    badge("default", t.primaryForeground, t.primary, none);
    badge("secondary", t.secondaryForeground, t.secondary, none);
    badge("destructive", t.destructive, tint(t.destructive, 0.10), none);
    badge("outline", t.foreground, none, t.border);
    badge("ghost", t.foreground, none, none);
    badge("link", t.primary, none, none);
    badge("success", t.successText, tint(t.connected, 0.15), none);
    // The ground is a fixed orange rather than a tint of the text colour, so it is "#26f99c00" in
    // both themes while the text colour differs.
    badge("warning", t.warningText, tint(QColor(0xf9, 0x9c, 0x00), 0.15), none);
    badge("muted", mutedBadgeText(), t.muted, none);
    // The small pill, as beside the connection manager's title.
    sheet
        += u"QLabel[badgeSize=\"small\"] { font-size: 10px; border-radius: 8px; padding: 0 6px; }"_s;
    // Commands, arguments, URLs, keys, method names and URIs: the program's monospaced face at
    // 12 px (a font set on the widget would lose to the sheet's size).
    sheet += u"[mono=\"true\"] { font-family: \"%1\"; font-size: 12px; }"_s.arg(
        Docview::monospaceFont().family());
    return sheet;
}

} // namespace Ostrakon::Gui
