#include "jsonschemavalidator.h"

#include "core/jsonparser.h"
#include "core/mcp/stringformats.h"

using namespace Qt::StringLiterals;

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

// Report problems as exceptions instead of printing and aborting.
#define VALIJSON_USE_EXCEPTIONS 1

#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validation_visitor.hpp>

namespace valijson {

// Checks every format this program knows, not only the date and time ones the library has.
template<>
bool ValidationVisitor<adapters::NlohmannJsonAdapter>::visit(const constraints::FormatConstraint &constraint)
{
    if (!m_target.maybeString())
        return true;
    const std::string value = m_target.asString();
    if (Ostrakon::Core::checkStringFormat(constraint.getFormat(), value))
        return true;
    if (m_results)
        m_results->pushError(m_context, "String is not a valid " + constraint.getFormat());
    return false;
}

} // namespace valijson

#include <valijson/validator.hpp>

namespace Ostrakon::Core {

namespace {

nlohmann::json toPlain(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto &[key, member] : value.items())
            out[key] = toPlain(member);
        return out;
    }
    case Json::value_t::array: {
        nlohmann::json out = nlohmann::json::array();
        for (const Json &item : value)
            out.push_back(toPlain(item));
        return out;
    }
    case Json::value_t::string:
        return value.get_ref<const std::string &>();
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>();
    case Json::value_t::number_float:
        return value.get<double>();
    default:
        return nullptr;
    }
}

QString pathText(const std::vector<std::string> &context)
{
    // The library's context is "<root>", "[property]", "[0]" …
    QString path;
    for (const std::string &part : context) {
        if (part == "<root>")
            continue;
        QString piece = QString::fromStdString(part);
        if (piece.startsWith(u'[') && piece.endsWith(u']'))
            piece = piece.mid(1, piece.size() - 2);
        if (piece.startsWith(u'"') && piece.endsWith(u'"'))
            piece = piece.mid(1, piece.size() - 2);
        path += u'/' + piece;
    }
    return path.isEmpty() ? u"/"_s : path;
}

// The library resolves "$ref" against the root document only, ignoring base URIs that a
// nested "$id" sets. Before compiling, every reference is therefore made absolute against its
// own base, and every subschema with an "$id" is kept so that a reference to it can be served
// from the document itself instead of being fetched.
class RefResolver
{
public:
    std::map<std::string, Json> embedded; // absolute URI without fragment -> subschema

    void process(Json &schema, const QUrl &documentBase)
    {
        m_root = documentBase.adjusted(QUrl::RemoveFragment);
        walkSchema(schema, m_root);
    }

private:
    QUrl m_root;

    static std::string text(const QUrl &url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

    void walkSchema(Json &schema, QUrl base)
    {
        if (!schema.is_object())
            return;
        if (const auto ref = schema.find("$ref"); ref != schema.end() && ref->is_string()) {
            const QString target = QString::fromStdString(ref->get<std::string>());
            if (base.isEmpty() || !base.isValid())
                return;
            const QUrl resolved = base.resolved(QUrl(target));
            if (resolved.adjusted(QUrl::RemoveFragment) == m_root)
                *ref = "#" + resolved.fragment(QUrl::FullyEncoded).toStdString();
            else
                *ref = text(resolved);
            return; // siblings of "$ref" are ignored
        }
        if (const auto id = schema.find("$id"); id != schema.end() && id->is_string()) {
            const QUrl resolved = base.isEmpty() ? QUrl(QString::fromStdString(id->get<std::string>()))
                                                 : base.resolved(QUrl(QString::fromStdString(id->get<std::string>())));
            if (resolved.isValid() && !resolved.isRelative())
                base = resolved.adjusted(QUrl::RemoveFragment);
        }
        for (const char *keyword : {"additionalItems", "additionalProperties", "contains", "propertyNames",
                                    "if", "then", "else", "not", "items"}) {
            if (const auto it = schema.find(keyword); it != schema.end()) {
                if (it->is_array()) {
                    for (Json &item : *it)
                        walkSchema(item, base);
                } else {
                    walkSchema(*it, base);
                }
            }
        }
        for (const char *keyword : {"allOf", "anyOf", "oneOf"}) {
            if (const auto it = schema.find(keyword); it != schema.end() && it->is_array()) {
                for (Json &item : *it)
                    walkSchema(item, base);
            }
        }
        for (const char *keyword : {"properties", "patternProperties", "definitions", "dependencies"}) {
            if (const auto it = schema.find(keyword); it != schema.end() && it->is_object()) {
                for (auto &[name, member] : it->items())
                    walkSchema(member, base);
            }
        }
        if (const auto id = schema.find("$id"); id != schema.end() && id->is_string() && base.isValid()
            && !base.isEmpty() && base != m_root) {
            embedded[text(base)] = schema;
        }
    }
};

thread_local JsonSchemaValidator::DocumentFetcher *currentFetcher = nullptr;
thread_local RefResolver *currentResolver = nullptr;
std::map<const nlohmann::json *, std::unique_ptr<nlohmann::json>> *fetchedDocuments = nullptr;

// The draft-07 meta-schema ships with the program, so a schema that refers to it compiles
// without the network.
std::optional<Json> builtInDocument(const std::string &uri)
{
    if (uri != "http://json-schema.org/draft-07/schema" && uri != "https://json-schema.org/draft-07/schema")
        return std::nullopt;
    QFile file(u":/ostrakon/core/draft-07-schema.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    auto document = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
    return document ? std::optional<Json>(std::move(*document)) : std::nullopt;
}

const nlohmann::json *fetchDocument(const std::string &uri)
{
    std::optional<Json> document;
    if (currentResolver) {
        if (auto it = currentResolver->embedded.find(uri); it != currentResolver->embedded.end())
            document = it->second;
    }
    if (!document)
        document = builtInDocument(uri);
    if (!document && currentFetcher && *currentFetcher)
        document = (*currentFetcher)(uri);
    if (!document)
        return nullptr;
    if (currentResolver && !currentResolver->embedded.contains(uri)) {
        RefResolver remote;
        remote.process(*document, QUrl(QString::fromStdString(uri)));
        for (auto &[id, subschema] : remote.embedded)
            currentResolver->embedded.emplace(id, std::move(subschema));
    }
    auto plain = std::make_unique<nlohmann::json>(toPlain(*document));
    const nlohmann::json *raw = plain.get();
    (*fetchedDocuments)[raw] = std::move(plain);
    return raw;
}

void freeDocument(const nlohmann::json *document)
{
    if (fetchedDocuments)
        fetchedDocuments->erase(document);
}

} // namespace

struct JsonSchemaValidator::Private {
    nlohmann::json document; // the adapter refers to it, so it lives as long as the schema
    valijson::Schema schema;
};

JsonSchemaValidator::JsonSchemaValidator() : d(std::make_unique<Private>()) {}
JsonSchemaValidator::~JsonSchemaValidator() = default;

Result<std::shared_ptr<JsonSchemaValidator>> JsonSchemaValidator::compile(const Json &schema,
                                                                          DocumentFetcher fetcher)
{
    std::shared_ptr<JsonSchemaValidator> validator(new JsonSchemaValidator());
    Json resolved = schema;
    RefResolver resolver;
    QUrl base;
    if (const auto id = schema.find("$id"); id != schema.end() && id->is_string())
        base = QUrl(QString::fromStdString(id->get<std::string>()));
    resolver.process(resolved, base);
    validator->d->document = toPlain(resolved);
    std::map<const nlohmann::json *, std::unique_ptr<nlohmann::json>> documents;
    currentFetcher = &fetcher;
    currentResolver = &resolver;
    fetchedDocuments = &documents;
    try {
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adapter(validator->d->document);
        parser.populateSchema(adapter, validator->d->schema, fetchDocument, freeDocument);
    } catch (const std::exception &error) {
        currentFetcher = nullptr;
        currentResolver = nullptr;
        fetchedDocuments = nullptr;
        return unexpected(Error(QString::fromUtf8(error.what())));
    }
    currentFetcher = nullptr;
    currentResolver = nullptr;
    fetchedDocuments = nullptr;
    return validator;
}

Result<QStringList> JsonSchemaValidator::validate(const Json &instance) const
{
    try {
        const nlohmann::json plain = toPlain(instance);
        valijson::adapters::NlohmannJsonAdapter target(plain);
        valijson::Validator validator(valijson::Validator::kStrongTypes);
        valijson::ValidationResults results;
        QStringList problems;
        if (!validator.validate(d->schema, target, &results)) {
            valijson::ValidationResults::Error error;
            while (results.popError(error))
                problems << pathText(error.context) + u": "_s + QString::fromStdString(error.description);
            if (problems.isEmpty())
                problems << u"/: does not match the schema"_s;
        }
        return problems;
    } catch (const std::exception &error) {
        return unexpected(Error(QString::fromUtf8(error.what())));
    }
}

bool checkStringFormat(const std::string &format, const std::string &value)
{
    return StringFormats::check(format, value);
}

} // namespace Ostrakon::Core
