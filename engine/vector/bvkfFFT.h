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
    template <class T> static int CreateObject(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow);

    int m_iFFTSize = 0;
    int m_iInputSize = 0;
    float* m_pfWindow = nullptr;
    int m_iWindowType = 0;
    float* m_pfTemp = nullptr;
};

// Tables of the generic transform, all inside CbvkfFFTGen's m_pfTwiddle.
struct BvkfFFTPlan_t
{
    int iM = 0;           // complex points, N/2
    int nRadix4 = 0;      // radix-4 stages
    bool bRadix2 = false; // a last radix-2 stage (log2 M odd)
    // Per radix-4 stage t (m = M / 4^(t+1) values each): Re w^p, Im w^p, Re w^2p, Im w^2p,
    // Re w^3p, Im w^3p with w = e^(-2 pi i / 4m).
    const float* apfStage[16] = {};
    // Stage 1's rows with each value repeated for its four columns (M/4 values each), for vector
    // widths above 4.
    const float* pfStride4 = nullptr;
    // e^(-2 pi i k / N) for k = 0 .. N/4: real parts, then imaginary parts.
    const float* pfSplitRe = nullptr;
    const float* pfSplitIm = nullptr;
};

// One instruction set's form of the generic transform. pfWork: 2N floats of scratch; nOut: the
// number of samples Inverse writes.
struct BvkfFFTKernel_t
{
    void (*pForward)(const BvkfFFTPlan_t& P, float* pfSpec, const float* pfIn, float* pfWork, int nOut);
    void (*pInverse)(const BvkfFFTPlan_t& P, float* pfOut, const float* pfSpec, float* pfWork, int nOut);
    int iWidth; // floats per vector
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

    // Instruction sets of the transform. Each object takes the widest one the processor has, its
    // size allows and the limit admits; all give the same result within float rounding.
    enum
    {
        kInstrScalar = 0,
        kInstrSse2 = 1,
        kInstrAvx2 = 2
    };
    // Caps the instruction set of objects created afterwards (tests compare the forms); returns
    // the previous cap.
    static int LimitInstructionSet(int iMax);
    int GetInstructionSet() const { return m_iInstructionSet; }

private:
    friend class CbvkfFFTBase;
    CbvkfFFTGen(int iFFTSize, int iInputSize, int iWindowType)
        : CbvkfFFTBase(iFFTSize, iInputSize, iWindowType)
    {
    }
    void BuildTables();
    float* Work() const;

    // Entry 0: complex twiddles built so far, entry 1: real-split twiddles built so far (the
    // tables are built by the first transform). The self-sorting stages need no permutation.
    int* m_piBitReverse = nullptr;
    // The tables that m_Plan points into.
    float* m_pfTwiddle = nullptr;
    BvkfFFTPlan_t m_Plan;
    const BvkfFFTKernel_t* m_pKernel = nullptr;
    int m_iInstructionSet = kInstrScalar;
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
