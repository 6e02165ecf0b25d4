#pragma once

// Non-interleaved test audio: one vector per channel and the pointer array the engine takes.

#include <algorithm>
#include <vector>

struct AudioChannels
{
    AudioChannels(int iNumChannels, int iNumFrames)
        : data(static_cast<size_t>(iNumChannels),
               std::vector<float>(static_cast<size_t>(std::max(iNumFrames, 0))))
    {
        for (auto& v : data)
            ptrs.push_back(v.data());
    }
    float** pp() { return ptrs.data(); }
    // Pointers to frame iOffset of every channel.
    float** at(int iOffset)
    {
        offsetPtrs.clear();
        for (auto& v : data)
            offsetPtrs.push_back(v.data() + iOffset);
        return offsetPtrs.data();
    }
    // Copies into the existing storage, so the channel pointers stay valid.
    void set(int c, const std::vector<float>& v)
    {
        std::copy(v.begin(), v.begin() + std::min(v.size(), data[static_cast<size_t>(c)].size()),
                  data[static_cast<size_t>(c)].begin());
    }
    int frames() const { return data.empty() ? 0 : static_cast<int>(data[0].size()); }

    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    std::vector<float*> offsetPtrs;
};
