// Parsing speed of the program's JSON type beside nlohmann's unordered json (std::map) and
// its plain ordered_json, on the shapes that hurt an ordered type: one object with very many
// keys, and a large array of small objects. Prints the best of several runs.

#include "core/json.h"
#include "core/jsonparser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using Ostrakon::Core::Json;
using Ostrakon::Core::JsonParser;

namespace {

double bestMs(int runs, const std::function<size_t()> &parse)
{
    double best = 1e300;
    // Adds up the parsed sizes and is tested after the loop, so the compiler cannot drop parsing
    // whose result is otherwise unused.
    size_t sink = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        sink += parse();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (sink == 42)
        std::puts("");
    return best;
}

// Needs at least one key, since the last key writes the closing brace: 2 keys give
// {"property_0":0,"property_1":1}.
std::string objectWithKeys(int keys)
{
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        text += "\"property_" + std::to_string(i) + "\":" + std::to_string(i);
        text += i + 1 < keys ? "," : "}";
    }
    return text;
}

std::string arrayOfSmallObjects(size_t bytes)
{
    std::string text = "[";
    // The length is checked before each element, so the text passes the requested size by at most
    // one element, its comma and the bracket.
    for (int i = 0; text.size() < bytes; ++i) {
        if (i)
            text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"item )" + std::to_string(i)
            + R"(","tags":["a","b"],"value":1.5,"enabled":true})";
    }
    text += ']';
    return text;
}

void compare(const char *name, const std::string &text, bool withOrderedJson)
{
    // Each lambda destroys its parsed value before it returns, so freeing the tree is part of the
    // measured time.
    const double ours = bestMs(5, [&] { return Json::parse(text).size(); });
    const double parser = bestMs(5, [&] { return JsonParser::parse(text)->size(); });
    const double unordered = bestMs(5, [&] { return nlohmann::json::parse(text).size(); });
    // A ratio under 1 means Json was faster; 30 ms against 20 ms gives 1.50 and counts as within
    // 2x.
    std::printf("%-34s %8.1f MB  Json %9.1f ms   nlohmann::json %9.1f ms   ratio %.2f  %s\n", name,
        double(text.size()) / 1e6, ours, unordered, ours / unordered,
        ours <= 2 * unordered ? "(within 2x)" : "(MORE THAN 2x)");
    std::printf(
        "%-34s %8s     JsonParser (the program's reader) %9.1f ms, ratio to nlohmann::json %.2f\n",
        "", "", parser, parser / unordered);
    // ordered_json scans the keys it already holds on each insertion, so an object of many keys
    // takes quadratic time. It gets a single run, and only where the caller asks for it.
    if (withOrderedJson) {
        const double ordered
            = bestMs(1, [&] { return nlohmann::ordered_json::parse(text).size(); });
        std::printf("%-34s %8s     nlohmann::ordered_json %9.1f ms (%.0fx Json)\n", "", "", ordered,
            ordered / ours);
    }
}

} // namespace

int main()
{
    compare("object of 100,000 keys", objectWithKeys(100000), true);
    compare("20 MB array of small objects", arrayOfSmallObjects(20'000'000), false);
    return 0;
}
