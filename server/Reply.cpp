#include "Reply.h"

#include "Json.h"

namespace center
{
Reply Reply::cancelled()
{
    Reply reply;
    reply.status = -1;
    reply.error = "cancelled";
    reply.message = cancelledText;
    return reply;
}

void Reply::complete()
{
    error = jsonString (json, "error");
    message = jsonString (json, "message");

    if (succeeded() || message.isNotEmpty())
        return;

    if (status == 0)
        message = "Keine Verbindung zum Server. Bist du online?";
    else
        message = "Der Server antwortet nicht wie erwartet (" + juce::String (status) + ").";
}

void Reply::completeFromBody (juce::InputStream& body)
{
    const auto text = readJsonText (body);

    if (! text)
    {
        status = -1;
        error = "too_large";
        message = juce::String (juce::CharPointer_UTF8 ("Die Antwort des Servers ist zu groß."));
        return;
    }

    // A connection that ends before the announced length is no answer, whatever its status
    // said: the start of a body may even parse, and a sign-in would succeed without a token.
    const auto announced = body.getTotalLength();

    if (announced >= 0 && body.getPosition() < announced)
        status = 0;
    else
        json = parseJson (*text);

    complete();
}
} // namespace center
