// The body of a response read in paced pieces: whole and unchanged from a fast source, and a
// read from a source that fills every buffer it is given, as Wine's WinINet does, ends soon
// after the stop fires.

#include <gtest/gtest.h>

#include "server/WebStream.h"

#include <future>
#include <thread>

using namespace center;

namespace
{
/** Sends 25 bytes every tenth of a second, and returns from a read only once its whole buffer
    is filled or the source is through, whatever happens meanwhile. */
class TricklingSource final : public juce::InputStream
{
public:
    explicit TricklingSource (juce::int64 length)
        : total (length)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position == total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    int read (void* destination, int size) override
    {
        auto done = 0;

        while (done < size && position < total)
        {
            juce::Thread::sleep (100);
            const auto n = (int) std::min ({ (juce::int64) 25, (juce::int64) (size - done), total - position });
            std::fill_n (static_cast<char*> (destination) + done, n, 'x');
            done += n;
            position += n;
        }

        return done;
    }

private:
    const juce::int64 total;
    juce::int64 position = 0;
};
} // namespace

TEST (PacedInput, ReadsAFastSourceWholeInFullReads)
{
    juce::MemoryBlock bytes (3 * 1024 * 1024 + 17);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7 + i / 251);

    juce::MemoryInputStream source (bytes, false);
    const StopSignal stop;
    PacedInput input (source, stop);

    juce::MemoryOutputStream copy;
    juce::HeapBlock<char> buffer (65536);
    int reads = 0;

    for (int n; (n = input.read (buffer.get(), 65536)) > 0; ++reads)
    {
        copy.write (buffer.get(), (size_t) n);

        if (input.getPosition() < input.getTotalLength())
        {
            ASSERT_EQ (n, 65536) << "a short read before the end";
        }
    }

    EXPECT_EQ (reads, 49);
    EXPECT_TRUE (copy.getMemoryBlock() == bytes);
}

TEST (PacedInput, AReadFromASourceThatFillsEveryBufferEndsSoonAfterTheStop)
{
    TricklingSource source (1000000);
    StopSignal stop;
    PacedInput input (source, stop);

    std::promise<int> promise;
    auto read = promise.get_future();
    std::thread reader (
        [&]
        {
            juce::HeapBlock<char> buffer (4096);
            promise.set_value (input.read (buffer.get(), 4096));
        });

    juce::Thread::sleep (1500);
    stop.fire();
    const auto inTime = read.wait_for (std::chrono::milliseconds (1500)) == std::future_status::ready;

    // Unpaced, the read would take 16 s: it is let run out, so that the test fails instead of
    // leaving its thread behind.
    reader.join();
    EXPECT_TRUE (inTime) << "the read went on after the stop";
    const auto got = read.get();
    EXPECT_GT (got, 0);
    EXPECT_LT (got, 1000);
}
