// The main component's worker threads: one thread per job, a signal that stops every job's
// requests, and the joins that keep any job from outliving the component that started it.

#pragma once

#include "server/StopSignal.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace center
{
class Jobs
{
public:
    Jobs() = default;

    /** Asks every job to stop and waits until each thread has ended. */
    ~Jobs();

    /** Runs work on a new thread of its own; false when no thread could be started. */
    bool start (std::function<void()> work);

    /** Stops every running job's request or download at once, and every one started later. */
    void requestStop();

    /** The signal that a job's requests follow; it fires when a stop is requested. */
    std::shared_ptr<StopSignal> stopSignal() const { return stop; }

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void joinEnded();

    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
    std::vector<Running> running;

    Jobs (const Jobs&) = delete;
    Jobs& operator= (const Jobs&) = delete;
};
} // namespace center
