/*
 * Splits one line of source text at a time into coloured spans, and gives each kind of span its
 * colour for dark and light grounds. A caller looks up the Language by name, then passes the lines
 * to tokenizeLine() from top to bottom with the same LineState, because that number is how an open
 * comment, template, triple-quoted string or fence reaches the next line. Each call sets a cursor
 * on the line and hands it to the routine for that language, which tests openers in a fixed order
 * and moves the cursor on at every step. Text that no rule matches gets no token, so the spans can
 * have gaps between them but do not overlap.
 */
#include "codehighlighter.h"

#include <QSet>

namespace Ostrakon::Docview {

namespace {

using Kind = CodeHighlighter::Kind;
using Language = CodeHighlighter::Language;
using Token = CodeHighlighter::Token;

// Line states: what an earlier line left open.
enum State : int {
    // The closing branches go back to this value. The languages share one numbering but each
    // routine reacts only to its own states, so a state left by one language means nothing to
    // another and should not be carried over to it.
    None = 0,
    BlockComment, // /* … */
    MarkupComment, // <!-- … -->
    TripleDouble, // """ … """
    TripleSingle, // ''' … '''
    Template, // ` … `
    FencedCode, // ``` … ``` in Markdown
};

// Works on single UTF-16 units, so a letter stored as a surrogate pair does not count. The dollar
// sign counts in every language here, which is why shell() tests for it before it looks for a
// word.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}
// Digits are allowed here but not at the start. number() also uses this test on the character
// before the cursor, to tell whether a digit or sign follows directly on a word.
bool isIdent(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The words are read as Latin-1, so the lists must stay within that range. The callers keep the
// result in function-local statics, so each set is built once, on first use.
QSet<QString> words(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *word : list)
        set.insert(QString::fromLatin1(word));
    return set;
}

// The cursor that the language routines share. It only views the line, so the text must outlive
// it; the tokens hold offsets and lengths, not text. pos may step past the end for a moment after
// an escape, and is clamped before a token is added.
struct Lexer {
    QStringView line;
    qsizetype pos = 0;
    QList<Token> tokens;

    bool atEnd() const { return pos >= line.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this gives a null character, which equals none of the characters the
        // routines compare with, so they can look one or two ahead without checking the length
        // first.
        return pos + ahead < line.size() ? line.at(pos + ahead) : QChar();
    }
    void add(qsizetype start, Kind kind)
    {
        // Drops empty spans. For a closing tag without a name, as in "</>", the tag name is empty
        // and adds nothing.
        if (pos > start)
            tokens.append({start, pos - start, kind});
    }
    // Up to and including `close`, or to the end of the line; true when it closed.
    bool until(QStringView close)
    {
        const qsizetype at = line.indexOf(close, pos);
        if (at < 0) {
            pos = line.size();
            return false;
        }
        pos = at + close.size();
        return true;
    }
    // A quoted string with backslash escapes, from the opening quote at pos.
    void quoted(Kind kind = Kind::String)
    {
        const qsizetype start = pos;
        const QChar quote = line.at(pos++);
        while (!atEnd() && line.at(pos) != quote) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (line.at(pos) == u'\\')
                ++pos;
            ++pos;
        }
        if (!atEnd())
            ++pos;
        // A backslash at the very end of the line moves the cursor one too far: for a quote, an a
        // and a backslash (size 3) pos ends at 4 and is brought back to 3, so the token stays
        // within the line. An unclosed string ends with its line and leaves no state.
        pos = std::min(pos, line.size());
        add(start, kind);
    }
    // Either adds a Number token and returns true, or returns false with the cursor unmoved. The
    // empty branches in the callers depend on this: on true the work is done, on false the next
    // test sees the same character.
    bool number()
    {
        const QChar c = peek();
        if (!(c.isDigit() || (c == u'-' && peek(1).isDigit()) || (c == u'.' && peek(1).isDigit())))
            return false;
        // Keeps a minus or dot that directly follows a word or number from starting a new number.
        // In "1-2" the minus comes after the digit 1, so it is refused here, and the 2 is then
        // read as a number of its own.
        if (pos > 0 && isIdent(line.at(pos - 1)))
            return false;
        const qsizetype start = pos;
        ++pos;
        // Letters, dots and underscores are all taken in, so 0xFF, 1_000 and 2.5f are one token
        // each. A sign belongs to the number only straight after an e: "1e-5" is one token, while
        // "1-5" stops before the minus.
        while (!atEnd()
            && (peek().isLetterOrNumber() || peek() == u'.' || peek() == u'_'
                || ((peek() == u'+' || peek() == u'-')
                    && (line.at(pos - 1) == u'e' || line.at(pos - 1) == u'E'))))
            ++pos;
        add(start, Kind::Number);
        return true;
    }
    // Does not check the first character; callers that need a real name test isIdentStart()
    // beforehand. Without a name at the cursor the result is empty and nothing moves.
    QStringView identifier()
    {
        const qsizetype start = pos;
        while (!atEnd() && isIdent(peek()))
            ++pos;
        return line.mid(start, pos - start);
    }
    // Looks ahead without moving the cursor, and only within this line: a colon or parenthesis on
    // the next line is not seen.
    QChar nextNonSpace() const
    {
        qsizetype at = pos;
        while (at < line.size() && line.at(at).isSpace())
            ++at;
        return at < line.size() ? line.at(at) : QChar();
    }
};

void json(Lexer &l)
{
    while (!l.atEnd()) {
        const QChar c = l.peek();
        if (c == u'"') {
            l.quoted();
            // A string is a key when a colon follows it, so in {"a": "b"} the first becomes
            // Property and the second stays String. last() is sure to exist and to be this string,
            // since quoted() covers at least the opening quote.
            if (l.nextNonSpace() == u':')
                l.tokens.last().kind = Kind::Property;
        } else if (l.number()) {
        } else if (isIdentStart(c)) {
            const qsizetype start = l.pos;
            const QStringView word = l.identifier();
            l.add(start,
                word == u"true" || word == u"false" || word == u"null" ? Kind::Keyword
                                                                       : Kind::Plain);
        } else if (QStringView(u"{}[],:").contains(c)) {
            const qsizetype start = l.pos++;
            l.add(start, Kind::Punctuation);
        } else {
            // Blanks and stray characters are passed over without a token; the step is also what
            // keeps the loop from standing still.
            ++l.pos;
        }
    }
}

void shell(Lexer &l)
{
    static const QSet<QString> control
        = words({"if", "then", "else", "elif", "fi", "for", "do", "done", "while", "until", "case",
            "esac", "in", "return", "exit", "break", "continue", "function"});
    static const QSet<QString> builtins = words({"echo", "export", "local", "cd", "source", "set",
        "unset", "read", "printf", "eval", "exec", "shift", "test", "true", "false"});
    while (!l.atEnd()) {
        const QChar c = l.peek();
        const qsizetype start = l.pos;
        // A hash opens a comment only at the start of the line or after a blank, so the one inside
        // "a#b" does not.
        if (c == u'#' && (l.pos == 0 || l.line.at(l.pos - 1).isSpace())) {
            l.pos = l.line.size();
            l.add(start, Kind::Comment);
        } else if (c == u'"' || c == u'\'') {
            l.quoted();
        } else if (c == u'$') {
            // "${...}" runs to the first closing brace, or to the end of the line without one.
            // Before a parenthesis, as in "$(ls)", the loop below takes nothing, so the dollar
            // sign alone is the Property and the parenthesis is read next as punctuation.
            ++l.pos;
            if (l.peek() == u'{') {
                l.until(u"}");
            } else {
                while (
                    !l.atEnd() && (isIdent(l.peek()) || QStringView(u"@#?*!-").contains(l.peek())))
                    ++l.pos;
            }
            l.add(start, Kind::Property);
        } else if (l.number()) {
        } else if (isIdentStart(c)) {
            const QString word = l.identifier().toString();
            l.add(start,
                control.contains(word)        ? Kind::Control
                    : builtins.contains(word) ? Kind::Function
                                              : Kind::Plain);
        } else if (QStringView(u"|&;<>(){}[]=!").contains(c)) {
            ++l.pos;
            l.add(start, Kind::Punctuation);
        } else {
            ++l.pos;
        }
    }
}

// JavaScript, TypeScript and their markup flavours; also the generic C-like syntax.
void script(Lexer &l, Language language, int &state)
{
    static const QSet<QString> control = words({"if", "else", "for", "while", "do", "switch",
        "case", "default", "break", "continue", "return", "try", "catch", "finally", "throw",
        "import", "export", "from", "await", "yield", "goto"});
    static const QSet<QString> keywords = words({"const", "let", "var", "function", "class", "new",
        "this", "super", "typeof", "instanceof", "in", "of", "void", "delete", "extends",
        "implements", "interface", "type", "enum", "async", "static", "get", "set", "public",
        "private", "protected", "readonly", "abstract", "declare", "namespace", "as", "keyof",
        "true", "false", "null", "undefined", "NaN", "struct", "union", "sizeof", "int", "char",
        "float", "double", "long", "short", "unsigned", "signed", "bool", "auto", "static_cast",
        "template", "typename", "virtual", "override", "const_cast", "nullptr", "string", "number",
        "boolean", "any", "unknown", "never", "object", "symbol"});
    // Only these two flavours read "<" followed by a name or a slash as a tag; in the others it is
    // an operator.
    const bool markup = language == Language::Jsx || language == Language::Tsx;
    const bool clike = language == Language::CLike;
    // Tells whether a slash at the cursor would open a regular expression or divide, judged by the
    // last token. It is not kept between lines, so each line starts as if an expression could
    // begin there.
    bool regexAllowed = true;
    bool afterTypeWord = false; // the next name is a class: new Map(), class Foo, extends Bar
    while (!l.atEnd()) {
        const qsizetype start = l.pos;
        // The open states come before any other test, because the text inside must not be read as
        // code. An empty line never enters the loop and so leaves the state as it was.
        if (state == BlockComment) {
            if (l.until(u"*/"))
                state = None;
            l.add(start, Kind::Comment);
            continue;
        }
        if (state == Template) {
            while (!l.atEnd() && l.peek() != u'`') {
                // An escaped backtick does not close the template. As in quoted(), a backslash at
                // the end of the line can push the cursor past the end, hence the clamp below.
                if (l.peek() == u'\\')
                    ++l.pos;
                ++l.pos;
            }
            l.pos = std::min(l.pos, l.line.size());
            if (!l.atEnd()) {
                ++l.pos;
                state = None;
            }
            l.add(start, Kind::String);
            continue;
        }
        const QChar c = l.peek();
        // Skips blanks without touching the two flags, so the space in "new Map" or "return /x/"
        // does not lose what the word before it said.
        if (c.isSpace()) {
            ++l.pos;
            continue;
        }
        if (c == u'/' && l.peek(1) == u'/') {
            l.pos = l.line.size();
            l.add(start, Kind::Comment);
        } else if (c == u'/' && l.peek(1) == u'*') {
            l.pos += 2;
            if (!l.until(u"*/"))
                state = BlockComment;
            l.add(start, Kind::Comment);
        } else if (c == u'"' || c == u'\'') {
            l.quoted();
            regexAllowed = false;
        } else if (c == u'`' && !clike) {
            // The rest of the template, on this line or later ones, is read as an open one.
            ++l.pos;
            l.add(start, Kind::String);
            // The next turn of the loop continues in the Template branch above, so a template on
            // one line gives two String tokens: the opening backtick, then the text with its
            // closing backtick.
            state = Template;
            regexAllowed = false;
        } else if (c == u'/' && regexAllowed && !clike) {
            ++l.pos;
            // A slash inside square brackets does not end the expression. In "/[/]/g" the second
            // slash falls within the brackets, the third one closes, and the g is then taken as a
            // flag. Escapes are tested first so that an escaped bracket does not switch this.
            bool inClass = false;
            while (!l.atEnd() && (l.peek() != u'/' || inClass)) {
                if (l.peek() == u'\\')
                    ++l.pos;
                else if (l.peek() == u'[')
                    inClass = true;
                else if (l.peek() == u']')
                    inClass = false;
                ++l.pos;
            }
            l.pos = std::min(l.pos, l.line.size());
            if (!l.atEnd()) {
                ++l.pos;
                while (!l.atEnd() && l.peek().isLetter())
                    ++l.pos;
            }
            l.add(start, Kind::Regex);
            regexAllowed = false;
        } else if (markup && c == u'<' && (isIdentStart(l.peek(1)) || l.peek(1) == u'/')) {
            ++l.pos;
            if (l.peek() == u'/')
                ++l.pos;
            // The slash of a closing tag is taken together with the bracket, so it can never be
            // tried as the start of a regular expression.
            l.add(start, Kind::Punctuation);
            const qsizetype name = l.pos;
            l.identifier();
            l.add(name, Kind::Keyword);
            // Keeps the slash in "<br />" from opening a regular expression that would swallow the
            // rest of the line.
            regexAllowed = false;
        } else if (l.number()) {
            regexAllowed = false;
        } else if (isIdentStart(c)) {
            const QString word = l.identifier().toString();
            // The order of the tests decides. Listed words win over everything; then a name after
            // a word such as new is a class even before a parenthesis, so Map in "new Map()" is a
            // ClassName. Otherwise a capital counts as a class only without a parenthesis:
            // "Foo.bar()" gives ClassName and Function, "Foo()" gives Function.
            Kind kind = Kind::Plain;
            if (control.contains(word))
                kind = Kind::Control;
            else if (keywords.contains(word))
                kind = Kind::Keyword;
            else if (afterTypeWord || (word.at(0).isUpper() && l.nextNonSpace() != u'('))
                kind = Kind::ClassName;
            else if (l.nextNonSpace() == u'(')
                kind = Kind::Function;
            l.add(start, kind);
            // Set afresh by every word, so it reaches only the next name.
            afterTypeWord = word == u"new" || word == u"class" || word == u"extends"
                || word == u"implements" || word == u"interface";
            // After a plain name a slash divides, as in "a / b"; after a word such as return it
            // can open a regular expression.
            regexAllowed = kind == Kind::Control || kind == Kind::Keyword;
        } else {
            ++l.pos;
            l.add(start, Kind::Punctuation);
            // A closing bracket ends a value, so the slash in "(a) / 2" divides; after other
            // operators, as in "x = /y/", a regular expression may follow.
            regexAllowed = c != u')' && c != u']' && c != u'}';
            afterTypeWord = false;
        }
    }
}

void python(Lexer &l, int &state)
{
    static const QSet<QString> control = words(
        {"if", "elif", "else", "for", "while", "return", "import", "from", "as", "try", "except",
            "finally", "raise", "with", "yield", "break", "continue", "pass", "await", "async"});
    static const QSet<QString> keywords = words({"def", "class", "lambda", "global", "nonlocal",
        "assert", "del", "in", "is", "not", "and", "or", "True", "False", "None", "self"});
    // Set by the last word read and used for the next one. Blanks do not clear them, so in "def
    // run" the name becomes a Function whatever follows it, and after class it becomes a
    // ClassName.
    bool afterDef = false, afterClass = false;
    while (!l.atEnd()) {
        const qsizetype start = l.pos;
        // The state remembers which quote opened the string, so the other kind of triple quote
        // inside it does not close it.
        if (state == TripleDouble || state == TripleSingle) {
            if (l.until(state == TripleDouble ? u"\"\"\"" : u"'''"))
                state = None;
            l.add(start, Kind::String);
            continue;
        }
        const QChar c = l.peek();
        if (c == u'#') {
            l.pos = l.line.size();
            l.add(start, Kind::Comment);
        } else if ((c == u'"' || c == u'\'') && l.peek(1) == c && l.peek(2) == c) {
            // Tested before the plain quote, which would read the first two quotes as an empty
            // string and the third as a new one. Stepping over all three means a line with nothing
            // but the opener leaves the string open.
            l.pos += 3;
            const QString close(3, c);
            if (!l.until(close))
                state = c == u'"' ? TripleDouble : TripleSingle;
            l.add(start, Kind::String);
        } else if (c == u'"' || c == u'\'') {
            l.quoted();
        } else if (c == u'@' && isIdentStart(l.peek(1))) {
            ++l.pos;
            l.identifier();
            l.add(start, Kind::Function);
        } else if (l.number()) {
        } else if (isIdentStart(c)) {
            const QString word = l.identifier().toString();
            // Listed words come first, so a keyword keeps its colour even in front of a
            // parenthesis, as in "not (a)".
            Kind kind = control.contains(word) ? Kind::Control
                : keywords.contains(word)      ? Kind::Keyword
                : afterDef                     ? Kind::Function
                : afterClass                   ? Kind::ClassName
                : l.nextNonSpace() == u'('     ? Kind::Function
                                               : Kind::Plain;
            l.add(start, kind);
            afterDef = word == u"def";
            afterClass = word == u"class";
        } else if (c.isSpace()) {
            ++l.pos;
        } else {
            ++l.pos;
            l.add(start, Kind::Punctuation);
        }
    }
}

// Keeps nothing between lines: each one is read on its own, first the indentation and dashes, then
// a possible key, then the value.
void yaml(Lexer &l)
{
    // A key: the text before ": " (or a final ":") at the start, after indentation and "- ".
    qsizetype at = 0;
    while (at < l.line.size() && (l.line.at(at).isSpace() || l.line.at(at) == u'-')) {
        if (l.line.at(at) == u'-') {
            // Each dash is a token of its own, so nested items such as "- - a" give two.
            l.tokens.append({at, 1, Kind::Punctuation});
        }
        ++at;
    }
    l.pos = at;
    // Must come before the search for a key, or the colon in "# a: b" would turn the comment into
    // one.
    if (!l.atEnd() && l.peek() == u'#') {
        l.pos = l.line.size();
        l.add(at, Kind::Comment);
        return;
    }
    const qsizetype colon = l.line.indexOf(u':', at);
    if (colon > at && (colon + 1 == l.line.size() || l.line.at(colon + 1).isSpace())
        && !l.line.mid(at, colon - at).contains(u'"')
        && !l.line.mid(at, colon - at).contains(u'\'')) {
        l.tokens.append({at, colon - at, Kind::Property});
        l.tokens.append({colon, 1, Kind::Punctuation});
        l.pos = colon + 1;
    }
    while (!l.atEnd()) {
        const qsizetype start = l.pos;
        const QChar c = l.peek();
        if (c == u'#' && (l.pos == 0 || l.line.at(l.pos - 1).isSpace())) {
            l.pos = l.line.size();
            l.add(start, Kind::Comment);
        } else if (c == u'"' || c == u'\'') {
            l.quoted();
        } else if ((c == u'&' || c == u'*') && isIdentStart(l.peek(1))) {
            ++l.pos;
            l.identifier();
            l.add(start, Kind::Selector);
        } else if (l.number()) {
        } else if (isIdentStart(c)) {
            const QStringView word = l.identifier();
            const bool constant = word == u"true" || word == u"false" || word == u"null"
                || word == u"yes" || word == u"no" || word == u"True" || word == u"False";
            l.add(start, constant ? Kind::Keyword : Kind::Plain);
        } else if (QStringView(u"[]{},|>").contains(c)) {
            ++l.pos;
            l.add(start, Kind::Punctuation);
        } else {
            ++l.pos;
        }
    }
}

void markup(Lexer &l, int &state)
{
    while (!l.atEnd()) {
        const qsizetype start = l.pos;
        if (state == MarkupComment) {
            if (l.until(u"-->"))
                state = None;
            l.add(start, Kind::Comment);
            continue;
        }
        const QChar c = l.peek();
        // Goes before the "<!" test below, which would also match but would stop at the first ">"
        // and could not carry on to the next line.
        if (c == u'<' && l.line.mid(l.pos).startsWith(u"<!--")) {
            l.pos += 4;
            if (!l.until(u"-->"))
                state = MarkupComment;
            l.add(start, Kind::Comment);
        } else if (c == u'<' && (l.peek(1) == u'!' || l.peek(1) == u'?')) {
            // Declarations and processing instructions share the comment colour. One that does not
            // close here is coloured to the end of the line, and no state is set.
            l.until(u">");
            l.add(start, Kind::Comment);
        } else if (c == u'<' && (isIdentStart(l.peek(1)) || l.peek(1) == u'/')) {
            ++l.pos;
            if (l.peek() == u'/')
                ++l.pos;
            l.add(start, Kind::Punctuation);
            qsizetype name = l.pos;
            // Colons, dashes and dots belong to the name, so "svg:rect" and "my-tag" are each one
            // token.
            while (!l.atEnd()
                && (isIdent(l.peek()) || l.peek() == u':' || l.peek() == u'-' || l.peek() == u'.'))
                ++l.pos;
            l.add(name, Kind::Keyword);
            // Attributes up to the end of the tag (on this line).
            while (!l.atEnd() && l.peek() != u'>') {
                const qsizetype at = l.pos;
                const QChar a = l.peek();
                // The value is taken whole, so a ">" between quotes does not end the tag.
                if (a == u'"' || a == u'\'') {
                    l.quoted();
                } else if (isIdentStart(a)) {
                    while (
                        !l.atEnd() && (isIdent(l.peek()) || l.peek() == u':' || l.peek() == u'-'))
                        ++l.pos;
                    l.add(at, Kind::Property);
                } else if (a == u'=' || a == u'/') {
                    ++l.pos;
                    l.add(at, Kind::Punctuation);
                } else {
                    ++l.pos;
                }
            }
            if (!l.atEnd()) {
                const qsizetype at = l.pos++;
                l.add(at, Kind::Punctuation);
            }
        } else if (c == u'&') {
            const qsizetype semicolon = l.line.indexOf(u';', l.pos);
            // A nearby semicolon makes this an entity: in "&amp;" it is 4 characters on. The limit
            // of 12 keeps a loose ampersand from colouring text up to some distant semicolon, and
            // the first test also rejects -1, when there is none.
            if (semicolon > l.pos && semicolon - l.pos < 12) {
                l.pos = semicolon + 1;
                l.add(start, Kind::Selector);
            } else {
                ++l.pos;
            }
        } else {
            ++l.pos;
        }
    }
}

void markdown(Lexer &l, int &state)
{
    // Fences and headings are recognised after indentation, but the tokens for them start at 0 and
    // so cover the whole line, blanks included.
    const QStringView trimmed = l.line.trimmed();
    if (trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~")) {
        state = state == FencedCode ? None : FencedCode;
        l.pos = l.line.size();
        l.add(0, Kind::String);
        return;
    }
    // Stands after the fence test, which has to see the closing line, and before all other rules,
    // so that a hash or star inside the code is not read as Markdown.
    if (state == FencedCode) {
        l.pos = l.line.size();
        l.add(0, Kind::String);
        return;
    }
    if (trimmed.startsWith(u'#')) {
        l.pos = l.line.size();
        l.add(0, Kind::Keyword);
        return;
    }
    qsizetype at = 0;
    while (at < l.line.size() && l.line.at(at).isSpace())
        ++at;
    // The marker needs a blank or the end of the line after it, which keeps "**bold**" from being
    // read as a list item.
    if (at < l.line.size() && QStringView(u"->*+").contains(l.line.at(at))
        && (at + 1 == l.line.size() || l.line.at(at + 1).isSpace()))
        l.tokens.append({at, 1, Kind::Punctuation});
    // The loop starts on the marker itself, but gives it no second token: a star followed by a
    // blank is not a pair, and the other markers match no rule there.
    l.pos = at;
    while (!l.atEnd()) {
        const qsizetype start = l.pos;
        const QChar c = l.peek();
        if (c == u'`') {
            ++l.pos;
            l.until(u"`");
            l.add(start, Kind::String);
        } else if ((c == u'*' || c == u'_') && l.peek(1) == c) {
            l.pos += 2;
            const QString close(2, c);
            l.until(close);
            l.add(start, Kind::Property);
        } else if (c == u'[') {
            // Both "](" and a later ")" must be found, or the bracket is skipped as plain text.
            // For "[a](b)" close is 2 and end is 5, so the first token is 3 long from 0, "[a]",
            // and the second 3 long from 3, "(b)".
            const qsizetype close = l.line.indexOf(u"](", l.pos);
            const qsizetype end = close < 0 ? -1 : l.line.indexOf(u')', close);
            if (end < 0) {
                ++l.pos;
                continue;
            }
            l.tokens.append({l.pos, close + 1 - l.pos, Kind::Plain});
            l.tokens.append({close + 1, end - close, Kind::String});
            l.pos = end + 1;
        } else {
            ++l.pos;
        }
    }
}

} // namespace

// The match is exact and case-sensitive, so "JSON" is not found, and an unknown name gives nullopt
// instead of a default language.
std::optional<CodeHighlighter::Language> CodeHighlighter::language(QStringView name)
{
    // Built on the first call and only read afterwards. A new alias needs just an entry here; a
    // new Language also needs a case in tokenizeLine().
    static const QHash<QString, Language> table = [] {
        QHash<QString, Language> names;
        const auto add = [&](std::initializer_list<const char *> list, Language language) {
            for (const char *name : list)
                names.insert(QString::fromLatin1(name), language);
        };
        add({"json", "webmanifest"}, Language::Json);
        add({"bash", "sh", "shell"}, Language::Shell);
        add({"javascript", "js"}, Language::JavaScript);
        add({"typescript", "ts"}, Language::TypeScript);
        add({"jsx"}, Language::Jsx);
        add({"tsx"}, Language::Tsx);
        add({"python", "py"}, Language::Python);
        add({"yaml", "yml"}, Language::Yaml);
        add({"markdown", "md"}, Language::Markdown);
        add({"markup", "html", "xml", "svg", "mathml", "ssml", "atom", "rss"}, Language::Markup);
        add({"clike"}, Language::CLike);
        return names;
    }();
    const auto it = table.constFind(name.toString());
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

// Judges the name as it was written, not the Language it stands for: "jsx" gives true, while the
// alias "js" gives false.
bool CodeHighlighter::plainIsVariable(QStringView name)
{
    return name == u"javascript" || name == u"jsx" || name == u"typescript" || name == u"tsx";
}

// Reads state as what the line before left open and writes back what this line leaves open, so
// skipping or reordering lines changes the result. JSON, shell and YAML never touch it.
QList<CodeHighlighter::Token> CodeHighlighter::tokenizeLine(
    Language language, QStringView line, LineState &state)
{
    Lexer lexer {line, 0, {}};
    switch (language) {
    case Language::Json:
        json(lexer);
        break;
    case Language::Shell:
        shell(lexer);
        break;
    case Language::JavaScript:
    case Language::TypeScript:
    case Language::Jsx:
    case Language::Tsx:
    // Shares the script routine, which uses the language to turn off templates and regular
    // expressions for it.
    case Language::CLike:
        script(lexer, language, state);
        break;
    case Language::Python:
        python(lexer, state);
        break;
    case Language::Yaml:
        yaml(lexer);
        break;
    case Language::Markdown:
        markdown(lexer, state);
        break;
    case Language::Markup:
        markup(lexer, state);
        break;
    }
    // Callers can rely on ascending starts. No two tokens share a start, so it does not matter
    // that this sort is not stable.
    std::sort(lexer.tokens.begin(), lexer.tokens.end(),
        [](const Token &a, const Token &b) { return a.start < b.start; });
    return lexer.tokens;
}

// plainIsVariable changes only the Plain kind; the other kinds look the same in every language. A
// new Kind needs a case both here and in lightColour(), or it falls through to the return at the
// end.
QColor CodeHighlighter::colour(Kind kind, bool plainIsVariable, bool light)
{
    if (light)
        return lightColour(kind, plainIsVariable);
    switch (kind) {
    case Kind::Plain:
        return plainIsVariable ? QColor(0x9c, 0xdc, 0xfe) : QColor(0xd4, 0xd4, 0xd4);
    case Kind::Comment:
        return QColor(0x6a, 0x99, 0x55);
    case Kind::Punctuation:
        return QColor(0xd4, 0xd4, 0xd4);
    case Kind::Property:
        return QColor(0x9c, 0xdc, 0xfe);
    case Kind::String:
        return QColor(0xce, 0x91, 0x78);
    case Kind::Number:
        return QColor(0xb5, 0xce, 0xa8);
    case Kind::Keyword:
        return QColor(0x56, 0x9c, 0xd6);
    case Kind::Control:
        return QColor(0xc5, 0x86, 0xc0);
    case Kind::Function:
        return QColor(0xdc, 0xdc, 0xaa);
    case Kind::ClassName:
        return QColor(0x4e, 0xc9, 0xb0);
    case Kind::Regex:
        return QColor(0xd1, 0x69, 0x69);
    case Kind::Selector:
        return QColor(0xd7, 0xba, 0x7d);
    }
    // A kind without a case above gets the ordinary text colour, so it stays readable.
    return QColor(0xd4, 0xd4, 0xd4);
}

// The same kinds for text on a light ground, each at least 4.5:1 against it.
QColor CodeHighlighter::lightColour(Kind kind, bool plainIsVariable)
{
    switch (kind) {
    case Kind::Plain:
        return plainIsVariable ? QColor(0x00, 0x10, 0x80) : QColor(0x1f, 0x1f, 0x1f);
    case Kind::Comment:
        return QColor(0x0b, 0x7a, 0x0b);
    case Kind::Punctuation:
        return QColor(0x3b, 0x3b, 0x3b);
    case Kind::Property:
        return QColor(0x04, 0x51, 0xa5);
    case Kind::String:
        return QColor(0xa3, 0x15, 0x15);
    case Kind::Number:
        return QColor(0x0a, 0x72, 0x50);
    case Kind::Keyword:
        return QColor(0x00, 0x00, 0xff);
    case Kind::Control:
        return QColor(0x9d, 0x00, 0xc4);
    case Kind::Function:
        return QColor(0x6b, 0x51, 0x1c);
    case Kind::ClassName:
        return QColor(0x1b, 0x6c, 0x84);
    case Kind::Regex:
        return QColor(0x81, 0x1f, 0x3f);
    case Kind::Selector:
        return QColor(0x80, 0x00, 0x00);
    }
    // The same fallback as on the dark ground: ordinary dark text.
    return QColor(0x1f, 0x1f, 0x1f);
}

// A grey weaker than the Plain text of either palette, so the numbers stand back from the code.
QColor CodeHighlighter::lineNumberColour(bool light)
{
    return light ? QColor(0x6e, 0x6e, 0x6e) : QColor(0x8b, 0x8b, 0x8b);
}

} // namespace Ostrakon::Docview
