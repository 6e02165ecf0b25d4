/*
 * Tests the AAX side of the plug-in against a recording collection and a test host. Registration
 * must describe one effect with exact names, properties and procedures, and must report each
 * failure. The JUCE wrapper must expose the processor's parameters and mirror values both ways.
 * Three kinds of chunk are checked: a TCE chunk is recognised by its header and sets Stretch from
 * big-endian lengths, the JUCE chunk is one zero byte, and the parameter chunk has a fixed layout
 * of 36-byte entries that is applied whole or not at all. Each wrapper comes from makeWrapper,
 * which binds it to a TestHost before Initialize.
 */
#include "TestHost.h"

#include <AAX_Registry.h>
#include <EffectDescription.h>
#include <JuceAAXWrapper.h>
#include <OfflineHostProcessor.h>
#include <PluginProcessor.h>
#include <StubAudioProcessor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace brenvik;
using AAXClasses::JuceAAX_Processor;

namespace
{
void deliverUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Creates the wrapper through its factory, points the test host at it as the effect parameters,
// then initialises it with that host and checks that this succeeds.
std::unique_ptr<JuceAAX_Processor> makeWrapper(TestHost& host)
{
    std::unique_ptr<JuceAAX_Processor> wrapper(dynamic_cast<JuceAAX_Processor*>(JuceAAX_Processor::Create()));
    host.effectParameters = wrapper.get();
    EXPECT_EQ(wrapper->Initialize(&host), AAX_SUCCESS);
    return wrapper;
}

double hostValue(JuceAAX_Processor& w, const char* id)
{
    // Starts at −1 so a failed read shows as a value outside 0 to 1.
    double v = -1.0;
    EXPECT_EQ(w.GetParameterNormalizedValue(id, &v), AAX_SUCCESS) << id;
    return v;
}

float stretchOf(JuceAAX_Processor& w)
{
    // Reads Stretch in plain units from the processor behind the wrapper, not from the host's
    // stored normalised value.
    return findAudioParameterFloat(*w.getPluginInstance(), "Stretch")->getPlainValue();
}
} // namespace

TEST(Registration, DescribesOneAudioSuiteEffectExactly)
{
    AAX_CRecordingCollection collection;
    // Runs the description entry point against a collection that records what it is given.
    EXPECT_EQ(AAX_RegisterPlugIn(&describeEffects, &collection), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    EXPECT_EQ(collection.effects[0].id, "com.brenvik.fluxanoAAXAS");
    const auto& d = *collection.effects[0].descriptor;
    EXPECT_EQ(d.names, (std::vector<std::string>{"fluxanoAAX2", "fluxanoAAX", "flxanoq"}));
    EXPECT_EQ(d.categories, std::vector<uint32_t>{4});
    ASSERT_NE(d.properties, nullptr);
    // The full property list in the order it was set. Any extra, missing or reordered property
    // fails the comparison.
    const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue>> properties = {
        {11, 0x4272766b}, {12, 0x666c7578}, {14, 0x62664153}, {101, 1}, {102, 0},
        {113, 8},         {114, 8},         {115, 1},         {304, 1}};
    EXPECT_EQ(d.properties->properties, properties);
    // Three procedures, each checked below by the object it creates.
    ASSERT_EQ(d.procs.size(), 3u);
    EXPECT_EQ(d.procs[0].second, 1);
    EXPECT_EQ(d.procs[1].second, 0);
    EXPECT_EQ(d.procs[2].second, 3);
    EXPECT_EQ(collection.manufacturerName, "brenvik");
    EXPECT_EQ(collection.packageNames, (std::vector<std::string>{"fluxanoAAX2", "fluxanoAAX"}));
    EXPECT_EQ(collection.packageVersion, 0x00020301u);

    // The procedures make the objects they are registered for.
    std::unique_ptr<IACFUnknown> parameters(d.FindProc(AAX_ProcPtrID_Create_EffectParameters)());
    // Each created object is owned by a unique_ptr and deleted at the end of the test.
    EXPECT_NE(dynamic_cast<JuceAAX_Processor*>(parameters.get()), nullptr);
    std::unique_ptr<IACFUnknown> hostProcessor(d.FindProc(AAX_ProcPtrID_Create_HostProcessor)());
    EXPECT_NE(dynamic_cast<brenvikTCE::OfflineHostProcessor*>(hostProcessor.get()), nullptr);
    std::unique_ptr<IACFUnknown> gui(d.FindProc(AAX_ProcPtrID_Create_EffectGUI)());
    EXPECT_NE(dynamic_cast<AAXClasses::JuceAAX_GUI*>(gui.get()), nullptr);
}

TEST(Registration, FailuresAreReported)
{
    AAX_CRecordingCollection noDescriptor;
    noDescriptor.failDescriptors = true;
    // A descriptor that cannot be made fails the whole registration, and no effect is recorded.
    EXPECT_EQ(AAX_RegisterPlugIn(&describeEffects, &noDescriptor), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(noDescriptor.effects.empty());

    // Without a property map the effect would lack its IDs: a failed description, not a success.
    AAX_CRecordingCollection noPropertyMap;
    noPropertyMap.failPropertyMaps = true;
    EXPECT_EQ(AAX_RegisterPlugIn(&describeEffects, &noPropertyMap), AAX_ERROR_NULL_OBJECT);

    // A refused effect is a failed description, not a success.
    AAX_CRecordingCollection refusing;
    refusing.addEffectResult = AAX_ERROR_UNIMPLEMENTED;
    // The collection's own error code is passed through unchanged.
    EXPECT_EQ(AAX_RegisterPlugIn(&describeEffects, &refusing), AAX_ERROR_UNIMPLEMENTED);

    // An exception thrown from the description is caught at the entry point and turned into a
    // result code, whose value the next line pins.
    EXPECT_EQ(AAX_RegisterPlugIn([](AAX_ICollection*) -> AAX_Result
                                 { throw std::runtime_error("description failed"); },
                                 &refusing),
              AAX_RESULT_UNHANDLED_EXCEPTION);
    EXPECT_EQ(AAX_RESULT_UNHANDLED_EXCEPTION, static_cast<AAX_Result>(0x8000FFFF));
}

TEST(Wrapper, ExposesTheParametersAndMirrorsChangesBothWays)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    int32_t count = 0;
    wrapper->GetNumberOfParameters(&count);
    // Five processor parameters plus the host's Master Bypass. The processor parameters take their
    // index as ID.
    ASSERT_EQ(count, 6);
    const char* ids[] = {"0", "1", "2", "3", "4", "Master Bypass"};
    const char* names[] = {"Stretch", "Pitch", "Voicing", "Mode", "FormantPreservation", "Master Bypass"};
    for (int i = 0; i < 6; ++i)
    {
        AAX_CString id, name;
        wrapper->GetParameterID(i, &id);
        EXPECT_EQ(id.StdString(), ids[i]);
        wrapper->GetParameterName(id.Get(), &name);
        EXPECT_EQ(name.StdString(), names[i]);
    }
    // Stretch's default plain 1 reaches the host as normalised 0.2.
    EXPECT_NEAR(hostValue(*wrapper, "0"), 0.2, 1e-7);
    // The controller's sample rate reached the processor.
    EXPECT_EQ(wrapper->getPluginInstance()->getSampleRate(), 44100.0);

    // Host to processor, and the host's store keeps what the parameter took.
    EXPECT_EQ(wrapper->SetParameterNormalizedValue("0", 0.5), AAX_SUCCESS);
    // Normalised 0.5 from the host becomes plain 0.25 + 3.75 × 0.5 = 2.125.
    EXPECT_FLOAT_EQ(stretchOf(*wrapper), 0.25f + 3.75f * 0.5f);
    wrapper->SetParameterNormalizedValue("0", std::numeric_limits<double>::quiet_NaN());
    // The parameter refuses NaN, and the host's stored value stays at the 0.5 the parameter holds.
    EXPECT_EQ(hostValue(*wrapper, "0"), 0.5);
    // An unknown ID gives a null-object error.
    EXPECT_EQ(wrapper->SetParameterNormalizedValue("7", 0.5), AAX_ERROR_NULL_OBJECT);

    // Processor to host.
    findAudioParameterFloat(*wrapper->getPluginInstance(), "Pitch")->setPlainValueNotifyingHost(2.0f);
    // Pitch at plain 2 reaches the host as (2 − 0.25) / 3.75 = 7/15.
    EXPECT_NEAR(hostValue(*wrapper, "1"), 7.0 / 15.0, 1e-6);

    // Text both ways through the parameter.
    AAX_CString text;
    // Normalised 1 is plain 4, shown as "4" by the parameter's own text.
    wrapper->GetParameterValueString("0", 1.0, &text);
    EXPECT_EQ(text.StdString(), "4");
    double fromText = 0;
    wrapper->GetParameterNormalizedValueFromString("0", AAX_CString("2"), &fromText);
    EXPECT_NEAR(fromText, 7.0 / 15.0, 1e-6);
    deliverUpdates();
}

TEST(TCEChunk, SetsStretchAndTellsTheHost)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    struct Case
    {
        const char* what;
        int64_t source, target;
        AAX_Result result;
        float stretch; // 0: unchanged
    } cases[] = {
        {"twice as long", 44100, 88200, AAX_SUCCESS, 2.0f},
        {"beyond 4 is clamped", 1000, 100000, AAX_SUCCESS, 4.0f},
        {"below 0.25 is clamped", 1000, 10, AAX_SUCCESS, 0.25f},
        {"source 0", 0, 1000, AAX_ERROR_MALFORMED_CHUNK, 0.0f},
        {"target 0", 44100, 0, AAX_ERROR_MALFORMED_CHUNK, 0.0f},
        {"target -1", 44100, -1, AAX_ERROR_MALFORMED_CHUNK, 0.0f},
        {"both below 1", -5, 0, AAX_ERROR_MALFORMED_CHUNK, 0.0f},
        {"most negative source", std::numeric_limits<int64_t>::min(), 10, AAX_ERROR_MALFORMED_CHUNK, 0.0f}};
    for (const auto& k : cases)
    {
        // Reset before each case, so an unchanged Stretch reads as 1.
        wrapper->SetParameterNormalizedValue("0", 0.2); // Stretch 1
        auto chunk = makeTCEChunk(k.source, k.target);
        // The chunk is recognised by its header alone, whatever ID it is set under.
        EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("xxxx"), chunk.get()), k.result) << k.what;
        // In the clamped cases, 100000 / 1000 = 100 ends at 4 and 10 / 1000 = 0.01 ends at 0.25.
        EXPECT_FLOAT_EQ(stretchOf(*wrapper), k.stretch == 0.0f ? 1.0f : k.stretch) << k.what;
        if (k.stretch != 0.0f)
        {
            // The host holds Stretch normalised, for example (2 − 0.25) / 3.75 ≈ 0.467 for the
            // first case.
            EXPECT_NEAR(hostValue(*wrapper, "0"), (k.stretch - 0.25) / 3.75, 1e-6); // the host was told
        }
    }
    deliverUpdates();
}

namespace
{
// A processor with the TC/E entry, answering as it is told.
struct StubTCEProcessor : testsupport::StubAudioProcessor, TCEOfflineAudioProcessor
{
    // The value setTceLengths returns. Every call is recorded so a test can see which lengths
    // arrived.
    bool answer = true;
    std::vector<std::pair<double, double>> calls;
    bool setTceLengths(double source, double target) override
    {
        calls.emplace_back(source, target);
        return answer;
    }
};
} // namespace

TEST(TCEChunk, AProcessorThatCannotTakeTheLengthsIsUnimplemented)
{
    testsupport::StubAudioProcessor withoutTCE;
    StubTCEProcessor refusing, taking;
    refusing.answer = false; // as the plug-in's processor does without a "Stretch" parameter
    struct Case
    {
        const char* what;
        juce::AudioProcessor* processor;
        int64_t source;
        AAX_Result result;
    } cases[] = {{"no processor", nullptr, 1000, AAX_ERROR_UNIMPLEMENTED},
                 {"a processor without the TC/E entry", &withoutTCE, 1000, AAX_ERROR_UNIMPLEMENTED},
                 {"the factor cannot be set", &refusing, 1000, AAX_ERROR_UNIMPLEMENTED},
                 {"the factor is set", &taking, 1000, AAX_SUCCESS},
                 {"a malformed chunk is refused first", nullptr, 0, AAX_ERROR_MALFORMED_CHUNK}};
    for (const auto& k : cases)
    {
        auto chunk = makeTCEChunk(k.source, 3000);
        AAX_Result result = 12345;
        // SetTCELengthChunk returns true in each case and reports the outcome in result. Seeding
        // result with 12345 makes a case fail if it leaves result unwritten.
        EXPECT_TRUE(AAXClasses::SetTCELengthChunk(k.processor, *chunk.get(), result)) << k.what;
        EXPECT_EQ(result, k.result) << k.what;
    }
    // The refusing and the taking processor each saw exactly one call, with the lengths as
    // doubles. The malformed case, with its null processor, is refused before any processor is
    // needed.
    const std::vector<std::pair<double, double>> lengths = {{1000.0, 3000.0}};
    EXPECT_EQ(refusing.calls, lengths);
    EXPECT_EQ(taking.calls, lengths);
}

TEST(TCEChunk, LengthsAreBigEndian)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    // A 16-byte data record whose header is written by the plug-in's own function. The bytes below
    // fill it with two eight-byte lengths.
    ChunkRecord chunk(16);
    brenvik::fluxanoAAX::writeTCEChunkHeader(*chunk.get());
    const unsigned char bytes[16] = {0, 0, 0, 0, 0, 0, 0xAC, 0x44, 0, 0, 0, 0, 0, 1, 0x58, 0x88};
    std::memcpy(chunk.get()->fData, bytes, 16); // 44100 -> 88200
    // Read little-endian, these bytes would give other lengths, so a Stretch of 2 shows they were
    // read big-endian.
    EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("GTCE"), chunk.get()), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(stretchOf(*wrapper), 2.0f);
    deliverUpdates();
}

TEST(TCEChunk, AnyOtherHeaderIsNotTaken)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    using Mutate = void (*)(AAX_SPlugInChunk&);
    // Each mutation changes one header field of an otherwise valid TCE chunk.
    const Mutate mutations[] = {
        [](AAX_SPlugInChunk& c) { c.fSize = 17; },
        [](AAX_SPlugInChunk& c) { c.fVersion = 2; },
        [](AAX_SPlugInChunk& c) { c.fManufacturerID = AAX_FourCC("Brvq"); },
        [](AAX_SPlugInChunk& c) { c.fProductID = AAX_FourCC("flax"); },
        [](AAX_SPlugInChunk& c) { c.fPlugInID = AAX_FourCC("bfRT"); },
        [](AAX_SPlugInChunk& c) { c.fChunkID = AAX_FourCC("GTCF"); },
        [](AAX_SPlugInChunk& c) { c.fName[0] = 'x'; },
    };
    for (auto mutate : mutations)
    {
        auto chunk = makeTCEChunk(1000, 2000);
        mutate(*chunk.get());
        // Not the TC/E branch: an unknown chunk goes to the SDK, which does not know it either.
        EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("GTCE"), chunk.get()), AAX_ERROR_UNIMPLEMENTED);
        // Stretch stays at its default 1, so nothing of the chunk was applied.
        EXPECT_FLOAT_EQ(stretchOf(*wrapper), 1.0f);
    }
}

TEST(Chunks, NullChunkIsRefused)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    // A null record is refused with the same error whatever the ID.
    for (AAX_CTypeID id : {AAX_FourCC("GTCE"), AAX_FourCC("juce"), AAX_FourCC("elck")})
        EXPECT_EQ(wrapper->SetChunk(id, nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST(Chunks, JuceChunkIsOneZeroByteAndIgnoredComingBack)
{
    TestHost host;
    auto wrapper = makeWrapper(host);
    uint32_t size = 0;
    ASSERT_EQ(wrapper->GetChunkSize(AAX_FourCC("juce"), &size), AAX_SUCCESS);
    // The size asked for is that of a chunk record holding one data byte.
    EXPECT_EQ(size, AAX_ChunkRecordSize(1));
    ChunkRecord chunk(1);
    ASSERT_EQ(wrapper->GetChunk(AAX_FourCC("juce"), chunk.get()), AAX_SUCCESS);
    EXPECT_EQ(chunk.get()->fSize, 1);
    EXPECT_EQ(chunk.get()->fData[0], 0);

    // Voicing is set to 0.8 before the junk is sent, so any change made by the restore would show.
    wrapper->SetParameterNormalizedValue("2", 0.8);
    ChunkRecord junk(4);
    junk.get()->fSize = 4;
    std::memcpy(junk.get()->fData, "abcd", 4);
    // Any data under this ID is accepted and then ignored.
    EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("juce"), junk.get()), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(static_cast<float>(hostValue(*wrapper, "2")), 0.8f);
    deliverUpdates();
}

namespace
{
// The chunk written into a record that holds fill bytes before (a host need not zero it).
ChunkRecord getParameterChunk(JuceAAX_Processor& w, char fill = 0)
{
    // GetChunkSize gives the whole record size, header included, while ChunkRecord is built from
    // the data size alone.
    uint32_t size = 0;
    EXPECT_EQ(w.GetChunkSize(AAX_CHUNK_ID_PARAMETERS, &size), AAX_SUCCESS);
    ChunkRecord chunk(static_cast<int32_t>(size - AAX_kChunkHeaderSize));
    // Pre-filling every byte shows whether GetChunk writes the whole record, padding included.
    std::fill(chunk.bytes.begin(), chunk.bytes.end(), fill);
    EXPECT_EQ(w.GetChunk(AAX_CHUNK_ID_PARAMETERS, chunk.get()), AAX_SUCCESS);
    return chunk;
}

// Copies the bytes out with memcpy, so reads at any offset need no alignment.
template <typename T> T readAt(const ChunkRecord& chunk, size_t offset)
{
    T value{};
    std::memcpy(&value, chunk.bytes.data() + offset, sizeof(T));
    return value;
}
} // namespace

TEST(ParameterChunk, RoundTripBetweenTwoInstances)
{
    TestHost hostA, hostB;
    auto a = makeWrapper(hostA);
    auto b = makeWrapper(hostB);
    a->SetParameterNormalizedValue("0", 0.6);
    a->SetParameterNormalizedValue("1", 0.1);
    a->SetParameterNormalizedValue("2", 0.25);
    a->SetParameterNormalizedValue("4", 1.0);
    a->SetParameterNormalizedValue("Master Bypass", 1.0);
    auto chunk = getParameterChunk(*a, static_cast<char>(0xA5));

    // Every byte as the documented layout has it, whatever the record held before.
    EXPECT_EQ(readAt<int32_t>(chunk, 0), 4 + 6 * 36) << "data size";
    EXPECT_EQ(readAt<int32_t>(chunk, 4), 1) << "version";
    for (size_t offset : {8, 12, 16})
        EXPECT_EQ(readAt<uint32_t>(chunk, offset), 0u) << "ID at " << offset;
    EXPECT_EQ(readAt<uint32_t>(chunk, 20), AAX_FourCC("elck")) << "chunk ID";
    EXPECT_EQ(std::string(chunk.bytes.data() + 24, 32), std::string(32, '\0')) << "empty name";
    EXPECT_EQ(readAt<int32_t>(chunk, 56), 6) << "parameter count";
    const std::string ids[] = {"0", "1", "2", "3", "4", "Master Bypass"};
    for (size_t p = 0; p < 6; ++p)
    {
        // Entry p starts after the 56-byte header and the 4-byte count, at 60 + 36p. It holds a
        // 32-byte NUL-padded ID followed by a 4-byte float.
        const size_t entry = 60 + 36 * p;
        std::string paddedID = ids[p];
        paddedID.resize(32, '\0');
        EXPECT_EQ(std::string(chunk.bytes.data() + entry, 32), paddedID) << ids[p] << ": ID NUL-padded";
        // The stored float is the host's normalised value for that parameter.
        EXPECT_FLOAT_EQ(readAt<float>(chunk, entry + 32), static_cast<float>(hostValue(*a, ids[p].c_str())))
            << ids[p];
    }
    // The second instance takes the chunk and ends with the same value for every parameter.
    ASSERT_EQ(b->SetChunk(AAX_CHUNK_ID_PARAMETERS, chunk.get()), AAX_SUCCESS);
    for (const char* id : {"0", "1", "2", "3", "4", "Master Bypass"})
        EXPECT_FLOAT_EQ(static_cast<float>(hostValue(*b, id)), static_cast<float>(hostValue(*a, id))) << id;
    // Stretch at normalised 0.6 is plain 0.25 + 3.75 × 0.6 = 2.5.
    EXPECT_FLOAT_EQ(stretchOf(*b), 0.25f + 3.75f * 0.6f);
    EXPECT_EQ(hostValue(*b, "Master Bypass"), 1.0);
    deliverUpdates();
}

TEST(ParameterChunk, MalformedChunksApplyNothing)
{
    TestHost hostA, hostB;
    auto a = makeWrapper(hostA);
    auto b = makeWrapper(hostB);
    a->SetParameterNormalizedValue("0", 0.6);
    using Mutate = void (*)(AAX_SPlugInChunk&);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Static so that the captureless lambdas, which convert to plain function pointers, can read
    // it.
    static float badValue;
    // Each mutation breaks one rule of an otherwise valid chunk: the size, the version, the chunk
    // ID, or the count (7 or −1 against 6 entries). Others give an ID that is unknown, repeated or
    // not NUL-terminated within its 32 bytes, or a value outside 0 to 1 or NaN. Offsets are into
    // the data: 4 bytes of count, then entry p at 4 + 36p with its value at +32.
    const Mutate mutations[] = {
        [](AAX_SPlugInChunk& c) { c.fSize -= 1; },
        [](AAX_SPlugInChunk& c) { c.fSize += 36; },
        [](AAX_SPlugInChunk& c) { c.fVersion = 2; },
        [](AAX_SPlugInChunk& c) { c.fChunkID = AAX_FourCC("elcj"); },
        [](AAX_SPlugInChunk& c)
        {
            int32_t n = 7;
            std::memcpy(c.fData, &n, 4);
        },
        [](AAX_SPlugInChunk& c)
        {
            int32_t n = -1;
            std::memcpy(c.fData, &n, 4);
        },
        [](AAX_SPlugInChunk& c) { std::memcpy(c.fData + 4 + 36 * 5, "Bypass\0", 7); },     // unknown ID
        [](AAX_SPlugInChunk& c) { std::memcpy(c.fData + 4 + 36 * 1, "0\0", 2); },          // repeated ID
        [](AAX_SPlugInChunk& c) { std::memset(c.fData + 4 + 36 * 2, 'x', 32); },           // unterminated
        [](AAX_SPlugInChunk& c) { std::memcpy(c.fData + 4 + 36 * 3 + 32, &badValue, 4); }, // value
    };
    // Only the value mutation depends on badValue; the others simply run three times.
    for (float value : {1.5f, -0.25f, nan})
    {
        badValue = value;
        for (auto mutate : mutations)
        {
            auto chunk = getParameterChunk(*a);
            mutate(*chunk.get());
            EXPECT_EQ(b->SetChunk(AAX_CHUNK_ID_PARAMETERS, chunk.get()), AAX_ERROR_MALFORMED_CHUNK);
            // b keeps its defaults even when only a late entry is spoiled. The valid "0" entry is
            // not applied either, so the chunk is checked as a whole before anything is set.
            EXPECT_NEAR(hostValue(*b, "0"), 0.2, 1e-7);
            EXPECT_NEAR(stretchOf(*b), 1.0f, 1e-6f);
        }
    }
    deliverUpdates();
}
