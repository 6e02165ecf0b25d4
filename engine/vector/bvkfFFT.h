#pragma once

// The engine's real FFT. Forward is unscaled with the e^(-i) sign; Inverse returns N times the
// signal. The spectrum layout is that of the back end that made the object (bvkfVector.h).
// Objects are made and released only through bvkfFFTCreate / bvkfFFTDestroy.

class CbvkfFFT_If
{
public:
    virtual void Forward(float* pfSpec, const float* pfIn) = 0;
    virtual void Inverse(float* pfOut, const float* pfSpec) = 0;
    virtual int CreateSetup() = 0;
    virtual void DestroySetup() = 0;
    virtual int Init() = 0;
    virtual ~CbvkfFFT_If() = default;

    enum
    {
        kNumWindowTypes = 8
    };
};

// State and window shared by both implementations.
class CbvkfFFTBase : public CbvkfFFT_If
{
public:
    // Releases an object of either back end through its virtual destructor.
    static int Destroy(CbvkfFFT_If** pp);

    int GetFFTSize() const { return m_iFFTSize; }
    int GetInputSize() const { return m_iInputSize; }
    const float* GetWindow() const { return m_pfWindow; }

protected:
    CbvkfFFTBase(int iFFTSize, int iInputSize, int iWindowType);
    ~CbvkfFFTBase() override;

    // Copies, zero-pads and windows the input into pfSpec: steps 1 to 3 of Forward.
    void PrepareInput(float* pfSpec, const float* pfIn) const;
    void BuildWindow();
    // Checks the arguments, builds a T in engine memory and runs its Init.
    template <class T>
    static int CreateObject(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow);

    int m_iFFTSize = 0;
    int m_iInputSize = 0;
    float* m_pfWindow = nullptr;
    int m_iWindowType = 0;
    float* m_pfTemp = nullptr;
};

// The generic implementation: a radix-4 real FFT in the interleaved layout.
class CbvkfFFTGen : public CbvkfFFTBase
{
public:
    static int Create(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow);

    void Forward(float* pfSpec, const float* pfIn) override;
    void Inverse(float* pfOut, const float* pfSpec) override;
    int CreateSetup() override { return 0; }
    void DestroySetup() override {}
    int Init() override;
    ~CbvkfFFTGen() override;

private:
    friend class CbvkfFFTBase;
    CbvkfFFTGen(int iFFTSize, int iInputSize, int iWindowType) : CbvkfFFTBase(iFFTSize, iInputSize, iWindowType) {}
    void BuildTables();
    void ComplexFFT(float* a, bool bInverse) const;
    void Transform(float* a, bool bInverse);

    // Entry 0: complex twiddles built so far, entry 1: real-split cosines built so far; then the
    // bit-reversal permutation of the N/2 complex points.
    int* m_piBitReverse = nullptr;
    // N/4 complex twiddles (cos, -sin pairs) followed by N/4 + 1 real-split twiddles.
    float* m_pfTwiddle = nullptr;
};

// The Accelerate implementation: vDSP's real FFT in the split layout.
class CbvkfFFTAltiVec : public CbvkfFFTBase
{
public:
    static int Create(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow);

    void Forward(float* pfSpec, const float* pfIn) override;
    void Inverse(float* pfOut, const float* pfSpec) override;
    int CreateSetup() override;
    void DestroySetup() override;
    int Init() override;
    ~CbvkfFFTAltiVec() override;

private:
    friend class CbvkfFFTBase;
    CbvkfFFTAltiVec(int iFFTSize, int iInputSize, int iWindowType)
        : CbvkfFFTBase(iFFTSize, iInputSize, iWindowType)
    {
    }

    int m_iLog2Size = 0;
    int m_iStride = 1;
    int m_iHalfSize = 0;
    void* m_Setup = nullptr;
    float* m_pfSplitRe = nullptr;
    float* m_pfSplitIm = nullptr;
    int m_iSetupStatus = 0;
};
