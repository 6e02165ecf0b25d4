// The vocoder's two per-hop decisions on channel 0: which bins are peaks (and which peak governs
// each bin), and which peaks are transient.
#include "PhaseVocoderV3.h"

#include "PhaseVocoderCommon.h"

#include <algorithm>

using namespace pvcommon;

// Finds channel 0's peaks through the shared picker, which fills m_Peaks with peak bins and
// m_BinPeak with the governing peak bin per bin, and returns the count. The transient test reads
// m_BinState row 0, which this method does not write.
int CPhaseVocoderV3::PickPeaks()
{
    const BvkTransientState_t* pBinState = m_BinState.m_ppT[0];
    // Bins that were transient last hop are candidates and peaks whatever their neighbours.
    auto wasTransient = [pBinState](int k)
    { return pBinState[k] == kBvkTransientOnset || pBinState[k] == kBvkTransientPassed; };
    // The band ends at 2s but never past the upper bin. With s = 8 and m_iUpperBin = 12 it covers
    // bins 8 to 11.
    const int s = BandWidth(m_iFFTLength);
    // In the first band above the lowest (bins s to 2s - 1) a candidate needs only a non-negative
    // offset before it; the assignment restarts three list positions back.
    const PeakRules_t rules{std::min(2 * s, m_iUpperBin), 3};
    return pvcommon::PickPeaks({m_PhaseAdvance.m_ppT[0], m_Magnitude.m_ppT[0], m_Peaks.m_ppT[0],
                                m_PeakWork.m_ppT[0], m_BinPeak.m_ppT[0], m_iUpperBin, m_iFFTLength, m_iAnaHop,
                                m_bTwoStage},
                               rules, wasTransient);
}

// Gives each peak a state from its region's spectral change against an older frame and its
// time-weighted centroid. Energy shares, or the synchronisation position, then switch whole groups
// of peaks. It also sets m_iTransientOffset and may set m_bTransparent.
void CPhaseVocoderV3::ClassifyTransients()
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2, s = BandWidth(P), Ha = m_iAnaHop;
    // T1 is the late-energy limit and T2 the onset limit for a peak's centroid. G is the late test
    // on the global centroid: lower in two-stage mode and slightly lower from a stretch of 1.5 on.
    const float T1 = m_bTwoStage ? -0.5f : -0.2f;
    const float T2 = m_bTwoStage ? 0.5f : 0.1f;
    const float G = m_bTwoStage ? -0.5f : (m_fStretch >= 1.5f ? -0.25f : -0.225f);
    // Short hops scale both thresholds. N = 2048 and Ha = 128 give r = 128 / 256 = 0.5, so the
    // late test becomes Cb <= -0.1; hops of N / 8 or more keep r = 1.
    const float r = std::min(1.0f, static_cast<float>(Ha) / static_cast<float>(N / 8));

    const int* piPeaks = m_Peaks.m_ppT[0];
    const int* piMap = m_BinPeak.m_ppT[0];
    const float* M = m_Magnitude.m_ppT[0];
    const float* tw = m_TimeWeighted.m_ppT[0];
    BvkTransientState_t* pState = m_PeakState.m_ppT[0];
    const BvkTransientState_t* pBinState = m_BinState.m_ppT[0];
    float* pfFlux = m_PeakFlux.m_ppT[0];
    float* pfCent = m_Centroid.m_ppT[0];
    float* pfEnergy = m_PeakEnergy.m_ppT[0];
    const int nPeaks = m_iNumPeaks;

    pState[0] = kBvkTransientNone;
    // The history row the flux compares with is the hop count minus one, at least 2, capped at a
    // quarter of the hops per frame plus one and at 31, the last row. N = 2048, Ha = 256 at hop 10
    // give min(9, 3) = 3.
    const int d = std::min(std::min(std::max(m_iHopCount - 1, 2), (N / Ha) / 4 + 1), 31);
    const float* O = m_MagnitudeHistory.m_ppT[d];

    // Lowest band: one region.
    float E = 1e-24f, Eold = 1e-24f, Ehi = 1e-24f, F = 0.0f, S = 0.0f, Elo = 0.0f, Chi = 0.0f;
    // Only transforms of 512 points or more get this pass; below that the lowest entries keep
    // their old values and Elo stays 0.
    if (P >= 512)
    {
        for (int k = 1; k < s; ++k)
        {
            AddSpectralChange(M[k], O[k], F, Eold);
            // The centroid sums are negated, so the late tests compare against negative
            // thresholds.
            S -= tw[k];
            const float e2 = M[k] * M[k];
            E += e2;
            // With s = 8, bins 1 to 4 add only to Elo, while bins 5 to 7 also feed Ehi and Chi,
            // which give Cg.
            if (k <= s / 2)
                Elo += e2;
            else
            {
                Ehi += e2;
                Chi -= tw[k];
            }
        }
        // Flux and centroid cover the whole band; the energy is the lower half averaged over s - 1
        // bins.
        const float fFlux = F / Eold, fCent = S / E, fEnergy = Elo / static_cast<float>(s - 1);
        // The band's values fill entries 0 to s - 2; the region loop then rewrites entry s - 2.
        for (int i = 0; i <= s - 2; ++i)
        {
            pfFlux[i] = fFlux;
            pfCent[i] = fCent;
            pfEnergy[i] = fEnergy;
        }
    }

    // Regions: the bins from where the previous region ended up to the last bin governed by a
    // peak not above this one.
    int j = std::max(s - 2, 0);
    for (int i = std::max(s - 2, 0); i < nPeaks; ++i)
    {
        const int b = piPeaks[i];
        // Starting at 1e-24 makes an empty region give flux and centroid 0 instead of dividing by
        // zero.
        float Fi = 0.0f, Ei = 1e-24f, Eoldi = 1e-24f, Si = 0.0f;
        // j only moves forward, so successive regions never share a bin.
        while (j < H && piMap[j] <= b)
        {
            AddSpectralChange(M[j], O[j], Fi, Eoldi);
            Si -= tw[j];
            Ei += M[j] * M[j];
            ++j;
        }
        Ehi += Ei;
        Chi += Si;
        pfEnergy[i] = Ei;
        pfFlux[i] = Fi / Eoldi;
        // Flux and energy are kept by peak index and the centroid by peak bin, the way the
        // classification loop reads them.
        pfCent[b] = Si / Ei;
    }
    const float Cg = Chi / (Ehi + 1e-24f);
    const float Etot = Elo + Ehi;

    const bool bFirst = m_iHopCount == 1;
    float EA = 0.0f, ET = 0.0f, E3 = 0.0f;
    bool bOnset = false;
    // N = 2048 and Ha = 512 give 1, so the first hop cannot become an onset through the strong
    // branch. Any hop under N / 4 gives 0.
    const int iMinHops = Ha / std::max(N / 4, 1);
    for (int i = 0; i < nPeaks; ++i)
    {
        const int b = piPeaks[i];
        const float Fp = pfFlux[i], Cb = pfCent[b];
        const BvkTransientState_t ps = pBinState[b];
        BvkTransientState_t st;
        // Weak flux is stationary and late energy is held. An early centroid, or a peak held last
        // hop, becomes an onset only if strong. A recent onset is held again while the target
        // stretch differs, and under strong compression the rest pass.
        if (Fp <= 0.75f)
            st = kBvkTransientNone;
        else if (Cb <= T1 * r || Cg <= G)
        {
            // Energy late in the frame: the onset is still ahead.
            st = bFirst ? kBvkTransientOnset : kBvkTransientAhead;
            EA += pfEnergy[i];
        }
        else if (Cb < T2 * r || ps == kBvkTransientAhead)
        {
            // Flux 6 after a non-onset hop is strong. Flux 3 is strong only if the peak was held
            // last hop, so a held peak releases into an onset.
            const bool bStrong =
                (Fp > 5.0f && ps != kBvkTransientOnset) || (Fp <= 5.0f && ps == kBvkTransientAhead);
            if (bStrong && m_iHopCount > iMinHops)
            {
                st = kBvkTransientOnset;
                ET += pfEnergy[i];
                bOnset = true;
            }
            else
                st = kBvkTransientNone;
        }
        else if (ps == kBvkTransientOnset && m_fStretch != m_fCurrentStretch)
        {
            st = kBvkTransientAhead;
            EA += pfEnergy[i];
        }
        else if (m_fCurrentStretch < 0.5f)
        {
            st = kBvkTransientPassed;
            E3 += pfEnergy[i];
        }
        else
            st = bFirst ? kBvkTransientOnset : kBvkTransientNone;
        pState[b] = st;
    }

    auto change = [&](BvkTransientState_t from, BvkTransientState_t to)
    {
        for (int i = 0; i < nPeaks; ++i)
            if (pState[piPeaks[i]] == from)
                pState[piPeaks[i]] = to;
    };

    // Onset position: the loudest sample of the windowed frame, when within a hop of the centre.
    m_iTransientOffset = 0;
    if (bOnset)
    {
        float* pfFrame = m_Work.m_ppT[1];
        // Magnitudes are taken in place, so the work row no longer holds the signed frame.
        bvkfVecAbs(pfFrame, N);
        float fMax = 0.0f;
        int x = 0;
        bvkfVecMaxIdx(pfFrame, &fMax, &x, N);
        // With N = 2048 and Ha = 256, a maximum at 100 gives 100, at 1900 gives -148 and at 1000
        // gives 0.
        m_iTransientOffset = x <= Ha ? x : (x > N - Ha ? x - N : 0);
    }

    // Near the sync point this replaces the energy rules. With Ha = 256 and offset 300, positions
    // 172 to 428 force onsets at the offset, and positions from 429 up to N / 2 hold every onset.
    if (m_iSyncPosition <= N / 2 && m_iSyncPosition >= m_iSyncOffset - Ha / 2 && m_bSyncEnabled)
    {
        if (m_iSyncPosition <= m_iSyncOffset + Ha / 2)
        {
            m_iTransientOffset = m_iSyncOffset;
            change(kBvkTransientAhead, kBvkTransientOnset);
        }
        else
        {
            change(kBvkTransientOnset, kBvkTransientAhead);
            if (m_fStretch == 1.0f)
                m_bTransparent = true;
        }
        return;
    }

    bool bTransparent = false;
    // Onsets carrying over a fifth of the energy pull every held peak into an onset.
    if (ET / Etot > 0.2f)
    {
        change(kBvkTransientAhead, kBvkTransientOnset);
        if (m_fStretch == 1.0f && m_iSyncPosition > -N / 2)
            bTransparent = true;
    }
    // When held energy dominates and the global centroid is late, every onset is held. The early
    // return skips the passed rule and transparency.
    if (EA / Etot > 0.2f && EA > ET && Cg < T1 * r)
    {
        change(kBvkTransientOnset, kBvkTransientAhead);
        return;
    }
    // Passed peaks with over 40% of the energy turn every stationary peak into a passed one.
    if (E3 / Etot > 0.4f)
        change(kBvkTransientNone, kBvkTransientPassed);
    if (bTransparent)
        m_bTransparent = true;
}
