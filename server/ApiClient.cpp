/*
 * Every account and catalogue call goes through request(), which builds the address from the base
 * URL, path and query pairs, adds the JSON body and headers, and reads the answer through
 * WebStream under the shared stop signal. The named calls only choose the method, path, body and
 * query, so changes to timeouts, headers or cancellation belong in request() alone.
 */
#include "ApiClient.h"

#include "Json.h"
#include "WebStream.h"

namespace center
{
juce::String ApiClient::headers() const
{
    juce::String text ("Content-Type: application/json\r\nAccept: application/json");

    // When signed out, the Authorization line is left out entirely rather than sent with an empty
    // token.
    if (token.isNotEmpty())
        text << "\r\nAuthorization: Bearer " << token;

    return text;
}

Reply ApiClient::request (const juce::String& method, const juce::String& path, const juce::var& body,
                          const juce::StringPairArray& query) const
{
    auto url = juce::URL (server + path);

    for (int i = 0; i < query.size(); ++i)
        url = url.withParameter (query.getAllKeys()[i], query.getAllValues()[i]);

    const auto isPost = method == "POST";

    // A POST always carries a JSON object: a body that is no object, such as logout's empty var,
    // is sent as "{}".
    if (isPost)
        url = url.withPOSTData (toJsonText (isJsonObject (body) ? body : makeJsonObject(), true));

    int statusCode = 0;
    // The method string is sent as the HTTP command itself; only a POST moves the parameters into
    // the post data, and connecting may take up to ten seconds.
    const auto options = juce::URL::InputStreamOptions (isPost ? juce::URL::ParameterHandling::inPostData
                                                               : juce::URL::ParameterHandling::inAddress)
                             .withExtraHeaders (headers())
                             .withConnectionTimeoutMs (10000)
                             .withStatusCode (&statusCode)
                             .withHttpRequestCmd (method);

    WebStream response (url, options, *stop);
    Reply reply;

    // JUCE leaves its own value in statusCode when no stream opens; the reply keeps 0 then.
    if (auto* stream = response.body())
    {
        reply.status = statusCode;
        reply.completeFromBody (*stream);
    }
    else
    {
        reply.complete();
    }

    // A stop cuts the body short at any byte: what arrived until then is no answer.
    return stop->fired() ? Reply::cancelled() : reply;
}

Reply ApiClient::registerAccount (const juce::String& email, const juce::String& password) const
{
    // The credentials travel in the POST body, never in the address.
    return request ("POST", "/api/register", makeJsonObject ({ { "email", email }, { "password", password } }), {});
}

Reply ApiClient::login (const juce::String& email, const juce::String& password) const
{
    return request ("POST", "/api/login", makeJsonObject ({ { "email", email }, { "password", password } }), {});
}

Reply ApiClient::forgotPassword (const juce::String& email) const
{
    return request ("POST", "/api/password/forgot", makeJsonObject ({ { "email", email } }), {});
}

Reply ApiClient::logout() const
{
    return request ("POST", "/api/logout", {}, {});
}

Reply ApiClient::products (const juce::String& platform) const
{
    juce::StringPairArray query;
    // A GET puts this pair into the address, so the request reads "/api/products" with platform as
    // its query parameter.
    query.set ("platform", platform);
    return request ("GET", "/api/products", {}, query);
}
} // namespace center
