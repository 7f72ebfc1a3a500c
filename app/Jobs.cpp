/*
 * Runs each job on a std::thread of its own and pairs the thread with a shared flag that the job
 * sets once its work has returned. Each start first joins and drops the threads whose flag is set,
 * so the list never grows with finished jobs. The destructor fires the stop signal, then joins
 * every thread, blocking until each work has returned.
 */
#include "Jobs.h"

#include <algorithm>
#include <system_error>

namespace center
{
Jobs::~Jobs()
{
    // Firing the stop before the joins ends waiting requests at once, instead of each join lasting
    // until its request finishes by itself.
    requestStop();

    for (auto& job : running)
        job.thread.join();
}

bool Jobs::start (std::function<void()> work)
{
    joinEnded();

    auto ended = std::make_shared<std::atomic<bool>> (false);

    try
    {
        // std::thread throws std::system_error when no thread can be created; then nothing is
        // added and start returns false.
        running.push_back ({ std::thread (
                                 [work = std::move (work), ended]
                                 {
                                     work();
                                     // Set after work returns, so a thread with the flag set has
                                     // nothing left to do but exit.
                                     ended->store (true);
                                 }),
                             ended });
    }
    catch (const std::system_error&)
    {
        return false;
    }

    return true;
}

void Jobs::requestStop()
{
    stop->fire();
}

void Jobs::joinEnded()
{
    // A thread whose work has ended only has to return, so joining it here takes no time.
    const auto firstRunning =
        std::partition (running.begin(), running.end(), [] (const Running& job) { return ! job.ended->load(); });

    for (auto it = firstRunning; it != running.end(); ++it)
        it->thread.join();

    running.erase (firstRunning, running.end());
}
} // namespace center
