#include "jsonschemavalidator.h"

#include "core/mcp/stringformats.h"

#include <nlohmann/json.hpp>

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

using namespace Qt::StringLiterals;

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

thread_local JsonSchemaValidator::DocumentFetcher *currentFetcher = nullptr;
std::map<const nlohmann::json *, std::unique_ptr<nlohmann::json>> *fetchedDocuments = nullptr;

const nlohmann::json *fetchDocument(const std::string &uri)
{
    if (!currentFetcher || !*currentFetcher)
        return nullptr;
    std::optional<Json> document = (*currentFetcher)(uri);
    if (!document)
        return nullptr;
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
    validator->d->document = toPlain(schema);
    std::map<const nlohmann::json *, std::unique_ptr<nlohmann::json>> documents;
    currentFetcher = &fetcher;
    fetchedDocuments = &documents;
    try {
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adapter(validator->d->document);
        parser.populateSchema(adapter, validator->d->schema, fetchDocument, freeDocument);
    } catch (const std::exception &error) {
        currentFetcher = nullptr;
        fetchedDocuments = nullptr;
        return unexpected(Error(QString::fromUtf8(error.what())));
    }
    currentFetcher = nullptr;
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
