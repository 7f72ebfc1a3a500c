/*
 * Answers the vendor's API from a catalogue and in-memory state: answer dispatches each request by
 * method and exact path to one handler, and anything unmatched gets a 404 JSON refusal.
 * Registration and login hand out random tokens mapped to the account's lower-case e-mail;
 * products and download look the bearer token up in that map and refuse with 401 when it is
 * unknown. Accounts and tokens are shared by all server threads and are only touched under the one
 * mutex, while the catalogue is read without it because it never changes after construction.
 */
#include "VendorApi.h"

#include "server/Json.h"

namespace center::tools
{
namespace
{
    // A download path is the prefix, a product id and the suffix, as in /api/products/x/download.
    const juce::String apiPrefix ("/api/products/");
    const juce::String downloadSuffix ("/download");

    // Messages come as UTF-8 literals; juce::String would read a plain char* as Latin-1.
    ApiAnswer refusal (int status, const char* error, const char* utf8Message)
    {
        ApiAnswer answer;
        answer.status = status;
        answer.json = makeJsonObject ({ { "error", error }, { "message", juce::String::fromUTF8 (utf8Message) } });
        return answer;
    }

    ApiAnswer notSignedIn()
    {
        return refusal (401, "unauthorized", "Bitte melde dich an.");
    }

    /** The token of an "Authorization: Bearer ..." header; empty for any other header. */
    juce::String bearerToken (const ApiRequest& request)
    {
        // The scheme matches in any letter case ("bearer abc" gives "abc"); "Bearer " with nothing
        // after it gives an empty token, which signedInEmail treats as not signed in.
        const juce::String scheme ("Bearer ");

        if (! request.authorization.startsWithIgnoreCase (scheme))
            return {};

        return request.authorization.substring (scheme.length());
    }

    // Only non-empty and containing an '@'; "@" alone passes.
    bool isEmailAddress (const juce::String& email)
    {
        return email.isNotEmpty() && email.containsChar ('@');
    }

    juce::var releaseJson (const CatalogueRelease& release)
    {
        return makeJsonObject ({ { "version", release.version },
                                 { "notes", release.notes },
                                 { "sha256", release.sha256 },
                                 { "size", release.size } });
    }
} // namespace

VendorApi::VendorApi (Catalogue catalogueToServe)
    : catalogue (std::move (catalogueToServe))
{
}

bool VendorApi::addAccount (const juce::String& email, const juce::String& password)
{
    if (! isEmailAddress (email) || password.isEmpty())
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    return accounts.emplace (email.toLowerCase(), Account { email, password }).second;
}

ApiAnswer VendorApi::answer (const ApiRequest& request)
{
    // Parsed once for every route, including those that ignore the body.
    const auto body = juce::JSON::parse (request.body); // not JSON: every member reads as empty

    if (request.method == "POST")
    {
        if (request.path == "/api/register")
            return registerAccount (body);
        if (request.path == "/api/login")
            return login (body);
        if (request.path == "/api/password/forgot")
            return forgotPassword (body);
        if (request.path == "/api/logout")
            return logout (request);
    }

    if (request.method == "GET")
    {
        if (request.path == "/api/products")
            return products (request);

        const auto& path = request.path;

        // The length test requires an id of at least one character: "/api/products//download" is
        // exactly prefix plus suffix and gets a 404.
        if (path.startsWith (apiPrefix) && path.endsWith (downloadSuffix) &&
            path.length() > apiPrefix.length() + downloadSuffix.length())
        {
            return download (request, path.substring (apiPrefix.length(), path.length() - downloadSuffix.length()));
        }
    }

    return refusal (404, "not_found", "Unbekannte Adresse.");
}

// Registration signs in at once by returning a token. The checks run in order: missing fields 400,
// invalid e-mail 400, taken address 409.
ApiAnswer VendorApi::registerAccount (const juce::var& body)
{
    const auto email = jsonString (body, "email");
    const auto password = jsonString (body, "password");

    if (email.isEmpty() || password.isEmpty())
        return refusal (400, "missing_fields", "Bitte gib E-Mail-Adresse und Passwort ein.");

    if (! isEmailAddress (email))
        return refusal (400, "invalid_email", "Das ist keine gültige E-Mail-Adresse.");

    if (! addAccount (email, password))
        return refusal (409, "account_exists", "Für diese E-Mail-Adresse gibt es schon ein Konto.");

    ApiAnswer answer;
    answer.json = makeJsonObject ({ { "email", email }, { "token", newToken (email) } });
    return answer;
}

// The account is copied under the lock and compared outside it; a missing account leaves an empty
// e-mail, which is what marks an unknown address.
ApiAnswer VendorApi::login (const juce::var& body)
{
    const auto email = jsonString (body, "email");
    const auto password = jsonString (body, "password");

    Account account;
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (const auto found = accounts.find (email.toLowerCase()); found != accounts.end())
            account = found->second;
    }

    // Passwords compare exactly, blanks included; an unknown e-mail reads like a wrong password.
    if (account.email.isEmpty() || account.password != password)
        return refusal (401, "invalid_credentials", "E-Mail-Adresse oder Passwort stimmt nicht.");

    ApiAnswer answer;
    // The answer carries the e-mail as registered, not as typed at login.
    answer.json = makeJsonObject ({ { "email", account.email }, { "token", newToken (account.email) } });
    return answer;
}

ApiAnswer VendorApi::forgotPassword (const juce::var& body) const
{
    // The same answer whether or not an account exists, so that it gives no account away.
    if (! isEmailAddress (jsonString (body, "email")))
        return refusal (400, "invalid_email", "Das ist keine gültige E-Mail-Adresse.");

    ApiAnswer answer;
    answer.json = makeJsonObject ({ { "message", "Wir haben dir einen Link geschickt." } });
    return answer;
}

// Without a token, or with one that is unknown, nothing is erased, and the answer is still 200
// with an empty object.
ApiAnswer VendorApi::logout (const ApiRequest& request)
{
    // Only the token of this sign-in ends; the account's other sign-ins stay valid.
    const auto token = bearerToken (request);
    {
        const std::lock_guard<std::mutex> guard (lock);
        tokens.erase (token);
    }

    ApiAnswer answer;
    answer.json = makeJsonObject();
    return answer;
}

// Signed-in accounts only; every product is listed, with its release under "latest" only for
// platform "windows".
ApiAnswer VendorApi::products (const ApiRequest& request) const
{
    if (signedInEmail (request).isEmpty())
        return notSignedIn();

    juce::Array<juce::var> list;

    for (const auto& product : catalogue.products)
    {
        auto entry =
            makeJsonObject ({ { "id", product.id }, { "name", product.name }, { "description", product.description } });

        // Every release in the catalogue is a Windows release; other platforms get none.
        if (product.offered.has_value() && request.platform == "windows")
            entry.getDynamicObject()->setProperty ("latest", releaseJson (*product.offered));

        list.add (entry);
    }

    ApiAnswer answer;
    answer.json = makeJsonObject ({ { "products", list } });
    return answer;
}

// Sign-in is checked first, so a signed-out caller gets 401 even for a product that does not
// exist.
ApiAnswer VendorApi::download (const ApiRequest& request, const juce::String& productId) const
{
    if (signedInEmail (request).isEmpty())
        return notSignedIn();

    const auto* product = catalogue.find (productId);

    if (product == nullptr)
        return refusal (404, "not_found", "Dieses Programm gibt es nicht.");

    if (! product->offered.has_value() || request.platform != "windows")
        return refusal (404, "no_release", "Für diese Plattform gibt es keine Ausgabe.");

    ApiAnswer answer;
    // No JSON is set: respond sends this file as the body along with the two headers.
    answer.archive = product->offered->archive;
    answer.headers.set ("x-sha256", product->offered->sha256);
    answer.headers.set ("x-version", product->offered->version);
    return answer;
}

juce::String VendorApi::signedInEmail (const ApiRequest& request) const
{
    const auto token = bearerToken (request);

    if (token.isEmpty())
        return {};

    const std::lock_guard<std::mutex> guard (lock);

    if (const auto found = tokens.find (token); found != tokens.end())
        return found->second;

    return {};
}

// A fresh random UUID text per sign-in; several tokens may map to one account. Because the e-mail
// is stored in lower case, signedInEmail returns the lower-case form.
juce::String VendorApi::newToken (const juce::String& email)
{
    const auto token = juce::Uuid().toString();

    const std::lock_guard<std::mutex> guard (lock);
    tokens[token] = email.toLowerCase();
    return token;
}
} // namespace center::tools
