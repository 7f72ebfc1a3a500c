#include "Reply.h"

#include "Json.h"

namespace center
{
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
} // namespace center
