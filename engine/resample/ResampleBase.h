#pragma once

// Bandlimited sample-rate conversion after Julius O. Smith: every output sample is the sum of
// input samples weighted by a Kaiser-windowed sinc read from a table with linear interpolation.
// Accurate where CFastResample is cheap; the pitch tracker converts its input to 11025 Hz with it.
//
// Streaming: the output starts at the first input frame (no delay); a call produces the output for
// all input time the filter can already see and holds the last m_iXoff frames for the next call.
// Frames are interleaved (one sample per channel). The rate ratio may change from call to call.
//
// Usage:
//   CResampleBase* p = nullptr;
//   CResampleBase::CreateInstance(p, 3, 16384, 1, 0, 1);          // order 3, float, mono
//   int n = p->GetNumInputFramesNeeded(128, 44100.f, 11025.f);      // input for 128 outputs
//   int m = p->Process(pfIn, pfOut, 1, n, 44100.f, 11025.f);        // m == 128
//   CResampleBase::DestroyInstance(p);

#include <cstddef>
#include <cstdint>

class CResampleBase
{
public:
    enum
    {
        kTypeFloat = 0,
        kTypeInt = 1,
        kMinOrder = 1,
        kMaxOrder = 120,
        kSamplesPerCrossing = 256,
        // The lowest ratio out/in is 1 / kMaxDecimation; the buffer is sized for it at creation.
        kMaxDecimation = 1000
    };

    // iType 0 makes a CResampleFloat, 1 a CResampleInt; any other value returns 5000003. Raises
    // std::bad_alloc when memory cannot be had.
    static int Create(CResampleBase*& rp, int iType, int iOrder, int iMaxFrames, int iNumChannels, bool b);
    // The validating form: order 1 to 120, at least one frame and one channel, else 5000003.
    static int CreateInstance(CResampleBase*& rp, int iOrder, int iMaxFrames, int iNumChannels, int iType,
                              int b);
    static int Destroy(CResampleBase* p);
    static int DestroyInstance(CResampleBase*& rp);
    static int ProcessInstance(CResampleBase* p, const float* pfIn, float* pfOut, int iNumChannels,
                               int iNumFrames, float fInRate, float fOutRate);
    static int GetNumInputFramesNeeded(CResampleBase* p, int iNumOutFrames, float fInRate, float fOutRate);

    // Takes iNumFrames interleaved frames (at most the maximum given at creation, the channel count
    // given at creation) and writes the output frames, interleaved; returns their number. pfIn and
    // pfOut may be the same array. Refused calls (null arrays, other channel counts, too many
    // frames, rates not finite and positive, ratios outside 1/1000 to 1000) return -1 and change
    // nothing.
    virtual int Process(const float* pfIn, float* pfOut, int iNumChannels, int iNumFrames, float fInRate,
                        float fOutRate) = 0;
    // Loads iNumFrames frames as the buffered input from the working start on; returns the number
    // taken (at most what the buffer holds), or -1 when refused.
    virtual int SetInput(const float* pfIn, int iNumChannels, int iNumFrames) = 0;
    // The number of frames Process would return for iNumInFrames new frames (-1 when refused).
    virtual int GetNumOutputFrames(int iNumInFrames, float fInRate, float fOutRate) = 0;
    virtual int Reset() = 0;
    virtual int Init() = 0;
    virtual void Exit() = 0;
    virtual ~CResampleBase() = default;
    virtual int BuildFilterTable(int iLength) = 0;

    // The input frames to supply for iNumOutFrames output frames at these rates (0 when the
    // frames already held suffice, -1 for refused rates).
    int GetNumInputFramesNeeded(int iNumOutFrames, float fInRate, float fOutRate) const;

    static void* operator new(std::size_t n);
    static void operator delete(void* p);

protected:
    CResampleBase(int iOrder, int iMaxFrames, int iNumChannels);
    CResampleBase(const CResampleBase&) = delete;
    CResampleBase& operator=(const CResampleBase&) = delete;

    // The half-width in input frames that ratio f needs: max(1, 1/f) (n + 1) + 1, truncated.
    int HalfWidthFor(double dRatio) const;
    // The number of outputs from time (iXp + dFrac) on, in steps of dStep, before frame iLimit.
    static int CountOutputs(int iXp, double dFrac, int iLimit, double dStep);
    // Whether the rates give a ratio this object can serve; writes it.
    bool RatioOk(float fInRate, float fOutRate, float* pfRatio) const;

    int m_iOrder;
    int m_iMaxFrames;
    int m_iTableLength;        // Nwing = 256 n
    int m_iXoff;               // filter half-width in input frames (grows with lower ratios until Reset)
    int m_iMaxXoff;            // the half-width at the lowest ratio; the buffer is sized for it
    int m_iXp;                 // integer part of the current time, in frames from the buffer start
    int m_iNumOut = 0;         // frames produced by the last Process
    int m_iFilterStep = 0;     // dh: table step per input frame in 1/128 of an entry
    int m_iSamplesPerCrossing; // 256
    int m_iNumBuffered = 0;    // frames held, from the buffer start
    int m_iHalfLength;         // n + 1
    int m_iNumChannels;
    int m_iCapacity; // buffer capacity in frames
    float m_fCutoff; // fc
    float m_fBeta;   // Kaiser parameter
    float m_fGain;   // output scale
    // Fractional part of the current time, in [0, 1). The integer part is m_iXp; keeping the two
    // apart makes the time exact at any stream length and independent of how the stream is cut.
    double m_dTime = 0.0;
};

// The stream handling both variants share (working buffer, half-width growth, input copy, tail
// keeping, output counts); T is the type of the samples and of the filter table.
template <typename T> class CResampleStream : public CResampleBase
{
public:
    ~CResampleStream() override;

    int Process(const float* pfIn, float* pfOut, int iNumChannels, int iNumFrames, float fInRate,
                float fOutRate) override;
    int SetInput(const float* pfIn, int iNumChannels, int iNumFrames) override;
    int GetNumOutputFrames(int iNumInFrames, float fInRate, float fOutRate) override;
    int Reset() override;
    int Init() override;
    void Exit() override;
    int BuildFilterTable(int iLength) override;

    // The filter table (Nwing values, 256 per zero crossing) for inspection by tests.
    const T* GetTable() const { return m_pTable; }

protected:
    CResampleStream(int iOrder, int iMaxFrames, int iNumChannels);

private:
    // Filters channel c over iNumOut outputs from the current time without moving it.
    void FilterChannel(int c, float* pfOut, int iNumOut, double dStep, float fGain) const;
    void GrowHalfWidth(int iXoff);
    // Copies n frames of input to the buffer, in the buffer's sample type.
    void StoreFrames(T* pDst, const float* pfSrc, int n) const;

    T* m_pTable = nullptr;
    T* m_pDelta = nullptr;
    T* m_pBuffer = nullptr; // m_iCapacity frames, interleaved
};

// The float variant: float samples, float table.
class CResampleFloat : public CResampleStream<float>
{
public:
    CResampleFloat(int iOrder, int iMaxFrames, int iNumChannels);
};

// The 16-bit variant: 16-bit samples, a 16-bit table and integer filtering. Through the shared
// float interface 1.0 is full scale (32768): input beyond it, and output the filter's overshoot
// takes beyond it, saturate at the 16-bit limits instead of wrapping.
class CResampleInt : public CResampleStream<int16_t>
{
public:
    CResampleInt(int iOrder, int iMaxFrames, int iNumChannels);
};
