// The main component's worker threads: one thread per job, a flag that asks every job to stop,
// and the joins that keep any job from outliving the component that started it.

#pragma once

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

    /** Asks every running job, and every one started later, to stop at its next chance. */
    void requestStop();

    /** The flag that a job's work reads; it turns true once a stop was requested. */
    std::shared_ptr<const std::atomic<bool>> stopFlag() const { return stop; }

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void joinEnded();

    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>> (false);
    std::vector<Running> running;

    Jobs (const Jobs&) = delete;
    Jobs& operator= (const Jobs&) = delete;
};
} // namespace center
