/*
 * Checks how a JSON product catalogue becomes Product values and how ApiClient fetches it. Most
 * tests run a body through the local decode helper, then compare the result against tables of
 * cases, often by ids alone. The tables show that decoding is lenient. Malformed parts give fewer
 * products, not an error. Only an object counts as latest. Sizes are converted and clamped to the
 * signed 64-bit range. The ApiClient tests run against a StandInServer and check both the request
 * sent and the reply returned.
 */
#include <gtest/gtest.h>

#include "server/ApiClient.h"
#include "server/Json.h"
#include "server/Product.h"
#include "support/StandInServer.h"

#include <limits>

using namespace center;
using namespace center::testing;

namespace
{
// Expected sizes for values past either end of the signed 64-bit range.
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

// Parses first, as a reply's text is, so a body that is not JSON gives no products.
std::vector<Product> decode (const juce::String& body)
{
    return decodeProducts (parseJson (body));
}

// Keeps the decoded order, so each case checks both which products survive and in what order.
std::vector<std::string> idsOf (const std::vector<Product>& products)
{
    std::vector<std::string> ids;

    for (const auto& p : products)
        ids.push_back (p.id.toStdString());

    return ids;
}
} // namespace

// The decoder's results for missing members match these defaults; an empty latest object gives
// exactly such a Release.
TEST (Product, DefaultsAreEmpty)
{
    const Product product;
    EXPECT_TRUE (product.id.isEmpty() && product.name.isEmpty() && product.description.isEmpty());
    EXPECT_FALSE (product.latest.has_value());

    const Release release;
    EXPECT_TRUE (release.version.isEmpty() && release.notes.isEmpty() && release.sha256.isEmpty());
    EXPECT_EQ (release.size, 0);
}

TEST (DecodeProducts, AWholeCatalogue)
{
    // Unknown members inside a product, a release or beside the array are ignored; the second
    // product's missing description and latest stay empty and absent.
    const auto products = decode (R"({"products":[
        {"id":"synth","name":"Synth","description":"Ein Synthesizer","extra":1,
         "latest":{"version":"1.2.0","notes":"Neu: Filter","sha256":"ab12","size":123456,"other":"x"}},
        {"id":"fx","name":"FX"}
    ],"more":true})");

    ASSERT_EQ (products.size(), 2u);

    EXPECT_EQ (products[0].id, "synth");
    EXPECT_EQ (products[0].name, "Synth");
    EXPECT_EQ (products[0].description, "Ein Synthesizer");
    ASSERT_TRUE (products[0].latest.has_value());
    EXPECT_EQ (products[0].latest->version, "1.2.0");
    EXPECT_EQ (products[0].latest->notes, "Neu: Filter");
    EXPECT_EQ (products[0].latest->sha256, "ab12");
    EXPECT_EQ (products[0].latest->size, 123456);

    EXPECT_EQ (products[1].id, "fx");
    EXPECT_EQ (products[1].description, "");
    EXPECT_FALSE (products[1].latest.has_value());
}

TEST (DecodeProducts, MalformedCataloguesGiveFewerProducts)
{
    struct Case
    {
        const char* body;
        std::vector<std::string> ids;
    };

    // Only a products array inside an object yields anything. Elements that are not objects are
    // skipped, as are ids that are missing, null or empty, while a whitespace id is kept. Names
    // are case-sensitive, duplicates stay in order, and non-string ids become text, so 42 gives
    // "42" and true gives "1".
    const Case cases[] = {
        { "", {} },
        { "not json", {} },
        { R"([{"id":"a"}])", {} },
        { R"({})", {} },
        { R"({"products":null})", {} },
        { R"({"products":{"id":"a"}})", {} },
        { R"({"products":"a"})", {} },
        { R"({"products":42})", {} },
        { R"({"Products":[{"id":"a"}]})", {} },
        { R"({"products":[]})", {} },
        { R"({"products":["a",{"id":"b"},7,null,[{"id":"x"}],{"id":"c"}]})", { "b", "c" } },
        { R"({"products":[{"name":"no id"},{"id":null},{"id":""},{"id":" "},{"ID":"upper"}]})", { " " } },
        { R"({"products":[{"id":"same","name":"1"},{"id":"same","name":"2"}]})", { "same", "same" } },
        { R"({"products":[{"id":42},{"id":1.5},{"id":true}]})", { "42", "1.5", "1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        EXPECT_EQ (idsOf (decode (c.body)), c.ids);
    }

    // The names show that each duplicate keeps its own fields.
    const auto duplicates = decode (R"({"products":[{"id":"same","name":"1"},{"id":"same","name":"2"}]})");
    EXPECT_EQ (duplicates[0].name, "1");
    EXPECT_EQ (duplicates[1].name, "2");
}

TEST (DecodeProducts, OnlyAnObjectCountsAsLatest)
{
    struct Case
    {
        const char* latest;
        bool present;
    };

    // nullptr leaves latest out entirely; other entries are spliced in as raw JSON.
    const Case cases[] = {
        { nullptr, false },
        { "null", false },
        { "\"1.0\"", false },
        { "[]", false },
        { "[{\"version\":\"1\"}]", false },
        { "1", false },
        { "{}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest == nullptr ? "missing" : c.latest);

        const auto body = c.latest == nullptr ? juce::String (R"({"products":[{"id":"a"}]})")
                                              : R"({"products":[{"id":"a","latest":)" + juce::String (c.latest) + "}]}";
        const auto products = decode (body);

        ASSERT_EQ (products.size(), 1u);
        ASSERT_EQ (products[0].latest.has_value(), c.present);

        if (c.present)
        {
            EXPECT_EQ (products[0].latest->version, "");
            EXPECT_EQ (products[0].latest->notes, "");
            EXPECT_EQ (products[0].latest->sha256, "");
            EXPECT_EQ (products[0].latest->size, 0);
        }
    }

    // Member names are case-sensitive here too.
    EXPECT_FALSE (decode (R"({"products":[{"id":"a","Latest":{"version":"1"}}]})")[0].latest.has_value());
}

TEST (DecodeProducts, ReleaseTextsAndSizes)
{
    struct Case
    {
        const char* latest;
        juce::String version;
        juce::int64 size;
    };

    // A non-string version becomes text, so 2 gives "2". Fractional sizes are cut toward zero, so
    // 12.9 gives 12 and -2.5 gives -2. A numeric string is read as its number and true as 1. Null,
    // an array or a wrongly cased name give 0. The string "nan" gives 0, while "-inf" clamps to
    // the lower bound.
    const Case cases[] = {
        { R"({"version":"2.0"})", "2.0", 0 },
        { R"({"version":2,"size":null})", "2", 0 },
        { R"({"size":4294967296})", "", 4294967296LL },
        { R"({"size":9007199254740992})", "", 9007199254740992LL },
        { R"({"size":12.9})", "", 12 },
        { R"({"size":-2.5})", "", -2 },
        { R"({"size":0.99})", "", 0 },
        { R"({"size":"17"})", "", 17 },
        { R"({"size":true})", "", 1 },
        { R"({"size":[5]})", "", 0 },
        { R"({"Size":5,"VERSION":"x"})", "", 0 },
        // Beyond the signed 64-bit range: clamped to it.
        { R"({"size":9223372036854775807})", "", int64Max },
        { R"({"size":9223372036854775808})", "", int64Max },
        { R"({"size":18446744073709551616})", "", int64Max },
        { R"({"size":99999999999999999999999999999})", "", int64Max },
        { R"({"size":1e19})", "", int64Max },
        { R"({"size":1e400})", "", int64Max },
        { R"({"size":-9223372036854775808})", "", int64Min },
        { R"({"size":-9223372036854775809})", "", int64Min },
        { R"({"size":-1e300})", "", int64Min },
        { R"({"size":"nan"})", "", 0 },
        { R"({"size":"-inf"})", "", int64Min },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);

        const auto products = decode (R"({"products":[{"id":"a","latest":)" + juce::String (c.latest) + "}]}");

        ASSERT_EQ (products.size(), 1u);
        ASSERT_TRUE (products[0].latest.has_value());
        EXPECT_EQ (products[0].latest->version, c.version);
        EXPECT_EQ (products[0].latest->size, c.size);
    }
}

TEST (DecodeProducts, WorksOnAnAlreadyParsedValue)
{
    // decodeProducts takes any parsed value, so a void or a plain string gives nothing.
    EXPECT_TRUE (decodeProducts ({}).empty());
    EXPECT_TRUE (decodeProducts (juce::var ("text")).empty());

    // An int64 above 32 bits goes in without parsing, so its exact value must survive.
    auto element =
        makeJsonObject ({ { "id", "a" }, { "latest", makeJsonObject ({ { "size", (juce::int64) 5000000000 } }) } });
    const auto products = decodeProducts (makeJsonObject ({ { "products", juce::Array<juce::var> { element } } }));

    ASSERT_EQ (products.size(), 1u);
    EXPECT_EQ (products[0].latest->size, 5000000000LL);
}

TEST (ApiClientProducts, GetsTheCatalogueForOnePlatform)
{
    StandInServer server;
    server.reply ("GET", "/api/products", ScriptedReply::json (200, R"({"products":[{"id":"a"}]})"));

    // The platform goes out as a query parameter and the token as a bearer header, in exactly one
    // GET with no body.
    const auto reply = ApiClient { server.url(), "tok" }.products ("windows");

    ASSERT_EQ (server.requestCount(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, "/api/products");
    EXPECT_EQ (request.query, "platform=windows");
    EXPECT_EQ (request.body, "");
    EXPECT_EQ (request.header ("Authorization"), "Bearer tok");
    EXPECT_EQ (request.header ("Accept"), "application/json");

    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (idsOf (decodeProducts (reply.json)), std::vector<std::string> { "a" });
}

// As servers that escape non-ASCII text write a character beyond U+FFFF.
TEST (ApiClientProducts, AnEscapedSurrogatePairInAReplyIsTheOneCharacterItEncodes)
{
    StandInServer server;
    server.reply ("GET", "/api/products",
                  ScriptedReply::json (200, R"({"products":[{"id":"spiel","name":"Spiel \ud83c\udfae"}]})"));

    const auto products = decodeProducts (ApiClient { server.url(), "tok" }.products ("windows").json);

    ASSERT_EQ (products.size(), 1u);
    const auto& name = products[0].name;
    // Compared as raw UTF-8 bytes, so the pair must become one four-byte character, not two
    // halves.
    EXPECT_EQ (std::string (name.toRawUTF8(), name.getNumBytesAsUTF8()), "Spiel \xf0\x9f\x8e\xae");
}

TEST (ApiClientProducts, AnUnauthorisedReplyComesBackAsItIs)
{
    StandInServer server;
    server.reply ("GET", "/api/products", ScriptedReply::json (401, R"({"error":"unauthorized"})"));

    // A 401 is returned, not retried or hidden. The error comes from the body, and the message
    // falls back to the generic text naming the status because the body has no message member.
    const auto reply = ApiClient { server.url(), "old" }.products ("windows");

    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (reply.error, "unauthorized");
    EXPECT_EQ (reply.message, "Der Server antwortet nicht wie erwartet (401).");
    EXPECT_TRUE (decodeProducts (reply.json).empty());
}
