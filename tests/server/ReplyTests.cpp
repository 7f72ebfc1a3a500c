/*
 * Checks Reply's defaults and how complete fills error and message from the parsed body,
 * overwriting what they held. Error and message come from members of exactly those names when not
 * null, with numbers turned into text. Otherwise the message falls back to a connection text for
 * status 0, or to a text naming the status for any status outside 200 to 299. A success with no
 * message member keeps its message empty.
 */
#include <gtest/gtest.h>

#include "server/Json.h"
#include "server/Reply.h"

using namespace center;

TEST (Reply, DefaultIsStatusZeroAndEmpty)
{
    const Reply reply;
    EXPECT_EQ (reply.status, 0);
    EXPECT_TRUE (reply.json.isVoid());
    EXPECT_TRUE (reply.error.isEmpty());
    EXPECT_TRUE (reply.message.isEmpty());
}

TEST (Reply, CompleteFillsErrorAndMessageAndTheFallbackOfAFailure)
{
    struct Case
    {
        int status;
        const char* body;
        juce::String error, message;
    };

    const Case cases[] = {
        { 0, "", "", "Keine Verbindung zum Server. Bist du online?" },
        { 0, R"({"message":"vom Server"})", "", "vom Server" },
        { -1, "", "", "Der Server antwortet nicht wie erwartet (-1)." },
        { 199, "", "", "Der Server antwortet nicht wie erwartet (199)." },
        { 200, "", "", "" },
        { 299, R"({"error":"x"})", "x", "" },
        { 300, R"({"error":"moved"})", "moved", "Der Server antwortet nicht wie erwartet (300)." },
        { 404, R"({"message":" "})", "", " " },
        { 500, R"({"message":null,"error":null})", "", "Der Server antwortet nicht wie erwartet (500)." },
        { 500, R"({"message":1.5,"error":7})", "7", "1.5" },
        { 503, R"({"Message":"case"})", "", "Der Server antwortet nicht wie erwartet (503)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.status) + " " + c.body);

        Reply reply;
        reply.status = c.status;
        reply.json = juce::JSON::parse (c.body);
        // Stale values are set first, so each case proves that complete replaces them, even with
        // empty text.
        reply.error = "old error";
        reply.message = "old message";

        reply.complete();

        EXPECT_EQ (reply.error, c.error);
        EXPECT_EQ (reply.message, c.message);
        EXPECT_EQ (reply.status, c.status);
    }
}
