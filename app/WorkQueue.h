// Work handed from any thread to the UI thread, run there in the order given.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class CWorkQueue final {
public:
    void Push(std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_work.push_back(std::move(work));
    }

    // Runs what is queued so far, taken out under the lock so that a step
    // may queue more (run on the next call).
    void RunAll()
    {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            work.swap(m_work);
        }
        for (auto& step : work)
            step();
    }

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_work;
};
