// The vendor's API as the stand-in server answers it: accounts and sign-in tokens in memory,
// the catalogue for a signed-in account and the download of a release archive. It knows
// nothing of HTTP connections; the program hands it each request and sends back its answer.

#pragma once

#include "Catalogue.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace center::tools
{
struct ApiRequest
{
    juce::String method;
    juce::String path;          // without the query
    juce::String platform;      // the query parameter "platform"
    juce::String authorization; // the header's value as sent
    juce::String body;
};

struct ApiAnswer
{
    int status = 200;
    juce::var json;     // the body, unless `archive` is set
    juce::File archive; // a download: the body is this file, with `headers`
    juce::StringPairArray headers;
};

class VendorApi
{
public:
    explicit VendorApi (Catalogue catalogue);

    /** Creates an account ahead of any request; false when the e-mail is invalid or taken. */
    bool addAccount (const juce::String& email, const juce::String& password);

    /** Safe to call from several threads at once. */
    ApiAnswer answer (const ApiRequest& request);

private:
    ApiAnswer registerAccount (const juce::var& body);
    ApiAnswer login (const juce::var& body);
    ApiAnswer forgotPassword (const juce::var& body) const;
    ApiAnswer logout (const ApiRequest& request);
    ApiAnswer products (const ApiRequest& request) const;
    ApiAnswer download (const ApiRequest& request, const juce::String& productId) const;

    /** The e-mail of the account the bearer token belongs to; empty when it is no valid token. */
    juce::String signedInEmail (const ApiRequest& request) const;
    juce::String newToken (const juce::String& email);

    struct Account
    {
        juce::String email; // as registered; looked up ignoring case
        juce::String password;
    };

    const Catalogue catalogue;

    mutable std::mutex lock;                     // the server answers on several threads
    std::map<juce::String, Account> accounts;    // by lower-case e-mail
    std::map<juce::String, juce::String> tokens; // token to lower-case e-mail
};
} // namespace center::tools
