#pragma once

// The progress bar on standard error while a render runs: the fraction done and the time left,
// redrawn in place; only when enabled (a terminal, and not --quiet).

#include <chrono>
#include <cstdio>
#include <string>

namespace fluxanohost
{
class ProgressBar
{
public:
    explicit ProgressBar(bool enabled) : m_enabled(enabled), m_start(std::chrono::steady_clock::now()) {}
    void update(double fraction)
    {
        if (!m_enabled)
            return;
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        const int width = 30;
        const int filled = static_cast<int>(fraction * width);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %.1f s left ",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), percent, left);
        std::fflush(stderr);
    }
    void finish()
    {
        if (m_enabled && m_lastPercent >= 0)
            std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    bool m_enabled;
    std::chrono::steady_clock::time_point m_start;
    int m_lastPercent = -1;
};

} // namespace fluxanohost
