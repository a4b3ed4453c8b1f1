/*
 * Compiles a JSON Schema into a graph of nodes and checks values against it, for draft-07 and
 * 2020-12. Compiler copies the schema, indexes its identifiers and anchors, then fills nodes from
 * a work queue, loading further documents as references ask for them, and finally refuses endless
 * reference cycles. Evaluator walks the finished graph and the value together, carrying a path for
 * messages, the schema resources entered and, where needed, a record of what was looked at. Nodes
 * point to each other and into the stored documents, so both must stay in place as long as the
 * validator lives. Compile errors travel as an exception only as far as compile().
 */
#include "jsonschemavalidator.h"

#include "core/jsonparser.h"
#include "core/mcp/ecmaregex.h"
#include "core/mcp/stringformats.h"

#include <QFile>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// Evaluation nests one level per subschema applied. The schema cannot recurse on the same
// value (compiling refuses that), so only a deep value nests this far; it is reported, not
// followed until the stack runs out.
constexpr int kMaxEvaluationDepth = 2000;
// The base the root schema starts from, and the name under which it is indexed: a plain "#/..."
// reference resolves to it when no "$id" has set another base.
const char kDefaultBase[] = "urn:ostrakon:schema";

// Separate bits, so that a list such as ["string", "null"] becomes 32 | 1 = 33 and is tested with
// one AND.
enum TypeBit : unsigned {
    TypeNull = 1,
    TypeBoolean = 2,
    TypeObject = 4,
    TypeArray = 8,
    TypeNumber = 16,
    TypeString = 32,
    TypeInteger = 64,
};

// An unknown name gives no value rather than 0, because a mask of 0 means that the type is not
// restricted.
std::optional<unsigned> typeBit(const std::string &name)
{
    static const std::map<std::string, unsigned> bits = {{"null", TypeNull},
        {"boolean", TypeBoolean}, {"object", TypeObject}, {"array", TypeArray},
        {"number", TypeNumber}, {"string", TypeString}, {"integer", TypeInteger}};
    const auto it = bits.find(name);
    return it == bits.end() ? std::nullopt : std::optional<unsigned>(it->second);
}

// Numbers are looked at twice: "number" takes any of them, "integer" only whole ones, so 1.5 fails
// a schema that asks for "integer" alone.
bool hasType(unsigned types, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return types & TypeNull;
    case Json::value_t::boolean:
        return types & TypeBoolean;
    case Json::value_t::object:
        return types & TypeObject;
    case Json::value_t::array:
        return types & TypeArray;
    case Json::value_t::string:
        return types & TypeString;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // A whole number is an integer whatever its notation: 1.0 is one.
        return (types & TypeNumber) || ((types & TypeInteger) && isWholeNumber(value));
    default:
        return false;
    }
}

// Numbers compared by value: 64-bit integers exactly (a long double holds every one of them).
int compareNumbers(const Json &a, const Json &b)
{
    const auto asLong = [](const Json &value) -> long double {
        if (value.is_number_integer())
            return static_cast<long double>(value.get<std::int64_t>());
        if (value.is_number_unsigned())
            return static_cast<long double>(value.get<std::uint64_t>());
        return static_cast<long double>(value.get<double>());
    };
    const long double x = asLong(a), y = asLong(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Equality as JSON Schema defines it: numbers by value, objects whatever their member order.
bool jsonEqual(const Json &a, const Json &b)
{
    // Must come before the comparison of types: 1 and 1.0 are stored as different types and still
    // have to be equal.
    if (a.is_number() && b.is_number())
        return compareNumbers(a, b) == 0;
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        // With equal sizes and unique keys it is enough to find each member of `a` in `b`; nothing
        // can be left over in `b`.
        for (const auto &[key, value] : a.items()) {
            const Json *other = jsonMember(b, key);
            if (!other || !jsonEqual(value, *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!jsonEqual(a[i], b[i]))
                return false;
        }
        return true;
    }
    // What is left is null, booleans and strings, where the stored values can be compared
    // directly.
    return a == b;
}

// A number as an exact decimal, mantissa × 10^exponent, taken from the shortest text that
// reads back as the same double. Multiples are tested on these, without any tolerance.
struct Decimal {
    // The sign is dropped, as it does not affect divisibility. 0.01 is held as mantissa 1 and
    // exponent -2.
    std::uint64_t mantissa = 0;
    int exponent = 0;
};

// Turns 12.5 into 125 × 10^-1: the text is "1.25e+01", the digits make 125, two of them stand
// after the point, and 1 - 2 = -1. Gives no value for a number that is not finite.
std::optional<Decimal> toDecimal(const Json &value)
{
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        // Subtracting in unsigned arithmetic also works for the smallest 64-bit integer, whose
        // negation would overflow the signed type.
        return Decimal {
            number < 0 ? std::uint64_t(0) - std::uint64_t(number) : std::uint64_t(number), 0};
    }
    if (value.is_number_unsigned())
        return Decimal {value.get<std::uint64_t>(), 0};
    const double number = std::fabs(value.get<double>());
    if (!std::isfinite(number))
        return std::nullopt;
    char text[64];
    const auto written
        = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific);
    if (written.ec != std::errc())
        return std::nullopt;
    // "d.ddddde±x"
    Decimal decimal;
    int fractionDigits = 0;
    bool inFraction = false;
    const char *p = text;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        // The shortest text of a double has at most 17 digits, so the mantissa fits in 64 bits.
        decimal.mantissa = decimal.mantissa * 10 + std::uint64_t(*p - '0');
        fractionDigits += inFraction;
    }
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
    // read.
    if (p < written.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    decimal.exponent = exponent - fractionDigits;
    return decimal;
}

// Compares decimals instead of dividing doubles, so 0.3 is a multiple of 0.1: both have exponent
// -1, and 3 % 1 is 0. A number that has no decimal form counts as not a multiple.
bool isMultipleOf(const Json &value, const Json &divisor)
{
    const auto x = toDecimal(value);
    const auto d = toDecimal(divisor);
    if (!x || !d || d->mantissa == 0)
        return false;
    // Zero is a multiple of every divisor. It has to leave here, because the limit on k below
    // relies on a mantissa that is not zero.
    if (x->mantissa == 0)
        return true;
    if (d->exponent >= x->exponent) {
        // x / d = (X / 10^k) / D: X must end in k zeros, and what is left be a multiple of D.
        const int k = d->exponent - x->exponent;
        if (k > 19)
            return false; // X has at most 20 digits and is not zero
        // k is at most 19 here, and 10^19 still fits in 64 bits. With 100 and 20.0 (mantissa 2,
        // exponent 1), k is 1: 100 % 10 is 0 and 10 % 2 is 0, so it is a multiple.
        std::uint64_t power = 1;
        for (int i = 0; i < k; ++i)
            power *= 10;
        return x->mantissa % power == 0 && (x->mantissa / power) % d->mantissa == 0;
    }
    // x / d = X × 10^k / D: the remainder of X × 10^k, one power of ten at a time.
    std::uint64_t remainder = x->mantissa % d->mantissa;
    const std::uint64_t m = d->mantissa;
    // With 3 and 0.75 (mantissa 75, exponent -2), k starts at 2: the remainder goes from 3 to 30
    // to 300 % 75 = 0. Once it is 0 it stays 0, so the loop may end early.
    for (int k = x->exponent - d->exponent; k > 0 && remainder != 0; --k) {
        // remainder × 10 mod m by ten additions, each of which cannot overflow.
        std::uint64_t times10 = 0;
        // Comparing with m - remainder tells whether the sum would reach m without forming the
        // sum, which might not fit.
        for (int i = 0; i < 10; ++i)
            times10 = times10 >= m - remainder ? times10 - (m - remainder) : times10 + remainder;
        remainder = times10;
    }
    return remainder == 0;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as 1. "minLength" and "maxLength" are measured in characters, not bytes.
std::uint64_t codePoints(const std::string &text)
{
    std::uint64_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

QString quoted(const std::string &text)
{
    return u"\""_s + QString::fromStdString(text) + u"\""_s;
}

// The place in the instance being checked, as a chain of the callers' frames.
struct Path {
    // A frame without a parent is the root. Otherwise `key` is set for an object member, and
    // `index` counts when `key` is null. The pointers are borrowed from callers still running, so
    // a Path must not outlive the call it was made for.
    const Path *parent = nullptr;
    const std::string *key = nullptr;
    size_t index = 0;

    // Builds a JSON pointer from the root down: item 0 of member "a/b" becomes "/a~1b/0". The
    // tilde is escaped first, or the one in "~1" would be escaped again. The root itself is shown
    // as "/".
    QString text() const
    {
        std::vector<const Path *> chain;
        for (const Path *p = this; p && p->parent; p = p->parent)
            chain.push_back(p);
        QString out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            out += u'/';
            if ((*it)->key) {
                QString key = QString::fromStdString(*(*it)->key);
                key.replace(u"~"_s, u"~0"_s).replace(u"/"_s, u"~1"_s);
                out += key;
            } else {
                out += QString::number((*it)->index);
            }
        }
        return out.isEmpty() ? u"/"_s : out;
    }
};

} // namespace

// One compiled schema: a boolean schema, or an object schema with its keywords read.
struct JsonSchemaValidator::Node {
    // When this is set, only `booleanValue` counts; the other keywords are not read.
    bool isBoolean = false;
    bool booleanValue = true;
    QString location; // where it sits, for messages

    // Node pointers here and below do not own: the nodes belong to Private::nodes. Null means that
    // the keyword is absent.
    const Node *ref = nullptr;
    bool refExclusive = false; // draft-07: a schema with "$ref" is only that reference
    const Node *dynamicRef = nullptr; // where "$dynamicRef" points by itself
    // Set when that target has the same "$dynamicAnchor": the outermost schema resource of the
    // dynamic scope with such an anchor is then used instead.
    std::string dynamicName;
    int resourceId = -1; // >= 0: this schema starts a schema resource

    // TypeBit values joined together; 0 means that "type" is absent.
    unsigned types = 0;
    // These pointers lead into Private::documents rather than to copies. A null pointer means no
    // keyword, which keeps "const": null (a pointer to a JSON null) apart from no "const" at all.
    const Json *enumValues = nullptr;
    const Json *constValue = nullptr;
    const Json *multipleOf = nullptr;
    const Json *minimum = nullptr;
    const Json *maximum = nullptr;
    const Json *exclusiveMinimum = nullptr;
    const Json *exclusiveMaximum = nullptr;
    std::optional<std::uint64_t> minLength, maxLength;
    std::shared_ptr<const EcmaRegex> pattern;
    // Empty when there is no format to check, also when format checks are switched off.
    std::string format;

    const Node *items = nullptr;
    // With `itemsIsList`, position i uses itemList[i] and later positions use `additionalItems`;
    // without it, `items` applies to every position. Both dialects are brought to this one form.
    std::vector<const Node *> itemList;
    bool itemsIsList = false;
    const Node *additionalItems = nullptr;
    const Node *contains = nullptr;
    std::optional<std::uint64_t> minContains, maxContains;
    std::optional<std::uint64_t> minItems, maxItems;
    bool uniqueItems = false;

    std::unordered_map<std::string, const Node *> properties;
    std::vector<std::pair<std::shared_ptr<const EcmaRegex>, const Node *>> patternProperties;
    const Node *additionalProperties = nullptr;
    const Node *propertyNames = nullptr;
    std::vector<std::string> required;
    std::optional<std::uint64_t> minProperties, maxProperties;
    // Filled from "dependentRequired" and from the array form of draft-07's "dependencies"; the
    // next field takes the schema forms in the same way.
    std::vector<std::pair<std::string, std::vector<std::string>>> dependentRequired;
    std::vector<std::pair<std::string, const Node *>> dependentSchemas;

    std::vector<const Node *> allOf, anyOf, oneOf;
    const Node *notSchema = nullptr;
    const Node *ifSchema = nullptr;
    const Node *thenSchema = nullptr;
    const Node *elseSchema = nullptr;
    const Node *unevaluatedItems = nullptr;
    const Node *unevaluatedProperties = nullptr;

    // Subschemas applied to the very same value, for finding cycles.
    std::vector<const Node *> inPlace;
};

struct JsonSchemaValidator::Private {
    // A deque does not move its elements when it grows at the end. Nodes keep pointers into these
    // documents and to each other, so a vector here would leave them dangling.
    std::deque<Json> documents; // every schema document, at stable addresses
    std::deque<Node> nodes;
    const Node *root = nullptr;
    // Per schema resource, its "$dynamicAnchor"s that some "$dynamicRef" may look for.
    std::vector<std::map<std::string, const Node *>> dynamicAnchors;
};

namespace {

using Node = JsonSchemaValidator::Node;

// Thrown by Compiler::fail() and turned into an Error in compile(), so it does not leave this
// code.
struct CompileError {
    QString message;
};

// Where a schema document's subschemas are, under the base URIs their "$id"s set.
struct Location {
    // `base` is the URI in force around the schema, before its own "$id" is applied. Applying that
    // is left to whoever reads the schema, or it would be resolved twice.
    const Json *schema;
    QUrl base;
};

class Compiler
{
public:
    Compiler(JsonSchemaValidator::Private &target, JsonSchemaValidator::Options options)
        : m_target(target)
        , m_fetcher(std::move(options.fetcher))
        , m_assertFormats(options.assertFormats)
        , m_modern(!options.draft7ByDefault)
    { }

    // The steps depend on their order: the document is stored, then indexed so that references can
    // point forward, then compiled from the queue, and checked for cycles once all nodes are
    // filled.
    const Node *compileRoot(const Json &schema)
    {
        // The dialect is the root's: draft-07 (and the older drafts, read as draft-07) when
        // "$schema" names one, else 2020-12, the default of the protocol.
        if (const Json *dialect = jsonMember(schema, "$schema"); dialect && dialect->is_string()) {
            const std::string &uri = dialect->get_ref<const std::string &>();
            m_modern = uri.find("draft-07") == std::string::npos
                && uri.find("draft-06") == std::string::npos
                && uri.find("draft-04") == std::string::npos;
        }
        // The caller's schema is copied, since the nodes keep pointing into it after this call
        // returns.
        const Json &document = m_target.documents.emplace_back(schema);
        const QUrl base(QString::fromLatin1(kDefaultBase));
        // A document root starts a resource even without an "$id"; fill() finds that out from this
        // set.
        m_documentRoots.insert(&document);
        index(document, base);
        const Node *root = nodeFor(document, base, u"#"_s);
        // Breadth first from a queue rather than by recursion: a deep schema costs no stack.
        // The dynamic anchors a "$dynamicRef" may land on are compiled once all are known.
        for (;;) {
            while (!m_queue.empty()) {
                // The job is moved out before fill() runs, because fill() adds its subschemas to
                // the same queue.
                Job job = std::move(m_queue.front());
                m_queue.pop_front();
                fill(*job.node, *job.schema, job.base, job.where);
            }
            bool added = false;
            // Filling nodes can bring new "$dynamicRef" names and new documents, so anchors are
            // looked through again after each emptied queue. A pass that adds nothing ends the
            // loop, and what was added is skipped next time.
            for (const auto &[resource, anchors] : m_dynamicAnchorLocations) {
                for (const auto &[name, location] : anchors) {
                    if (!m_dynamicNames.contains(name))
                        continue;
                    const size_t id = size_t(resourceId(resource));
                    // Resource numbers are handed out in order of first use, and the vector is
                    // indexed by them, so it grows on demand with empty maps for resources in
                    // between.
                    if (m_target.dynamicAnchors.size() <= id)
                        m_target.dynamicAnchors.resize(id + 1);
                    if (m_target.dynamicAnchors[id].contains(name))
                        continue;
                    m_target.dynamicAnchors[id][name] = nodeFor(
                        *location.schema, location.base, u"#"_s + QString::fromStdString(name));
                    added = true;
                }
            }
            if (!added)
                break;
        }
        checkCycles();
        return root;
    }

private:
    // The name of a resource: the URI without its fragment, fully encoded, so that different
    // spellings of the encoding meet in one map key.
    static std::string key(const QUrl &url)
    {
        return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded).toStdString();
    }

    // Numbers resources from 0 in order of first request and gives the same number again for a
    // known one. Node::resourceId, the table of dynamic anchors and the evaluator's scope all use
    // it.
    int resourceId(const std::string &resource)
    {
        return m_resourceIds.try_emplace(resource, int(m_resourceIds.size())).first->second;
    }

    // The base URI a schema's own "$id" sets, from the one in force around it. An "$id" that is
    // only a fragment names the schema without moving the base; in draft-07 an "$id" beside
    // "$ref" is ignored.
    QUrl ownBase(const Json &schema, const QUrl &around) const
    {
        const Json *id = jsonMember(schema, "$id");
        if (!id || !id->is_string() || (!m_modern && jsonMember(schema, "$ref"))
            || id->get_ref<const std::string &>().starts_with('#'))
            return around;
        const QUrl resolved = around.resolved(QUrl(QString::fromStdString(id->get<std::string>())));
        // An "$id" that is not a valid URI is passed over and the surrounding base stays in force.
        return resolved.isValid() ? resolved.adjusted(QUrl::RemoveFragment) : around;
    }

    // Records every resource ("$id") and plain-name fragment of a document. A location keeps
    // the base in force around its schema; compiling the schema applies its own "$id".
    void index(const Json &schema, const QUrl &around, int depth = 0)
    {
        // A boolean schema has nothing to record. Stopping at the parser's depth limit bounds the
        // recursion for a schema that did not come from the parser.
        if (!schema.is_object() || depth > JsonParser::kMaxDepth)
            return;
        // The document is recorded under the address it was asked for, even if its "$id" gives
        // another name. emplace keeps an entry that already exists, so the first schema with a
        // name wins.
        if (depth == 0)
            m_resources.emplace(key(around), Location {&schema, around});
        const QUrl base = ownBase(schema, around);
        if (base != around)
            m_resources.emplace(key(base), Location {&schema, around});
        if (m_modern) {
            // "$anchor" and "$dynamicAnchor" name a schema within its resource.
            for (const char *keyword : {"$anchor", "$dynamicAnchor"}) {
                const Json *anchor = jsonMember(schema, keyword);
                if (!anchor || !anchor->is_string())
                    continue;
                const std::string &name = anchor->get_ref<const std::string &>();
                // An anchor belongs to its resource, so the key joins both, as in
                // "urn:ostrakon:schema#node". The same name in another resource does not clash.
                m_anchors.emplace(key(base) + "#" + name, Location {&schema, around});
                // A "$dynamicAnchor" also serves as a plain anchor for "$ref"; this extra table is
                // for the search through the dynamic scope.
                if (keyword == std::string_view("$dynamicAnchor"))
                    m_dynamicAnchorLocations[key(base)].emplace(name, Location {&schema, around});
            }
        } else if (const Json *id = jsonMember(schema, "$id");
                   id && id->is_string() && !jsonMember(schema, "$ref")) {
            const QUrl resolved
                = around.resolved(QUrl(QString::fromStdString(id->get<std::string>())));
            // Draft-07 has no "$anchor": there an "$id" such as "#node" names the schema. A
            // fragment that starts with a slash is a JSON pointer and not a name.
            const QString fragment = resolved.fragment(QUrl::FullyDecoded);
            if (resolved.isValid() && !fragment.isEmpty() && !fragment.startsWith(u'/'))
                m_anchors.emplace(
                    key(resolved) + "#" + fragment.toStdString(), Location {&schema, around});
        }
        // Subschemas get the base that this schema's own "$id" has set.
        forEachSubschema(schema, [&](const Json &sub) { index(sub, base, depth + 1); });
    }

    // Visits the places where a schema may stand in either dialect. "enum" and "const" are left
    // out because they hold data, and an "$id" inside data must not be recorded. Members that are
    // not schemas, such as the name lists of "dependencies", are visited too, so the visitor has
    // to cope with them.
    template<class F> static void forEachSubschema(const Json &schema, F &&visit)
    {
        for (const char *keyword : {"additionalItems", "additionalProperties", "contains",
                 "propertyNames", "if", "then", "else", "not", "items", "prefixItems",
                 "unevaluatedItems", "unevaluatedProperties", "contentSchema"}) {
            if (const Json *member = jsonMember(schema, keyword)) {
                if (member->is_array()) {
                    for (const Json &item : *member)
                        visit(item);
                } else {
                    visit(*member);
                }
            }
        }
        for (const char *keyword : {"allOf", "anyOf", "oneOf"}) {
            if (const Json *member = jsonMember(schema, keyword); member && member->is_array()) {
                for (const Json &item : *member)
                    visit(item);
            }
        }
        for (const char *keyword : {"properties", "patternProperties", "definitions",
                 "dependencies", "$defs", "dependentSchemas"}) {
            if (const Json *member = jsonMember(schema, keyword); member && member->is_object()) {
                for (const auto &[name, sub] : member->items())
                    visit(sub);
            }
        }
    }

    // Ends compiling by throwing. Callers go on to use values that this call has ruled out, so it
    // must not return.
    [[noreturn]] static void fail(const QString &location, const QString &message)
    {
        throw CompileError {location + u": "_s + message};
    }

    // The draft-07 meta-schema ships with the program, so a schema that refers to it compiles
    // without the network.
    static std::optional<Json> builtInDocument(const std::string &uri)
    {
        // The address arrives without its fragment, so a reference ending in "#" is found as well.
        // If the resource cannot be read, the lookup goes on to the fetcher.
        if (uri != "http://json-schema.org/draft-07/schema"
            && uri != "https://json-schema.org/draft-07/schema")
            return std::nullopt;
        QFile file(u":/ostrakon/core/draft-07-schema.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray text = file.readAll();
        auto document = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
        return document ? std::optional<Json>(std::move(*document)) : std::nullopt;
    }

    // Finds the schema a reference names in two steps: the resource by the URI without its
    // fragment, loading it if it is unknown, then the place inside by anchor or JSON pointer. The
    // result carries the base around that place, ready for nodeFor(). Whatever cannot be found
    // ends compiling.
    Location resolve(const QUrl &base, const std::string &reference, const QString &where)
    {
        const QUrl target = base.resolved(QUrl(QString::fromStdString(reference)));
        if (!target.isValid())
            fail(where, u"\"$ref\" "_s + quoted(reference) + u" is not a valid URI reference"_s);
        const std::string resource = key(target);
        auto found = m_resources.find(resource);
        if (found == m_resources.end()) {
            // The built-in copy is asked first, then the fetcher, if there is one. The document is
            // indexed under its address, so later references to it find it without another load.
            std::optional<Json> document = builtInDocument(resource);
            if (!document && m_fetcher)
                document = m_fetcher(resource);
            if (!document)
                fail(where,
                    u"\"$ref\" "_s + quoted(reference)
                        + u" refers to a schema that is not available"_s);
            // Stored before indexing, because the index keeps pointers to the schemas inside it.
            const Json &stored = m_target.documents.emplace_back(std::move(*document));
            m_documentRoots.insert(&stored);
            index(stored, target.adjusted(QUrl::RemoveFragment));
            found = m_resources.find(resource);
            if (found == m_resources.end())
                fail(where,
                    u"\"$ref\" "_s + quoted(reference)
                        + u" refers to a schema that is not available"_s);
        }
        const QString fragment = target.fragment(QUrl::FullyDecoded);
        if (fragment.isEmpty())
            return found->second;
        if (!fragment.startsWith(u'/')) {
            const auto anchor = m_anchors.find(resource + "#" + fragment.toStdString());
            if (anchor == m_anchors.end())
                fail(where,
                    u"\"$ref\" "_s + quoted(reference) + u" names an anchor that does not exist"_s);
            return anchor->second;
        }
        // A JSON pointer within the resource; "$id"s passed on the way move the base.
        const Json *node = found->second.schema;
        // For "#/$defs/a~1b" the walk goes through "$defs" and then "a/b". The slash is restored
        // before the tilde, so that "~01" ends as "~1" and not as a slash.
        QUrl around = found->second.base;
        const QStringList tokens = fragment.mid(1).split(u'/');
        for (QString token : tokens) {
            token.replace(u"~1"_s, u"/"_s).replace(u"~0"_s, u"~"_s);
            const std::string name = token.toStdString();
            // Applied to the schema being left, not to the one reached: the target's own "$id" is
            // still to be applied when it is compiled.
            around = ownBase(*node, around);
            const Json *next = nullptr;
            if (node->is_object()) {
                next = jsonMember(*node, name);
            } else if (node->is_array()) {
                size_t index = 0;
                // The whole token must be digits and the index within the array, so "1x" and "-1"
                // point to nothing.
                const auto parsed = std::from_chars(name.data(), name.data() + name.size(), index);
                if (parsed.ec == std::errc() && parsed.ptr == name.data() + name.size()
                    && index < node->size())
                    next = &(*node)[index];
            }
            if (!next)
                fail(where, u"\"$ref\" "_s + quoted(reference) + u" points to nothing"_s);
            node = next;
        }
        return Location {node, around};
    }

    // Reads the value of a size keyword. A negative number is refused here because it would turn
    // into a huge limit when made unsigned.
    static std::uint64_t count(const Json &value, const QString &where, const char *keyword)
    {
        const auto number = jsonInt64(value);
        if (!number || *number < 0)
            fail(where,
                u"\""_s + QLatin1StringView(keyword) + u"\" must be a non-negative integer"_s);
        return std::uint64_t(*number);
    }

    // Returns null when the keyword is absent, which the evaluator reads as no limit.
    static const Json *number(const Json &schema, const char *keyword, const QString &where)
    {
        const Json *value = jsonMember(schema, keyword);
        if (value && !value->is_number())
            fail(where, u"\""_s + QLatin1StringView(keyword) + u"\" must be a number"_s);
        return value;
    }

    // A pattern used in several places is compiled once and shared by the nodes that need it. A
    // pattern that cannot be compiled fails the whole schema.
    std::shared_ptr<const EcmaRegex> regex(const std::string &pattern, const QString &where)
    {
        if (auto cached = m_regexes.find(pattern); cached != m_regexes.end())
            return cached->second;
        auto compiled = EcmaRegex::compile(pattern);
        if (auto *problem = std::get_if<QString>(&compiled))
            fail(where,
                u"the pattern "_s + quoted(pattern) + u" is not a valid regular expression: "_s
                    + *problem);
        auto regex = std::get<std::shared_ptr<const EcmaRegex>>(std::move(compiled));
        m_regexes.emplace(pattern, regex);
        return regex;
    }

    // Gives one node per schema, known by its address in the stored document. The node is
    // registered while still empty and filled later from the queue, so a schema that refers to
    // itself, such as a tree whose children are trees, gets a pointer to the node already begun
    // instead of being compiled without end. The location given by the first caller is the one
    // messages show.
    const Node *nodeFor(const Json &schema, const QUrl &base, QString where)
    {
        if (const auto done = m_compiled.find(&schema); done != m_compiled.end())
            return done->second;
        Node &node = m_target.nodes.emplace_back();
        m_compiled.emplace(&schema, &node);
        m_queue.push_back(Job {&node, &schema, base, std::move(where)});
        return &node;
    }

    // Reads the keywords of one schema into its node. Subschemas are only queued here, so their
    // nodes may still be empty when this returns; nothing below may look into them.
    void fill(Node &node, const Json &schema, QUrl base, const QString &where)
    {
        node.location = where;
        if (schema.is_boolean()) {
            node.isBoolean = true;
            node.booleanValue = schema.get<bool>();
            return;
        }
        if (!schema.is_object())
            fail(where, u"a schema must be an object or a boolean"_s);

        // Captures `base` by reference: children get the value it has when this is called, so the
        // schema's own "$id" must have been applied by then.
        const auto sub = [&](const Json &child, const QString &path) {
            return nodeFor(child, base, where + u'/' + path);
        };

        const QUrl around = base;
        const QUrl own = ownBase(schema, around);
        // Entering such a node during evaluation adds its resource to the scope that "$dynamicRef"
        // searches.
        if (m_documentRoots.contains(&schema) || own != around)
            node.resourceId = resourceId(key(own));
        if (m_modern)
            base = own; // "$ref" resolves against the schema's own "$id"

        if (const Json *reference = jsonMember(schema, "$ref")) {
            if (!reference->is_string())
                fail(where, u"\"$ref\" must be a string"_s);
            const Location target = resolve(base, reference->get<std::string>(), where);
            node.ref = nodeFor(*target.schema, target.base, where + u"/$ref"_s);
            // A reference applies to the same value, so it counts as a possible link of a cycle.
            node.inPlace.push_back(node.ref);
            if (!m_modern) {
                node.refExclusive = true;
                return; // every other member beside "$ref" is ignored
            }
        }
        if (const Json *dynamic = m_modern ? jsonMember(schema, "$dynamicRef") : nullptr) {
            if (!dynamic->is_string())
                fail(where, u"\"$dynamicRef\" must be a string"_s);
            const std::string &text = dynamic->get_ref<const std::string &>();
            const Location target = resolve(base, text, where);
            node.dynamicRef = nodeFor(*target.schema, target.base, where + u"/$dynamicRef"_s);
            node.inPlace.push_back(node.dynamicRef);
            const QString fragment
                = QUrl(QString::fromStdString(text)).fragment(QUrl::FullyDecoded);
            // Only a target that carries a "$dynamicAnchor" of the same name makes the reference
            // dynamic. Otherwise it acts like "$ref", and `dynamicName` stays empty.
            const Json *anchor = jsonMember(*target.schema, "$dynamicAnchor");
            if (!fragment.isEmpty() && anchor && anchor->is_string()
                && anchor->get_ref<const std::string &>() == fragment.toStdString()) {
                node.dynamicName = fragment.toStdString();
                // Tells compileRoot() to compile the schemas with this anchor in every indexed
                // resource, since any of them may turn out to be the outermost one.
                m_dynamicNames.insert(node.dynamicName);
            }
        }
        base = own;

        if (const Json *type = jsonMember(schema, "type")) {
            const auto add = [&](const Json &name) {
                const auto bit = name.is_string() ? typeBit(name.get<std::string>()) : std::nullopt;
                if (!bit)
                    fail(where, u"\"type\" names an unknown type: "_s + toJsonString(name));
                node.types |= *bit;
            };
            if (type->is_array()) {
                for (const Json &name : *type)
                    add(name);
            } else {
                add(*type);
            }
            // An empty list is refused: it would leave the mask at 0, which means no restriction
            // at all.
            if (node.types == 0)
                fail(where, u"\"type\" must name at least one type"_s);
        }
        if (const Json *values = jsonMember(schema, "enum")) {
            if (!values->is_array())
                fail(where, u"\"enum\" must be an array"_s);
            node.enumValues = values;
        }
        node.constValue = jsonMember(schema, "const");

        node.multipleOf = number(schema, "multipleOf", where);
        // Also keeps a zero divisor out of isMultipleOf().
        if (node.multipleOf && compareNumbers(*node.multipleOf, Json(0)) <= 0)
            fail(where, u"\"multipleOf\" must be greater than 0"_s);
        node.minimum = number(schema, "minimum", where);
        node.maximum = number(schema, "maximum", where);
        node.exclusiveMinimum = number(schema, "exclusiveMinimum", where);
        node.exclusiveMaximum = number(schema, "exclusiveMaximum", where);

        if (const Json *value = jsonMember(schema, "minLength"))
            node.minLength = count(*value, where, "minLength");
        if (const Json *value = jsonMember(schema, "maxLength"))
            node.maxLength = count(*value, where, "maxLength");
        if (const Json *value = jsonMember(schema, "pattern")) {
            if (!value->is_string())
                fail(where, u"\"pattern\" must be a string"_s);
            node.pattern = regex(value->get<std::string>(), where);
        }
        // A format that is not a string is ignored, and with format checks off the field stays
        // empty and the keyword has no effect.
        if (const Json *value = jsonMember(schema, "format");
            value && value->is_string() && m_assertFormats)
            node.format = value->get<std::string>();

        // 2020-12: "prefixItems" for the first items, "items" for the rest.
        if (const Json *prefix = m_modern ? jsonMember(schema, "prefixItems") : nullptr) {
            if (!prefix->is_array() || prefix->empty())
                fail(where, u"\"prefixItems\" must be a non-empty array"_s);
            node.itemsIsList = true;
            for (size_t i = 0; i < prefix->size(); ++i)
                node.itemList.push_back(sub((*prefix)[i], u"prefixItems/"_s + QString::number(i)));
        }
        // Three cases: an array is a list of schemas by position; a single schema after
        // "prefixItems" covers the items behind the list; a single schema alone covers them all.
        if (const Json *items = jsonMember(schema, "items")) {
            if (items->is_array() && !node.itemsIsList) {
                node.itemsIsList = true;
                for (size_t i = 0; i < items->size(); ++i)
                    node.itemList.push_back(sub((*items)[i], u"items/"_s + QString::number(i)));
            } else if (node.itemsIsList && !items->is_array()) {
                node.additionalItems = sub(*items, u"items"_s);
            } else if (!items->is_array()) {
                node.items = sub(*items, u"items"_s);
            }
        }
        // In 2020-12 "items" has taken over this part, so the keyword is read for draft-07 only.
        if (const Json *value = m_modern ? nullptr : jsonMember(schema, "additionalItems"))
            node.additionalItems = sub(*value, u"additionalItems"_s);
        if (const Json *value = jsonMember(schema, "contains"))
            node.contains = sub(*value, u"contains"_s);
        // Draft-07 does not know these keywords, so there they are ignored like other unknown
        // members.
        if (m_modern) {
            if (const Json *value = jsonMember(schema, "minContains"))
                node.minContains = count(*value, where, "minContains");
            if (const Json *value = jsonMember(schema, "maxContains"))
                node.maxContains = count(*value, where, "maxContains");
            if (const Json *value = jsonMember(schema, "unevaluatedItems"))
                node.unevaluatedItems = sub(*value, u"unevaluatedItems"_s);
            if (const Json *value = jsonMember(schema, "unevaluatedProperties"))
                node.unevaluatedProperties = sub(*value, u"unevaluatedProperties"_s);
            if (const Json *value = jsonMember(schema, "dependentRequired")) {
                if (!value->is_object())
                    fail(where, u"\"dependentRequired\" must be an object"_s);
                for (const auto &[name, names] : value->items()) {
                    std::vector<std::string> list;
                    if (!names.is_array())
                        fail(where, u"\"dependentRequired\" must list property names"_s);
                    for (const Json &other : names) {
                        if (!other.is_string())
                            fail(where, u"\"dependentRequired\" must list property names"_s);
                        list.push_back(other.get<std::string>());
                    }
                    node.dependentRequired.emplace_back(name, std::move(list));
                }
            }
            if (const Json *value = jsonMember(schema, "dependentSchemas")) {
                if (!value->is_object())
                    fail(where, u"\"dependentSchemas\" must be an object"_s);
                for (const auto &[name, child] : value->items()) {
                    const Node *schemaNode
                        = sub(child, u"dependentSchemas/"_s + QString::fromStdString(name));
                    node.dependentSchemas.emplace_back(name, schemaNode);
                    // Applied to the object itself and not to one of its members, hence a possible
                    // link of a cycle.
                    node.inPlace.push_back(schemaNode);
                }
            }
        }
        if (const Json *value = jsonMember(schema, "minItems"))
            node.minItems = count(*value, where, "minItems");
        if (const Json *value = jsonMember(schema, "maxItems"))
            node.maxItems = count(*value, where, "maxItems");
        // A value that is not a boolean reads as false instead of failing the schema.
        if (const Json *value = jsonMember(schema, "uniqueItems"))
            node.uniqueItems = value->is_boolean() && value->get<bool>();

        if (const Json *properties = jsonMember(schema, "properties")) {
            if (!properties->is_object())
                fail(where, u"\"properties\" must be an object"_s);
            for (const auto &[name, child] : properties->items())
                node.properties[name] = sub(child, u"properties/"_s + QString::fromStdString(name));
        }
        if (const Json *patterns = jsonMember(schema, "patternProperties")) {
            if (!patterns->is_object())
                fail(where, u"\"patternProperties\" must be an object"_s);
            // The member name is the expression here, so a bad name fails the schema just as a bad
            // "pattern" does.
            for (const auto &[name, child] : patterns->items())
                node.patternProperties.emplace_back(regex(name, where),
                    sub(child, u"patternProperties/"_s + QString::fromStdString(name)));
        }
        if (const Json *value = jsonMember(schema, "additionalProperties"))
            node.additionalProperties = sub(*value, u"additionalProperties"_s);
        if (const Json *value = jsonMember(schema, "propertyNames"))
            node.propertyNames = sub(*value, u"propertyNames"_s);
        if (const Json *required = jsonMember(schema, "required")) {
            if (!required->is_array())
                fail(where, u"\"required\" must be an array of strings"_s);
            for (const Json &name : *required) {
                if (!name.is_string())
                    fail(where, u"\"required\" must be an array of strings"_s);
                node.required.push_back(name.get<std::string>());
            }
        }
        if (const Json *value = jsonMember(schema, "minProperties"))
            node.minProperties = count(*value, where, "minProperties");
        if (const Json *value = jsonMember(schema, "maxProperties"))
            node.maxProperties = count(*value, where, "maxProperties");
        // Read in both dialects. An array lists names that must be present too, and anything else
        // is taken as a schema for the whole object; both go into the fields that the two newer
        // keywords use.
        if (const Json *dependencies = jsonMember(schema, "dependencies")) {
            if (!dependencies->is_object())
                fail(where, u"\"dependencies\" must be an object"_s);
            for (const auto &[name, dependency] : dependencies->items()) {
                if (dependency.is_array()) {
                    std::vector<std::string> names;
                    for (const Json &other : dependency) {
                        if (!other.is_string())
                            fail(where, u"a dependency must list property names"_s);
                        names.push_back(other.get<std::string>());
                    }
                    node.dependentRequired.emplace_back(name, std::move(names));
                } else {
                    const Node *child
                        = sub(dependency, u"dependencies/"_s + QString::fromStdString(name));
                    node.dependentSchemas.emplace_back(name, child);
                    node.inPlace.push_back(child);
                }
            }
        }

        // Pairs each keyword with the field it fills, so the three share one loop. The "not",
        // "if", "then" and "else" fields below are filled in the same manner.
        for (auto [keyword, list] : {std::pair {"allOf", &node.allOf},
                 std::pair {"anyOf", &node.anyOf}, std::pair {"oneOf", &node.oneOf}}) {
            if (const Json *value = jsonMember(schema, keyword)) {
                if (!value->is_array() || value->empty())
                    fail(where,
                        u"\""_s + QLatin1StringView(keyword) + u"\" must be a non-empty array"_s);
                for (size_t i = 0; i < value->size(); ++i) {
                    list->push_back(
                        sub((*value)[i], QLatin1StringView(keyword) + u'/' + QString::number(i)));
                    node.inPlace.push_back(list->back());
                }
            }
        }
        for (auto [keyword, slot] :
            {std::pair {"not", &node.notSchema}, std::pair {"if", &node.ifSchema},
                std::pair {"then", &node.thenSchema}, std::pair {"else", &node.elseSchema}}) {
            if (const Json *value = jsonMember(schema, keyword)) {
                *slot = sub(*value, QLatin1StringView(keyword));
                // "then" and "else" are linked even when there is no "if", although the evaluator
                // reads them only together with one.
                node.inPlace.push_back(*slot);
            }
        }
    }

    // A schema that comes back to itself without descending into the value would apply
    // itself to the same value for ever: refuse it here rather than overflow the stack later.
    void checkCycles() const
    {
        // Visiting means on the current path, Done means fully explored. Meeting a Visiting node
        // closes a cycle: if A has "anyOf" with B and B refers to A, the walk goes A, B and finds
        // A still open. Meeting a Done node is harmless, as when two branches share a definition.
        enum class Mark { Visiting, Done };
        std::unordered_map<const Node *, Mark> marks;
        for (const Node &start : m_target.nodes) {
            if (marks.contains(&start))
                continue;
            // Depth-first, with an explicit stack: cycles can be long.
            std::vector<std::pair<const Node *, size_t>> stack {{&start, 0}};
            marks[&start] = Mark::Visiting;
            while (!stack.empty()) {
                // These are references into the stack's top element, so they must not be used
                // after emplace_back() below, which may move it. `next` is advanced before that
                // for the same reason.
                auto &[node, next] = stack.back();
                if (next == node->inPlace.size()) {
                    marks[node] = Mark::Done;
                    stack.pop_back();
                    continue;
                }
                const Node *child = node->inPlace[next++];
                const auto mark = marks.find(child);
                if (mark == marks.end()) {
                    marks[child] = Mark::Visiting;
                    stack.emplace_back(child, 0);
                } else if (mark->second == Mark::Visiting) {
                    fail(child->location,
                        u"the schema applies itself to the same value again without end "
                        u"(a \"$ref\" cycle that never descends into the value)"_s);
                }
            }
        }
    }

    JsonSchemaValidator::Private &m_target;
    JsonSchemaValidator::DocumentFetcher m_fetcher;
    bool m_assertFormats = true;
    bool m_modern = true; // 2020-12 rather than draft-07
    // The outermost schema of each stored document.
    std::set<const Json *> m_documentRoots;
    std::map<std::string, int> m_resourceIds;
    // Per resource, the schemas its "$dynamicAnchor"s name; and the names "$dynamicRef"s seek.
    std::map<std::string, std::map<std::string, Location>> m_dynamicAnchorLocations;
    std::set<std::string> m_dynamicNames;
    // Found by URI without fragment; the anchors below have "#" and their name added to it.
    std::map<std::string, Location> m_resources;
    std::map<std::string, Location> m_anchors;
    // Keyed by address, which works because the stored documents do not move.
    std::unordered_map<const Json *, const Node *> m_compiled;
    std::map<std::string, std::shared_ptr<const EcmaRegex>> m_regexes;
    // A node waiting to be filled, with the base around its schema and the location for messages.
    struct Job {
        Node *node;
        const Json *schema;
        QUrl base;
        QString where;
    };
    std::deque<Job> m_queue;
};

// What the keywords applied at one place of the value have looked at, for "unevaluatedItems"
// and "unevaluatedProperties"; kept only below a schema that has one of them.
struct Seen {
    // Names and positions that a subschema was applied to. The two flags stand for the whole
    // object or array without listing it.
    std::unordered_set<std::string> properties;
    bool allProperties = false;
    size_t prefix = 0; // items before this one
    bool allItems = false;
    // Positions that matched "contains", which need not be next to each other and so do not fit
    // into `prefix`.
    std::unordered_set<size_t> items;

    // A union: something counts as looked at when either side looked at it. Prefixes both start at
    // item 0, so the longer one covers the shorter.
    void merge(const Seen &other)
    {
        properties.insert(other.properties.begin(), other.properties.end());
        allProperties = allProperties || other.allProperties;
        prefix = std::max(prefix, other.prefix);
        allItems = allItems || other.allItems;
        items.insert(other.items.begin(), other.items.end());
    }
};

// Applies compiled schemas to a value. With `problems` null it only answers yes or no and
// stops at the first failure; otherwise it collects every problem.
//
// Nesting costs stack, so the functions on the recursive path keep their frames small: every
// message is built in a helper of its own, out of line.
class Evaluator
{
public:
    // Keeps a reference to the compiled schema and its own depth and scope, so one object serves
    // one validation at a time.
    explicit Evaluator(const JsonSchemaValidator::Private &schema) : m_schema(schema) { }

    // Applies one node to one value. The recursive steps come back through here, which is what
    // makes the depth count and the resource scope reliable; both are restored before it returns.
    // `seen`, when given, receives what the node looked at in this very value.
    bool valid(const Node *node, const Json &value, const Path &path, QStringList *problems,
        Seen *seen = nullptr)
    {
        if (++m_depth > kMaxEvaluationDepth) {
            // Undone here as well, because the caller goes on with its other schemas after this
            // failure.
            --m_depth;
            reportTooDeep(path, problems);
            return false;
        }
        // The schema resources entered on the way here, outermost first ("$dynamicRef").
        const bool entered
            = node->resourceId >= 0 && (m_scope.empty() || m_scope.back() != node->resourceId);
        if (entered)
            m_scope.push_back(node->resourceId);
        // Only a node with an "unevaluated" keyword needs a record of its own; the others pass on
        // the one they were given, if any.
        const bool result = (node->unevaluatedItems || node->unevaluatedProperties)
            ? checkUnevaluated(*node, value, path, problems, seen)
            : check(*node, value, path, problems, seen);
        if (entered)
            m_scope.pop_back();
        --m_depth;
        return result;
    }

private:
    // The path is turned into text only when problems are collected.
    [[gnu::noinline]] static void report(
        QStringList *problems, const Path &path, const QString &text)
    {
        if (problems)
            *problems << path.text() + u": "_s + text;
    }

    [[gnu::noinline]] void reportTooDeep(const Path &path, QStringList *problems)
    {
        // One message is enough: a deep value could otherwise repeat it for each branch that
        // reaches the limit.
        if (problems && !m_tooDeepReported) {
            m_tooDeepReported = true;
            report(problems, path,
                u"the value is nested too deeply to be checked (more than "_s
                    + QString::number(kMaxEvaluationDepth) + u" levels)"_s);
        }
    }

    [[gnu::noinline]] static void reportKeyword(
        QStringList *problems, const Path &path, const char *text)
    {
        report(problems, path, QString::fromUtf8(text));
    }

    [[gnu::noinline]] static void reportName(
        QStringList *problems, const Path &path, const char *text, const std::string &name)
    {
        report(problems, path, QString::fromUtf8(text) + quoted(name));
    }

    // Runs the keywords of one node: references, then the value itself, then items or members,
    // then the combining keywords. When only an answer is wanted the first failure ends it; when
    // collecting, every group still runs. Hence the calls stand to the left of "&& ok", where they
    // are made even after an earlier failure.
    bool check(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        if (node.isBoolean) {
            if (!node.booleanValue)
                reportKeyword(problems, path, "no value is allowed here");
            return node.booleanValue;
        }
        bool ok = true;
        if (node.ref) {
            ok = valid(node.ref, value, path, problems, seen);
            // In draft-07 the result of the reference is the result of the node, and the remaining
            // keywords are not looked at.
            if (node.refExclusive || (!ok && !problems))
                return ok;
        }
        if (node.dynamicRef) {
            ok = valid(dynamicTarget(node), value, path, problems, seen) && ok;
            if (!ok && !problems)
                return false;
        }
        ok = checkValue(node, value, path, problems) && ok;
        if ((ok || problems) && value.is_array())
            ok = checkItems(node, value, path, problems, seen) && ok;
        if ((ok || problems) && value.is_object())
            ok = checkMembers(node, value, path, problems, seen) && ok;
        if (ok || problems)
            ok = checkApplicators(node, value, path, problems, seen) && ok;
        return ok;
    }

    // The outermost resource of the dynamic scope that has the anchor sought, else the target
    // the reference names by itself.
    [[gnu::noinline]] const Node *dynamicTarget(const Node &node) const
    {
        // Without a name the reference is not dynamic, and its own target applies.
        if (node.dynamicName.empty())
            return node.dynamicRef;
        // From the outside in, so an outer schema that extends an inner one gets its version used.
        // If a strict tree refers to a plain tree and both define the anchor "node", the plain
        // tree's "$dynamicRef" leads back to the strict one.
        for (const int resource : m_scope) {
            // The table ends at the last resource that has such an anchor; later numbers have
            // none.
            if (size_t(resource) >= m_schema.dynamicAnchors.size())
                continue;
            const auto &anchors = m_schema.dynamicAnchors[size_t(resource)];
            if (const auto it = anchors.find(node.dynamicName); it != anchors.end())
                return it->second;
        }
        return node.dynamicRef;
    }

    // A schema with "unevaluatedItems" or "unevaluatedProperties": its other keywords first,
    // noting what they looked at; then the rest of the items or members.
    [[gnu::noinline]] bool checkUnevaluated(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        // A fresh record: what a surrounding schema has looked at must not excuse a member here.
        // With "properties" for "a" inside "allOf", "unevaluatedProperties": false and the value
        // {"a": 1, "b": 2}, "a" is noted and skipped, and "b" is reported.
        Seen local;
        bool ok = check(node, value, path, problems, &local);
        if (!ok && !problems)
            return false;
        if (node.unevaluatedItems && value.is_array()) {
            for (size_t i = 0; i < value.size(); ++i) {
                if (local.allItems || i < local.prefix || local.items.contains(i))
                    continue;
                const Path itemPath {&path, nullptr, i};
                if (!valid(node.unevaluatedItems, value[i], itemPath, problems)) {
                    ok = false;
                    if (!problems)
                        return false;
                }
            }
            // Every item has now been covered, so a surrounding "unevaluatedItems" has nothing
            // left to do.
            local.allItems = true;
        }
        if (node.unevaluatedProperties && value.is_object()) {
            for (const auto &[name, member] : value.items()) {
                if (local.allProperties || local.properties.contains(name))
                    continue;
                const std::string &key = name;
                const Path memberPath {&path, &key, 0};
                if (!valid(node.unevaluatedProperties, member, memberPath, problems)) {
                    ok = false;
                    if (!problems)
                        return false;
                }
            }
            local.allProperties = true;
        }
        // A schema that failed contributes nothing to the surrounding record.
        if (ok && seen)
            seen->merge(local);
        return ok;
    }

    // Everything that needs no subschema: type, enum, const, numbers, strings, sizes.
    [[gnu::noinline]] static bool checkValue(
        const Node &node, const Json &value, const Path &path, QStringList *problems)
    {
        bool ok = true;
        // Notes a failure and says whether to go on. Hence the pattern "is wrong && !problem(...)"
        // with a return: it leaves at once when only an answer is wanted, and falls through to the
        // next check when collecting.
        const auto problem = [&](const QString &text) {
            ok = false;
            report(problems, path, text);
            return problems != nullptr; // keep going only when collecting
        };
        if (node.types && !hasType(node.types, value)
            && !problem(
                u"has the wrong type ("_s + QString::fromLatin1(value.type_name()) + u")"_s))
            return false;
        if (node.enumValues) {
            bool found = false;
            for (const Json &candidate : *node.enumValues)
                found = found || jsonEqual(candidate, value);
            if (!found && !problem(u"is not one of the allowed values"_s))
                return false;
        }
        if (node.constValue && !jsonEqual(*node.constValue, value)
            && !problem(u"is not the required value "_s + toJsonString(*node.constValue)))
            return false;

        // Keywords for one type say nothing about others: "minimum" lets a string pass, unless
        // "type" forbids it.
        if (value.is_number()) {
            if (node.multipleOf && !isMultipleOf(value, *node.multipleOf)
                && !problem(u"is not a multiple of "_s + toJsonString(*node.multipleOf)))
                return false;
            if (node.minimum && compareNumbers(value, *node.minimum) < 0
                && !problem(u"is less than "_s + toJsonString(*node.minimum)))
                return false;
            if (node.maximum && compareNumbers(value, *node.maximum) > 0
                && !problem(u"is greater than "_s + toJsonString(*node.maximum)))
                return false;
            if (node.exclusiveMinimum && compareNumbers(value, *node.exclusiveMinimum) <= 0
                && !problem(u"is not greater than "_s + toJsonString(*node.exclusiveMinimum)))
                return false;
            if (node.exclusiveMaximum && compareNumbers(value, *node.exclusiveMaximum) >= 0
                && !problem(u"is not less than "_s + toJsonString(*node.exclusiveMaximum)))
                return false;
        }
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            // Counting walks through the whole string, so it is done only when a limit asks for
            // it.
            if (node.minLength || node.maxLength) {
                const std::uint64_t length = codePoints(text);
                if (node.minLength && length < *node.minLength
                    && !problem(u"is shorter than "_s + QString::number(*node.minLength)
                        + u" characters"_s))
                    return false;
                if (node.maxLength && length > *node.maxLength
                    && !problem(
                        u"is longer than "_s + QString::number(*node.maxLength) + u" characters"_s))
                    return false;
            }
            if (node.pattern) {
                const auto match = node.pattern->search(text);
                if (match == EcmaRegex::Match::No
                    && !problem(u"does not match the pattern "_s + quoted(node.pattern->pattern())))
                    return false;
                // Giving up counts as a failure with its own message, so a value is not accepted
                // when its pattern was never decided.
                if (match == EcmaRegex::Match::LimitExceeded
                    && !problem(u"could not be checked against the pattern "_s
                        + quoted(node.pattern->pattern()) + u" within the matching limits"_s))
                    return false;
            }
            if (!node.format.empty() && !StringFormats::check(node.format, text)
                && !problem(u"is not a valid "_s + QString::fromStdString(node.format)))
                return false;
        }
        if (value.is_array()) {
            const size_t size = value.size();
            if (node.minItems && size < *node.minItems
                && !problem(u"has fewer than "_s + QString::number(*node.minItems) + u" items"_s))
                return false;
            if (node.maxItems && size > *node.maxItems
                && !problem(u"has more than "_s + QString::number(*node.maxItems) + u" items"_s))
                return false;
            if (node.uniqueItems) {
                // Compares every pair, because equality by value (1 and 1.0) rules out a plain
                // lookup by text. The cost grows with the square of the item count.
                for (size_t i = 0; i < size; ++i) {
                    for (size_t j = i + 1; j < size; ++j) {
                        if (jsonEqual(value[i], value[j])) {
                            if (!problem(u"has equal items at "_s + QString::number(i) + u" and "_s
                                    + QString::number(j)))
                                return false;
                            // Ends both loops: the first equal pair is enough for a report.
                            i = j = size;
                        }
                    }
                }
            }
        }
        if (value.is_object()) {
            const size_t size = value.size();
            if (node.minProperties && size < *node.minProperties
                && !problem(
                    u"has fewer than "_s + QString::number(*node.minProperties) + u" properties"_s))
                return false;
            if (node.maxProperties && size > *node.maxProperties
                && !problem(
                    u"has more than "_s + QString::number(*node.maxProperties) + u" properties"_s))
                return false;
            for (const std::string &name : node.required) {
                if (!value.contains(name)
                    && !problem(u"is missing the required property "_s + quoted(name)))
                    return false;
            }
            // The listed names are needed only when the first one is present.
            for (const auto &[name, names] : node.dependentRequired) {
                if (!value.contains(name))
                    continue;
                for (const std::string &other : names) {
                    if (!value.contains(other)
                        && !problem(u"has "_s + quoted(name) + u" but not "_s + quoted(other)))
                        return false;
                }
            }
        }
        return ok;
    }

    bool checkItems(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        bool ok = true;
        const size_t size = value.size();
        if (seen) {
            // With a list of 3 schemas and 2 items only 2 are noted, with 5 items 3 are.
            if (node.itemsIsList)
                seen->prefix = std::max(seen->prefix, std::min(size, node.itemList.size()));
            // A schema for the remaining items covers the array completely, even when the list is
            // longer than the array.
            if (node.itemsIsList ? node.additionalItems != nullptr : node.items != nullptr)
                seen->allItems = true;
        }
        for (size_t i = 0; i < size; ++i) {
            const Node *schema = node.itemsIsList
                ? (i < node.itemList.size() ? node.itemList[i] : node.additionalItems)
                : node.items;
            // Items behind the list without a schema of their own are free, and stay open for
            // "unevaluatedItems".
            if (!schema)
                continue;
            const Path itemPath {&path, nullptr, i};
            if (!valid(schema, value[i], itemPath, problems)) {
                ok = false;
                if (!problems)
                    return false;
            }
        }
        if (node.contains)
            ok = checkContains(node, value, path, problems, seen) && ok;
        return ok;
    }

    [[gnu::noinline]] bool checkContains(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        // "contains" alone asks for one match. "minContains": 0 makes the lower limit hold even
        // for an empty array, leaving "maxContains" as the only way to fail.
        const std::uint64_t least = node.minContains.value_or(1);
        // Every item is tried when the count matters or the matches are noted.
        const bool countAll = seen || node.maxContains || least > 1;
        std::uint64_t matches = 0;
        for (size_t i = 0; i < value.size() && (countAll || matches == 0); ++i) {
            const Path itemPath {&path, nullptr, i};
            // Tried without collecting: an item that does not match is no problem by itself, only
            // a wrong number of matches is.
            if (valid(node.contains, value[i], itemPath, nullptr)) {
                ++matches;
                if (seen)
                    seen->items.insert(i);
            }
        }
        if (matches < least) {
            if (least == 1)
                reportKeyword(problems, path, "has no item that matches \"contains\"");
            else
                report(problems, path,
                    u"has fewer than "_s + QString::number(least)
                        + u" items that match \"contains\""_s);
            return false;
        }
        if (node.maxContains && matches > *node.maxContains) {
            report(problems, path,
                u"has more than "_s + QString::number(*node.maxContains)
                    + u" items that match \"contains\""_s);
            return false;
        }
        return true;
    }

    bool checkMembers(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        bool ok = true;
        // These apply to the whole object, so they share its path and its record.
        for (const auto &[name, schema] : node.dependentSchemas) {
            if (value.contains(name) && !valid(schema, value, path, problems, seen)) {
                ok = false;
                if (!problems)
                    return false;
            }
        }
        for (const auto &[name, member] : value.items()) {
            const std::string &key = name;
            const Path memberPath {&path, &key, 0};
            bool matched = false;
            // "properties" and "patternProperties" both apply when both match, and each matching
            // pattern does. "additionalProperties" takes a member only when none of them did.
            if (const auto it = node.properties.find(key); it != node.properties.end()) {
                matched = true;
                ok = valid(it->second, member, memberPath, problems) && ok;
            }
            for (const auto &[regex, schema] : node.patternProperties) {
                const auto match = regex->search(key);
                if (match == EcmaRegex::Match::LimitExceeded) {
                    reportName(problems, path,
                        "has a property name that could not be checked within the matching limits: ",
                        key);
                    // The member is not marked as matched, since it is unknown whether this
                    // pattern applies to it.
                    ok = false;
                } else if (match == EcmaRegex::Match::Yes) {
                    matched = true;
                    ok = valid(schema, member, memberPath, problems) && ok;
                }
            }
            if (!matched && node.additionalProperties) {
                matched = true;
                ok = valid(node.additionalProperties, member, memberPath, problems) && ok;
            }
            // A member counts as looked at once a schema was applied to it. The schemas of members
            // are called without a record, because what they look at lies inside another value.
            if (matched && seen)
                seen->properties.insert(key);
            if (node.propertyNames && !validName(node.propertyNames, key, memberPath)) {
                reportName(problems, path, "has a property name that is not allowed: ", key);
                ok = false;
            }
            if (!ok && !problems)
                return false;
        }
        return ok;
    }

    [[gnu::noinline]] bool validName(const Node *schema, const std::string &name, const Path &path)
    {
        // The name is wrapped as a JSON string so that an ordinary schema can judge it. Its
        // problems are not collected; the caller reports the name as a whole.
        const Json key(name);
        return valid(schema, key, path, nullptr);
    }

    // A subschema whose failure does not fail this one: what it looked at counts only when it
    // passes.
    [[gnu::noinline]] bool validNoting(
        const Node *schema, const Json &value, const Path &path, Seen *seen)
    {
        if (!seen)
            return valid(schema, value, path, nullptr);
        // Kept apart from `seen` until the result is known, since notes cannot be taken back once
        // merged.
        Seen branch;
        const bool passed = valid(schema, value, path, nullptr, &branch);
        if (passed)
            seen->merge(branch);
        return passed;
    }

    bool checkApplicators(
        const Node &node, const Json &value, const Path &path, QStringList *problems, Seen *seen)
    {
        bool ok = true;
        // Every schema must pass, so their problems are real problems of this value and are
        // collected directly, unlike those of the branches below.
        for (const Node *schema : node.allOf) {
            if (!valid(schema, value, path, problems, seen)) {
                ok = false;
                if (!problems)
                    return false;
            }
        }
        // Failures inside the branches are not reported, only that none passed. Without a record
        // the remaining branches are skipped after the first match.
        if (!node.anyOf.empty()) {
            bool any = false;
            // Noting what each branch looked at needs every branch tried.
            for (const Node *schema : node.anyOf)
                any = (seen || !any) ? validNoting(schema, value, path, seen) || any : any;
            if (!any) {
                reportKeyword(problems, path, "matches none of the schemas of \"anyOf\"");
                ok = false;
            }
        }
        if ((ok || problems) && !node.oneOf.empty()) {
            int matches = 0;
            // Shared by all the branches. Only passing ones add to it, so with exactly one match
            // it holds the notes of that one; otherwise it is dropped.
            Seen branch;
            for (const Node *schema : node.oneOf)
                matches += validNoting(schema, value, path, seen ? &branch : nullptr);
            if (matches == 1 && seen)
                seen->merge(branch);
            if (matches != 1) {
                reportKeyword(problems, path,
                    matches == 0 ? "matches none of the schemas of \"oneOf\""
                                 : "matches more than one of the schemas of \"oneOf\"");
                ok = false;
            }
        }
        // No record is passed on: "not" succeeds only when its schema fails, and a failed schema
        // has looked at nothing that counts.
        if ((ok || problems) && node.notSchema && valid(node.notSchema, value, path, nullptr)) {
            reportKeyword(problems, path, "matches the schema of \"not\"");
            ok = false;
        }
        // The condition itself cannot fail the value; it picks the branch, and what it looked at
        // counts when it passes. A missing "then" or "else" leaves the value accepted here.
        if ((ok || problems) && node.ifSchema) {
            const Node *branch
                = validNoting(node.ifSchema, value, path, seen) ? node.thenSchema : node.elseSchema;
            if (branch && !valid(branch, value, path, problems, seen))
                ok = false;
        }
        return ok;
    }

    const JsonSchemaValidator::Private &m_schema;
    // Resource numbers from the outermost to the current one; valid() adds and removes them in
    // pairs.
    std::vector<int> m_scope;
    int m_depth = 0;
    bool m_tooDeepReported = false;
};

} // namespace

JsonSchemaValidator::JsonSchemaValidator() : d(std::make_unique<Private>())
{ }
JsonSchemaValidator::~JsonSchemaValidator() = default;

// A shorthand for callers that only have a fetcher; the other options keep their defaults.
Result<std::shared_ptr<JsonSchemaValidator>> JsonSchemaValidator::compile(
    const Json &schema, DocumentFetcher fetcher)
{
    Options options;
    options.fetcher = std::move(fetcher);
    return compile(schema, std::move(options));
}

Result<std::shared_ptr<JsonSchemaValidator>> JsonSchemaValidator::compile(
    const Json &schema, Options options)
{
    std::shared_ptr<JsonSchemaValidator> validator(new JsonSchemaValidator());
    // The compiler is needed only inside this block: what it built lives in the validator's
    // Private. On an error the half-built validator is dropped with its documents and nodes.
    try {
        Compiler compiler(*validator->d, std::move(options));
        validator->d->root = compiler.compileRoot(schema);
    } catch (const CompileError &error) {
        return unexpected(Error(error.message));
    }
    return validator;
}

// An empty list means that the value is valid; a value that does not fit is a normal result and
// not an Error. Depth and scope live in a new Evaluator per call, so nothing carries over from one
// validation to the next.
Result<QStringList> JsonSchemaValidator::validate(const Json &instance) const
{
    QStringList problems;
    Evaluator evaluator(*d);
    const Path root;
    // Guards against a failure that left no message, which would otherwise look like a valid
    // value.
    if (!evaluator.valid(d->root, instance, root, &problems) && problems.isEmpty())
        problems << u"/: does not match the schema"_s;
    return problems;
}

// Gives other code the same check that the "format" keyword uses, without a schema.
bool checkStringFormat(const std::string &format, const std::string &value)
{
    return StringFormats::check(format, value);
}

} // namespace Ostrakon::Core
