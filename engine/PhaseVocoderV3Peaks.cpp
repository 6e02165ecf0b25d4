// The vocoder's two per-hop decisions on channel 0: which bins are peaks (and which peak governs
// each bin), and which peaks are transient.
#include "PhaseVocoderV3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Works on channel 0. Leaves m_Peaks holding the selected peak bins in ascending order, rewrites
// m_BinPeak so that each bin below U holds the peak that governs it, and returns the peak count.
// In two-stage mode every bin is its own peak.
int CPhaseVocoderV3::PickPeaks()
{
    const int U = m_iUpperBin, P = m_iFFTLength, H = P / 2, s = BandWidth(), Ha = m_iAnaHop;
    int* piPeaks = m_Peaks.m_ppT[0];
    int* piRes = m_PeakWork.m_ppT[0];
    int* piMap = m_BinPeak.m_ppT[0];
    const float* a = m_PhaseAdvance.m_ppT[0];
    const float* M = m_Magnitude.m_ppT[0];
    const BvkTransientState_t* pBinState = m_BinState.m_ppT[0];
    auto wasTransient = [pBinState](int k)
    { return pBinState[k] == kBvkTransientOnset || pBinState[k] == kBvkTransientPassed; };

    // When no candidate lies below P / 64, r becomes 1 without piRes[0] being written, so this
    // preset makes bin 1 the first result.
    piRes[0] = 1;
    if (m_bTwoStage)
    {
        for (int k = 0; k < U; ++k)
            piPeaks[k] = piMap[k] = k;
        return U;
    }
    // Below one bin there is nothing to lock to (and U - 1 would not be a bin).
    if (U < 1)
        return 0;

    // Reassigned bin: the bin whose centre frequency matches the measured advance.
    const float fScale = static_cast<float>(P) / (static_cast<float>(Ha) * 6.2831855f);
    // Bin m advances 2 pi m Ha / P radians per hop, so m = a[k] P / (2 pi Ha), rounded. P = 1024,
    // Ha = 256 and a[k] = pi give bin 2. Targets below 1 keep their own bin; those at or above H
    // become H - 1.
    for (int k = 0; k < U; ++k)
    {
        const int m = static_cast<int>(std::floor(a[k] * fScale + 0.5f));
        piMap[k] = m < 1 ? k : (m >= H ? H - 1 : m);
    }

    // Candidates: fixed points of the reassignment, and bins that were transient last hop.
    int* piCand = piPeaks;
    // Candidates are written into the peak list itself. Kept peaks go to piRes and are copied back
    // only after every candidate has been read.
    int n = 0;
    if (P >= 512)
        for (int k = 1; k < std::min(s, U); ++k)
            piCand[n++] = k;
    int iPrev = 0; // the offset before bin s counts as non-negative
    const int iEnd1 = std::min(2 * s, U);
    // A fixed point is where the offset piMap[k] - k falls to zero or below after being positive,
    // so that its neighbours point at it. Below 2s, a preceding zero offset also counts.
    for (int k = s; k < iEnd1; ++k)
    {
        const int d = piMap[k] - k;
        if ((d <= 0 && iPrev >= 0) || wasTransient(k))
            piCand[n++] = k;
        iPrev = d;
    }
    for (int k = std::max(2 * s, s); k < U; ++k)
    {
        const int d = piMap[k] - k;
        if ((d <= 0 && iPrev > 0) || wasTransient(k))
            piCand[n++] = k;
        iPrev = d;
    }

    int iCount;
    if (n == 0)
    {
        piPeaks[0] = U - 1;
        iCount = 1;
    }
    else
    {
        // Low band: every candidate is kept.
        int r = 0;
        while (r < n && piCand[r] < P / 64)
        {
            piRes[r] = piCand[r];
            ++r;
        }
        int i = r;
        if (r == 0)
            r = i = 1;
        // The candidate at index 1 is kept when there are only two candidates, when the next one
        // is not louder, or when the first one is louder than it.
        if (i == 1)
        {
            if (n > 1 && (n < 3 || M[piCand[2]] <= M[piCand[1]] || M[piCand[0]] > M[piCand[1]]))
                piRes[r++] = piCand[1];
            i = 2;
        }

        // Middle band: a candidate is kept when it is not lower than the edges of its region.
        if (i < n && piCand[i] < P / 8)
        {
            // This finds the first region's lower edge by walking down while bins are reassigned
            // closer to this candidate than to the one before it.
            const int iCur0 = piCand[i];
            const int iPrevCand = piCand[i - 1];
            int b = std::max(iCur0, 1);
            while (b > 0 && std::abs(piMap[b] - iCur0) < std::abs(piMap[b] - iPrevCand))
                --b;
            int lo = b + 1;
            while (i < n && piCand[i] < P / 8)
            {
                const int iCur = piCand[i];
                const int c = std::max(iCur, 1);
                const bool bHasNext = i + 1 < n;
                const int nx = bHasNext ? piCand[i + 1] : 0;
                int hi;
                // The upper edge is the last bin reassigned closer to this candidate than to the
                // next one, capped at U - 2 and H - 2. Without a next candidate, it runs to that
                // cap.
                for (int e = c;; ++e)
                {
                    if (e >= H - 1 || (bHasNext && std::abs(piMap[e] - iCur) >= std::abs(piMap[e] - nx)))
                    {
                        hi = std::min(e - 1, U - 2);
                        break;
                    }
                    if (e >= U - 2)
                    {
                        hi = U - 2;
                        break;
                    }
                }
                hi = std::max(hi, 0);
                if (M[c] >= M[std::min(lo, H)] && M[c] >= M[hi])
                    piRes[r++] = c;
                lo = hi + 1;
                ++i;
            }
        }

        // Upper band: local maxima among the candidates, and last hop's transients.
        for (i = std::max(i, 1); i < n && piCand[i] < U; ++i)
        {
            const int c = piCand[i];
            const bool bNextLower = i + 1 >= n || M[piCand[i + 1]] <= M[c];
            if ((bNextLower && M[piCand[i - 1]] <= M[c]) || wasTransient(c))
                piRes[r++] = c;
        }

        // The list ends with U - 1, appended after the last selected peak (never in its place, so
        // the strongest high partial keeps its own rotation).
        if (r == 0)
            iCount = n;
        else
        {
            std::copy(piRes, piRes + r, piPeaks);
            iCount = r;
        }
        // A list that already fills all H slots has its last entry replaced, so the count never
        // exceeds H.
        if (piPeaks[iCount - 1] != U - 1)
        {
            if (iCount < H)
                piPeaks[iCount++] = U - 1;
            else
                piPeaks[iCount - 1] = U - 1;
        }
    }

    // Assignment: each bin goes to the peak nearest its reassigned bin (ties to the lower peak).
    int i = 1;
    for (int k = 0; k < U; ++k)
    {
        const int t = piMap[k];
        for (;;)
        {
            if (i >= iCount || piPeaks[i] == 0 || std::abs(t - piPeaks[i - 1]) <= std::abs(t - piPeaks[i]))
            {
                piMap[k] = piPeaks[i - 1];
                break;
            }
            ++i;
        }
        // The walk steps back three peaks, but not below index 1, because a higher bin may be
        // reassigned lower than its neighbour. For example, i = 6 becomes 3 and i = 2 becomes 1.
        i = std::max(i, 4) - 3;
    }
    return iCount;
}

// For each peak region, this measures flux against an older magnitude frame, a time centroid and
// the energy, and sets each peak bin's state. The sync position and group energy votes then adjust
// those states. It needs this hop's PickPeaks results.
void CPhaseVocoderV3::ClassifyTransients()
{
    const int N = m_iFFTSize, P = m_iFFTLength, H = P / 2, s = BandWidth(), Ha = m_iAnaHop;
    const float T1 = m_bTwoStage ? -0.5f : -0.2f;
    const float T2 = m_bTwoStage ? 0.5f : 0.1f;
    const float G = m_bTwoStage ? -0.5f : (m_fStretch >= 1.5f ? -0.25f : -0.225f);
    // N = 2048 and Ha = 128 give r = 0.5, so T1 * r = -0.1 outside two-stage mode.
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
    // The comparison frame lies hop count minus one hops back, at least 2, at most (N / Ha) / 4 +
    // 1 and at most 31. N = 2048, Ha = 256 and hop 10 give 3.
    const int d = std::min(std::min(std::max(m_iHopCount - 1, 2), (N / Ha) / 4 + 1), 31);
    const float* O = m_MagnitudeHistory.m_ppT[d];

    // Lowest band: one region.
    float E = 1e-24f, Eold = 1e-24f, Ehi = 1e-24f, F = 0.0f, S = 0.0f, Elo = 0.0f, Chi = 0.0f;
    if (P >= 512)
    {
        for (int k = 1; k < s; ++k)
        {
            const float diff = M[k] - O[k];
            const float sq = diff * diff;
            if (sq > 1e-14f)
                F += sq;
            Eold += O[k] * O[k];
            S -= tw[k];
            const float e2 = M[k] * M[k];
            E += e2;
            if (k <= s / 2)
                Elo += e2;
            else
            {
                Ehi += e2;
                Chi -= tw[k];
            }
        }
        const float fFlux = F / Eold, fCent = S / E, fEnergy = Elo / static_cast<float>(s - 1);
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
    // Each peak from index s - 2 on takes the bins from j up to the last bin it governs, so j
    // passes through the spectrum once. The centroid is stored by peak bin, flux and energy by
    // peak index.
    for (int i = std::max(s - 2, 0); i < nPeaks; ++i)
    {
        const int b = piPeaks[i];
        float Fi = 0.0f, Ei = 1e-24f, Eoldi = 1e-24f, Si = 0.0f;
        while (j < H && piMap[j] <= b)
        {
            const float diff = M[j] - O[j];
            const float sq = diff * diff;
            if (sq > 1e-14f)
                Fi += sq;
            Eoldi += O[j] * O[j];
            Si -= tw[j];
            Ei += M[j] * M[j];
            ++j;
        }
        Ehi += Ei;
        Chi += Si;
        pfEnergy[i] = Ei;
        pfFlux[i] = Fi / Eoldi;
        pfCent[b] = Si / Ei;
    }
    const float Cg = Chi / (Ehi + 1e-24f);
    const float Etot = Elo + Ehi;

    const bool bFirst = m_iHopCount == 1;
    float EA = 0.0f, ET = 0.0f, E3 = 0.0f;
    bool bOnset = false;
    const int iMinHops = Ha / std::max(N / 4, 1);
    for (int i = 0; i < nPeaks; ++i)
    {
        const int b = piPeaks[i];
        const float Fp = pfFlux[i], Cb = pfCent[b];
        const BvkTransientState_t ps = pBinState[b];
        BvkTransientState_t st;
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
        bvkfVecAbs(pfFrame, N);
        float fMax = 0.0f;
        int x = 0;
        bvkfVecMaxIdx(pfFrame, &fMax, &x, N);
        // With N = 2048 and Ha = 256, a maximum at sample 100 gives 100, at 1900 gives -148, and
        // at 1000 gives 0.
        m_iTransientOffset = x <= Ha ? x : (x > N - Ha ? x - N : 0);
    }

    // A sync point near m_iSyncOffset overrides the energy votes. Within half a hop of it, the
    // onset is fixed there; later than that, onsets are pushed back to ahead.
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
    // When onset peaks hold over 20% of the energy, every ahead peak is promoted. A larger ahead
    // share over 20%, with the global centroid below T1 * r, demotes every onset instead and
    // returns before the transparent flag is set.
    if (ET / Etot > 0.2f)
    {
        change(kBvkTransientAhead, kBvkTransientOnset);
        if (m_fStretch == 1.0f && m_iSyncPosition > -N / 2)
            bTransparent = true;
    }
    if (EA / Etot > 0.2f && EA > ET && Cg < T1 * r)
    {
        change(kBvkTransientOnset, kBvkTransientAhead);
        return;
    }
    if (E3 / Etot > 0.4f)
        change(kBvkTransientNone, kBvkTransientPassed);
    if (bTransparent)
        m_bTransparent = true;
}
