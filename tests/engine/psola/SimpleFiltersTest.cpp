// The first-order filters: exact impulse and step sequences, state carried across calls.
#include "psola/SimpleFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Runs a newly created FIR filter over the whole input in one call, so every case starts from zero
// state; Create must return 0.
std::vector<float> runFir(float a, const std::vector<float>& x)
{
    CSimpleFIRFilter* p = nullptr;
    EXPECT_EQ(CSimpleFIRFilter::Create(p, a), 0);
    std::vector<float> y(x.size());
    p->Process(x.data(), y.data(), static_cast<int>(x.size()));
    CSimpleFIRFilter::Destroy(p);
    return y;
}
} // namespace

TEST(SimpleFilters, FirImpulseAndStep)
{
    // y[n] = 0.5 x[n] - 0.5 x[n-1]
    const std::vector<float> h = runFir(-0.5f, {1, 0, 0, 0});
    // The impulse shows the form: gain 1 - |a| on the current input and weight a on the previous
    // one, so a = -0.5 gives 0.5 then -0.5.
    EXPECT_EQ(h, (std::vector<float>{0.5f, -0.5f, 0.0f, 0.0f}));
    const std::vector<float> s = runFir(-0.5f, {3, 3, 3, 3});
    // A constant input cancels after the first sample, 0.5 * 3 - 0.5 * 3 = 0; the first output
    // meets the zero state and gives 1.5.
    EXPECT_EQ(s, (std::vector<float>{1.5f, 0.0f, 0.0f, 0.0f}));
    // Another coefficient: gain 1 - |a|, weight a on the previous input.
    const std::vector<float> h2 = runFir(0.25f, {1, 2, 0});
    // Traced: 0.75 * 1 = 0.75; 0.75 * 2 + 0.25 * 1 = 1.75; 0 + 0.25 * 2 = 0.5.
    EXPECT_EQ(h2, (std::vector<float>{0.75f, 1.75f, 0.5f}));
}

TEST(SimpleFilters, IirStepAndSilence)
{
    CSimpleIIRFilter* p = nullptr;
    ASSERT_EQ(CSimpleIIRFilter::Create(p, -0.9f), 0);
    std::vector<float> step(40, 1.0f), y(40);
    p->Process(step.data(), y.data(), 40);
    for (int n = 0; n < 40; ++n)
        EXPECT_NEAR(y[n], 1.0 - std::pow(0.9, n + 1), 1e-6) << n;
    CSimpleIIRFilter::Destroy(p);

    // Silence after creation: the anti-denormal offset accumulates towards 1e-23.
    ASSERT_EQ(CSimpleIIRFilter::Create(p, -0.9f), 0);
    std::vector<float> zero(200, 0.0f), z(200);
    p->Process(zero.data(), z.data(), 200);
    // Each step adds 1e-24 to 0.9 times the last output, so y settles where y = 0.9 y + 1e-24, at
    // 1e-23.
    EXPECT_FLOAT_EQ(z[0], 1e-24f);
    EXPECT_FLOAT_EQ(z[1], 1.9e-24f);
    EXPECT_NEAR(z[199], 1e-23, 1e-27);
    CSimpleIIRFilter::Destroy(p);
}

// Blocks split with empty or negative counts between them must match one whole call exactly,
// because state carries across calls.
TEST(SimpleFilters, SplitCallsEqualOneCallAndEmptyCallsKeepState)
{
    std::vector<float> x(37);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.7f * static_cast<float>(i)) + 0.3f;
    CSimpleFIRFilter *f1 = nullptr, *f2 = nullptr;
    CSimpleIIRFilter *i1 = nullptr, *i2 = nullptr;
    CSimpleFIRFilter::Create(f1, -0.5f);
    CSimpleFIRFilter::Create(f2, -0.5f);
    CSimpleIIRFilter::Create(i1, -0.9f);
    CSimpleIIRFilter::Create(i2, -0.9f);
    std::vector<float> a(37), b(37), c(37), d(37);
    f1->Process(x.data(), a.data(), 37);
    i1->Process(x.data(), c.data(), 37);
    f2->Process(x.data(), b.data(), 13);
    f2->Process(x.data(), b.data(), 0); // nothing happens
    f2->Process(x.data() + 13, b.data() + 13, 24);
    i2->Process(x.data(), d.data(), 20);
    i2->Process(x.data(), d.data(), -3);
    i2->Process(x.data() + 20, d.data() + 20, 17);
    EXPECT_EQ(a, b);
    EXPECT_EQ(c, d);
    // In place.
    std::vector<float> inPlace = x;
    CSimpleFIRFilter* f3 = nullptr;
    CSimpleFIRFilter::Create(f3, -0.5f);
    f3->Process(inPlace.data(), inPlace.data(), 37);
    EXPECT_EQ(inPlace, a);
    CSimpleFIRFilter::Destroy(f1);
    CSimpleFIRFilter::Destroy(f2);
    CSimpleFIRFilter::Destroy(f3);
    CSimpleIIRFilter::Destroy(i1);
    CSimpleIIRFilter::Destroy(i2);
    EXPECT_EQ(CSimpleFIRFilter::Destroy(nullptr), 0);
    EXPECT_EQ(CSimpleIIRFilter::Destroy(nullptr), 0);
}
