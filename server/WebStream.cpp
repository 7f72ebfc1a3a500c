/*
 * Opens an HTTP request as a juce::WebInputStream and follows its redirects itself, one Hop per
 * request, reading the body through PacedInput so that a StopSignal can end a read. The WebStream
 * constructor builds the first Hop. While the answer is a redirect and the options' count allows,
 * it resolves the Location with redirectTarget, compares origins with Origin::of, and replaces the
 * Hop with a request to the new address. The body and the Authorization header go along only where
 * the origin rules allow. The status and headers of the last Hop are copied back into the options.
 */
#include "WebStream.h"

#include <algorithm>

namespace center
{
namespace
{
    // JUCE's own loop would send every header and the body to any host a redirect names: the
    // hops are followed here instead.
    juce::WebInputStream& configured (juce::WebInputStream& stream, const juce::URL::InputStreamOptions& options,
                                      const juce::String& extraHeaders)
    {
        // An empty header string is not passed on, so the stream keeps its own default headers.
        if (extraHeaders.isNotEmpty())
            stream.withExtraHeaders (extraHeaders);

        // A zero timeout is skipped, which leaves the stream's own default in place.
        if (const auto timeout = options.getConnectionTimeoutMs(); timeout != 0)
            stream.withConnectionTimeout (timeout);

        if (const auto command = options.getHttpRequestCmd(); command.isNotEmpty())
            stream.withCustomRequestCommand (command);

        // Zero makes every hop return a 3xx answer with its Location header, so the loop in the
        // WebStream constructor is the only one that follows redirects.
        stream.withNumRedirectsToFollow (0);
        return stream;
    }

    // Any other status ends the redirect loop, including 300 and 304, and that answer is returned.
    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Under HTTP, 307 and 308 keep the method and body, so only these may carry a request body on
    // to the next hop.
    bool isRedirectWithBody (int status)
    {
        return status == 307 || status == 308;
    }

    // Drops each header line whose name, trimmed and compared ignoring case, is Authorization, and
    // rejoins the rest in order with CRLF.
    juce::String withoutAuthorization (const juce::String& headers)
    {
        auto lines = juce::StringArray::fromLines (headers);

        // Counting down keeps the indices of unvisited lines valid after a removal.
        for (auto i = lines.size(); --i >= 0;)
            if (lines[i].upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Authorization"))
                lines.remove (i);

        return lines.joinIntoString ("\r\n");
    }

    // The request of `url` sent to another address: its body as the first one went.
    juce::URL withBodyOf (const juce::URL& url, bool usePost, const juce::String& address)
    {
        auto moved = juce::URL::createWithoutParsing (address).withPOSTData (url.getPostDataAsMemoryBlock());

        // Parameters sent as POST data are copied one by one onto the new URL; otherwise they are
        // already part of the address string.
        if (usePost)
            for (int i = 0; i < url.getParameterNames().size(); ++i)
                moved = moved.withParameter (url.getParameterNames()[i], url.getParameterValues()[i]);

        return moved;
    }

    // True for a reference such as "https:", which starts with a letter followed only by letters,
    // digits, "+", "-" or "." up to a colon. "/a:b", "a/b:c" and ":x" count as relative.
    bool hasScheme (const juce::String& reference)
    {
        const auto colon = reference.indexOfChar (':');
        return colon > 0 && juce::CharacterFunctions::isLetter (reference[0]) &&
               reference.substring (0, colon).containsOnly (
                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    }

    int endOfAuthority (const juce::String& address)
    {
        const auto start = address.indexOf ("://") + 3;

        for (auto i = start; i < address.length(); ++i)
            if (address[i] == '/' || address[i] == '?' || address[i] == '#')
                return i;

        return address.length();
    }

    // For "/a/b/../c", the split gives "", "a", "b", "..", "c". The leading empty piece is
    // skipped, ".." drops "b", and the result is "/a/c". A ".." at the root is ignored, and a
    // final "." or ".." leaves a trailing slash, so "/a/." gives "/a/".
    juce::String withoutDotSegments (const juce::String& path)
    {
        const auto segments = juce::StringArray::fromTokens (path, "/", {});
        juce::StringArray kept;

        for (int i = 1; i < segments.size(); ++i)
        {
            if (segments[i] != "." && segments[i] != "..")
                kept.add (segments[i]);
            else if (segments[i] == ".." && ! kept.isEmpty())
                kept.remove (kept.size() - 1);

            if ((segments[i] == "." || segments[i] == "..") && i == segments.size() - 1)
                kept.add ({});
        }

        return "/" + kept.joinIntoString ("/");
    }
} // namespace

std::optional<Origin> Origin::of (const juce::String& address)
{
    // Any character up to space, DEL or a backslash anywhere in the address refuses it outright.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 127 || *p == '\\')
            return {};

    // Without "://" this is the whole string, so the contains check below is what refuses a bare
    // "http".
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    if ((scheme != "http" && scheme != "https") || ! address.contains ("://"))
        return {};

    const auto authority = address.substring (scheme.length() + 3, endOfAuthority (address));

    // Transports differ in where user information ends when a "?" comes before the "@".
    if (address.substring (scheme.length() + 3).upToFirstOccurrenceOf ("/", false, false).containsChar ('@'))
        return {};

    juce::String host, port;

    // An IPv6 literal keeps its brackets. It needs at least one hex digit, ":" or "." inside them,
    // and only ":port" may follow.
    if (authority.startsWithChar ('['))
    {
        host = authority.upToFirstOccurrenceOf ("]", true, false);
        const auto rest = authority.substring (host.length());

        if (! host.endsWithChar (']') || host.length() < 3 ||
            ! host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.") ||
            (rest.isNotEmpty() && ! rest.startsWithChar (':')))
            return {};

        port = rest.substring (1);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", false, false);

        if (host.isEmpty() || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._"))
            return {};
    }

    // The port must be one to five digits within 1..65535. "0" and "65536" are refused, and "080"
    // gives 80.
    if (port.isNotEmpty() && (port.length() > 5 || ! port.containsOnly ("0123456789") || port.getIntValue() < 1 ||
                              port.getIntValue() > 65535))
        return {};

    return Origin { scheme, host.toLowerCase(),
                    port.isNotEmpty() ? port.getIntValue() : (scheme == "https" ? 443 : 80) };
}

bool Origin::operator== (const Origin& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port;
}

juce::String redirectTarget (const juce::String& from, const juce::String& location)
{
    const auto reference = location.trim().upToFirstOccurrenceOf ("#", false, false);
    const auto base = Origin::of (from);

    if (reference.isEmpty() || ! base.has_value())
        return {};

    const auto prefix = from.substring (0, endOfAuthority (from));
    auto path = from.substring (prefix.length())
                    .upToFirstOccurrenceOf ("#", false, false)
                    .upToFirstOccurrenceOf ("?", false, false);

    if (path.isEmpty())
        path = "/";

    juce::String target;

    if (hasScheme (reference))
        target = reference;
    else if (reference.startsWith ("//"))
        target = base->scheme + ":" + reference;
    else if (reference.startsWithChar ('/'))
        target = prefix + reference;
    else if (reference.startsWithChar ('?'))
        target = prefix + path + reference;
    else
        target = prefix + path.upToLastOccurrenceOf ("/", true, false) + reference;

    const auto origin = Origin::of (target);

    // An empty result makes the WebStream loop stop and return the redirect answer itself.
    if (! origin.has_value() || (base->scheme == "https" && origin->scheme == "http"))
        return {};

    // Only the path between the authority and the query is normalized; the query is appended
    // unchanged.
    const auto start = endOfAuthority (target);
    const auto end = target.indexOfChar (start, '?') < 0 ? target.length() : target.indexOfChar (start, '?');
    const auto targetPath = target.substring (start, end);

    return target.substring (0, start) + (targetPath.isEmpty() ? juce::String() : withoutDotSegments (targetPath)) +
           target.substring (end);
}

WebStream::Hop::Hop (const juce::URL& url, bool usePost, const juce::URL::InputStreamOptions& options,
                     const juce::String& headers, StopSignal& stop)
    : stream (url, usePost)
    , registration (stop, configured (stream, options, headers))
    , pacedBody (stream, stop)
{
    // connect's result and the stream's error flag together decide whether the hop is readable.
    const auto connected = stream.connect (nullptr);

    // Status and headers are read inside the lambda passed to afterConnect, and its result is
    // stored as readable.
    readable = registration.afterConnect (
        [&]
        {
            status = stream.getStatusCode();
            responseHeaders = stream.getResponseHeaders();
            return connected && ! stream.isError();
        });
}

WebStream::WebStream (const juce::URL& url, const juce::URL::InputStreamOptions& options, StopSignal& stop)
{
    const auto usePost = options.getParameterHandling() == juce::URL::ParameterHandling::inPostData;
    // A request counts as sending a body when its parameters go in the body or it carries its own
    // POST data.
    const auto sendsBody = usePost || ! url.getPostDataAsMemoryBlock().isEmpty();
    const auto headers = options.getExtraHeaders();
    auto address = url.toString (! usePost);
    // home binds the body and Authorization header to the first origin. If it is empty, no target
    // counts as home.
    const auto home = Origin::of (address);

    // emplace destroys any previous Hop, with its registration, before the next request is built.
    hop.emplace (url, usePost, options, headers, stop);

    // With a limit of n, at most n redirects are followed, and a redirect answer after the nth is
    // returned as it is. A limit of 0 returns the first answer.
    for (auto redirects = 0; redirects < options.getNumRedirectsToFollow(); ++redirects)
    {
        if (! hop->readable || ! isRedirect (hop->status))
            break;

        const auto target = redirectTarget (address, hop->responseHeaders["Location"]);
        const auto origin = Origin::of (target);
        const auto atHome = origin.has_value() && home.has_value() && *origin == *home;

        // A body goes to no other origin, and never as a request without it.
        if (target.isEmpty() || (sendsBody && ! (atHome && isRedirectWithBody (hop->status))))
            break;

        address = target;
        // Authorization is stripped from the headers unless the target's origin equals home, and
        // the body is taken again from the original url.
        hop.emplace (sendsBody ? withBodyOf (url, usePost, target) : juce::URL::createWithoutParsing (target), usePost,
                     options, atHome ? headers : withoutAuthorization (headers), stop);
    }

    if (auto* status = options.getStatusCode())
        *status = hop->status;

    if (auto* responseHeaders = options.getResponseHeaders())
        *responseHeaders = hop->responseHeaders;
}

PacedInput::PacedInput (juce::InputStream& sourceToRead, const StopSignal& stopToFollow)
    : source (sourceToRead)
    , stop (stopToFollow)
{
}

// Reads pieces of at most piece bytes until size is reached, the source returns nothing, or the
// stop fires between pieces. It returns the count read.
int PacedInput::read (void* destination, int size)
{
    constexpr auto quickMs = 50.0;
    constexpr auto slowMs = 200.0;
    auto done = 0;

    while (done < size && ! stop.fired())
    {
        const auto wanted = std::min (size - done, piece);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto got = source.read (static_cast<char*> (destination) + done, wanted);
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;

        if (got <= 0)
            break;

        done += got;

        // From 256, a full read in under 50 ms doubles the piece to 512, capped at 1 << 20. One
        // taking over 200 ms halves it, never below 16, and other reads leave it unchanged.
        if (got == wanted && took < quickMs)
            piece = std::min (piece * 2, 1 << 20);
        else if (took > slowMs)
            piece = std::max (piece / 2, 16);
    }

    return done;
}
} // namespace center
