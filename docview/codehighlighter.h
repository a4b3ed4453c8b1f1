#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Ostrakon::Docview {

// The one code colourer: a fixed table of language names (exact, case-sensitive) and one dark
// palette used in both themes (with a light counterpart for text on a light ground). Text is
// coloured a line at a time, with a small state carried from one line to the next (an open block
// comment or multi-line string), so that a view can colour only the lines it shows.
class CodeHighlighter
{
public:
    enum class Language {
        Json,
        Shell,
        JavaScript,
        TypeScript,
        Jsx,
        Tsx,
        Python,
        Yaml,
        Markdown,
        Markup,
        CLike
    };
    enum class Kind {
        Plain,
        Comment,
        Punctuation,
        Property, // property and attribute names, variables, constants
        String, // strings, characters, attribute values
        Number,
        Keyword, // keywords, booleans, null, tags
        Control, // control-flow and module keywords
        Function,
        ClassName,
        Regex,
        Selector, // selectors and escapes
    };
    struct Token {
        qsizetype start = 0;
        qsizetype length = 0;
        Kind kind = Kind::Plain;
    };
    // What is still open at the end of a line; 0 when nothing is.
    using LineState = int;

    static std::optional<Language> language(QStringView name);
    // Tokens of `line` (no line break in it) in order; stretches not covered are plain.
    static QList<Token> tokenizeLine(Language language, QStringView line, LineState &state);

    // The colour of a kind: the dark palette, or with `light` its counterpart for a light
    // ground (the JSON panels of the light theme).
    static QColor colour(Kind kind, bool plainIsVariable = false, bool light = false);
    static QColor lightColour(Kind kind, bool plainIsVariable = false);
    static QColor lineNumberColour(bool light = false);
    static QColor background() { return QColor(0x1e, 0x1e, 0x1e); }
    static QColor selection() { return QColor(0x26, 0x4f, 0x78); }
    // Plain text is drawn in the variable colour for these names (javascript, jsx, typescript,
    // tsx).
    static bool plainIsVariable(QStringView name);
};

} // namespace Ostrakon::Docview
