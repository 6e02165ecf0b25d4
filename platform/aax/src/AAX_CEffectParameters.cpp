/*
 * Keeps the plug-in's parameters as an ordered list of ID, name and normalised value, and answers
 * the host's queries and changes by a linear search on the ID. AddParameter fills the list during
 * EffectInit, which Initialize runs after taking the controller from the host's context. Host
 * changes pass through SetParameterNormalizedValue to the overridable
 * UpdateParameterNormalizedValue, while StoreNormalizedValue writes directly with clamping.
 * GetChunkSize, GetChunk and SetChunk move the list to and from the 'elck' chunk: a 4-byte count,
 * then one 36-byte entry per parameter in list order.
 */
#include "AAX_CEffectParameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

AAX_Result AAX_CEffectParameters::Initialize(IACFUnknown* iController)
{
    // A null pointer or an object that is not a host context leaves no controller, but EffectInit
    // still runs, so parameters are registered either way.
    auto* context = dynamic_cast<AAX_IHostContext*>(iController);
    m_pController = context ? context->GetController() : nullptr;
    return EffectInit();
}

const AAX_CEffectParameters::Parameter* AAX_CEffectParameters::Find(const char* id) const
{
    // A null ID finds nothing instead of being compared as a string.
    if (!id)
        return nullptr;
    for (const auto& p : m_parameters)
        if (p.id == id)
            return &p;
    return nullptr;
}

AAX_CEffectParameters::Parameter* AAX_CEffectParameters::Find(const char* id)
{
    // Shares the const lookup; casting the constness away is sound because this overload is only
    // reachable through a non-const object.
    return const_cast<Parameter*>(static_cast<const AAX_CEffectParameters*>(this)->Find(id));
}

AAX_Result AAX_CEffectParameters::AddParameter(const std::string& id, const std::string& name,
                                               double defaultNormalised)
{
    // An ID must fit the 32-byte chunk field with its terminating NUL, so at most 31 characters;
    // empty and repeated IDs are refused too. The default is stored as given, without the clamping
    // StoreNormalizedValue applies.
    if (id.empty() || id.size() >= static_cast<std::size_t>(kChunkIDBytes) || Find(id.c_str()))
        return AAX_ERROR_NULL_OBJECT;
    m_parameters.push_back({id, name, defaultNormalised});
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* oNumParameters) const
{
    if (!oNumParameters)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    *oNumParameters = static_cast<int32_t>(m_parameters.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterID(int32_t index, AAX_CString* oID) const
{
    if (!oID)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    // Indexes follow registration order, the same order GetChunk writes its entries in.
    if (index < 0 || index >= static_cast<int32_t>(m_parameters.size()))
        return AAX_ERROR_NULL_OBJECT;
    oID->Set(m_parameters[static_cast<std::size_t>(index)].id.c_str());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(const char* id, AAX_CString* oName) const
{
    if (!oName)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    const Parameter* p = Find(id);
    if (!p)
        return AAX_ERROR_NULL_OBJECT;
    oName->Set(p->name.c_str());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* id, double* oValue) const
{
    if (!oValue)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    const Parameter* p = Find(id);
    if (!p)
        return AAX_ERROR_NULL_OBJECT;
    *oValue = p->value;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* id, double value)
{
    // Checking here means an override of UpdateParameterNormalizedValue only ever sees registered
    // IDs.
    if (!Find(id))
        return AAX_ERROR_NULL_OBJECT;
    return UpdateParameterNormalizedValue(id, value);
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value)
{
    return StoreNormalizedValue(id, value);
}

AAX_Result AAX_CEffectParameters::StoreNormalizedValue(const char* id, double value)
{
    Parameter* p = Find(id);
    if (!p)
        return AAX_ERROR_NULL_OBJECT;
    // A NaN or infinity keeps the old value and still reports success; otherwise 1.7 is stored as
    // 1 and -0.2 as 0.
    if (std::isfinite(value))
        p->value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(const char* id, double normalised,
                                                          AAX_CString* oText) const
{
    if (!oText)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    if (!Find(id))
        return AAX_ERROR_NULL_OBJECT;
    // Prints the given number with stream defaults (six significant digits, so 0.1234567 gives
    // 0.123457); the parameter's stored value plays no part.
    std::ostringstream s;
    s << normalised;
    oText->Set(s.str().c_str());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValueFromString(const char* id,
                                                                        const AAX_CString& text,
                                                                        double* oValue) const
{
    if (!oValue)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    if (!Find(id))
        return AAX_ERROR_NULL_OBJECT;
    *oValue = std::strtod(text.Get(), nullptr);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* oSize) const
{
    if (!oSize)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    if (chunkID != AAX_CHUNK_ID_PARAMETERS)
        return AAX_ERROR_UNIMPLEMENTED;
    *oSize = static_cast<uint32_t>(
        AAX_ChunkRecordSize(4 + kChunkEntryBytes * static_cast<int32_t>(m_parameters.size())));
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
    if (!chunk)
        return AAX_ERROR_NULL_OBJECT;
    if (chunkID != AAX_CHUNK_ID_PARAMETERS)
        return AAX_ERROR_UNIMPLEMENTED;
    const int32_t count = static_cast<int32_t>(m_parameters.size());
    // Only the header is zeroed, so the manufacturer, product and plug-in IDs and the name stay
    // zero.
    std::memset(chunk, 0, AAX_kChunkHeaderSize);
    chunk->fSize = 4 + kChunkEntryBytes * count;
    chunk->fVersion = kChunkVersion;
    chunk->fChunkID = AAX_CHUNK_ID_PARAMETERS;
    char* data = chunk->fData;
    std::memcpy(data, &count, 4);
    data += 4;
    for (const auto& p : m_parameters)
    {
        // Zero-padding the field keeps every ID NUL-terminated, which SetParameterChunk requires;
        // AddParameter keeps IDs shorter than the field.
        std::memset(data, 0, kChunkIDBytes);
        std::memcpy(data, p.id.data(), p.id.size());
        // Values travel as float, so a double does not come back bit for bit.
        const float value = static_cast<float>(p.value);
        std::memcpy(data + kChunkIDBytes, &value, 4);
        data += kChunkEntryBytes;
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
    if (!chunk)
        return AAX_ERROR_NULL_OBJECT;
    if (chunkID != AAX_CHUNK_ID_PARAMETERS)
        return AAX_ERROR_UNIMPLEMENTED;
    return SetParameterChunk(*chunk);
}

AAX_Result AAX_CEffectParameters::SetParameterChunk(const AAX_SPlugInChunk& chunk)
{
    // Everything is checked before anything is applied: a malformed chunk changes nothing.
    if (chunk.fChunkID != AAX_CHUNK_ID_PARAMETERS || chunk.fVersion != kChunkVersion || chunk.fSize < 4)
        return AAX_ERROR_MALFORMED_CHUNK;
    // The count is read in the machine's byte order, as GetChunk wrote it.
    int32_t count = 0;
    std::memcpy(&count, chunk.fData, 4);
    // Testing count against the room available before multiplying keeps the product from
    // overflowing; with fSize 76, (76 - 4) / 36 allows at most 2, and only a count of exactly 2
    // passes.
    if (count < 0 || count > (chunk.fSize - 4) / kChunkEntryBytes ||
        chunk.fSize != 4 + kChunkEntryBytes * count)
        return AAX_ERROR_MALFORMED_CHUNK;

    // Values are gathered first and applied only once every entry has passed, so a chunk that
    // fails part-way changes nothing.
    std::vector<std::pair<std::string, double>> values;
    std::set<std::string> seen;
    const char* entry = chunk.fData + 4;
    for (int32_t i = 0; i < count; ++i, entry += kChunkEntryBytes)
    {
        if (std::memchr(entry, 0, kChunkIDBytes) == nullptr)
            return AAX_ERROR_MALFORMED_CHUNK; // ID not terminated
        const std::string id(entry);
        // A chunk may name only some parameters; the ones it leaves out keep their values.
        if (!Find(id.c_str()) || !seen.insert(id).second)
            return AAX_ERROR_MALFORMED_CHUNK; // unknown or repeated ID
        float value = 0.0f;
        std::memcpy(&value, entry + kChunkIDBytes, 4);
        if (!(value >= 0.0f && value <= 1.0f)) // NaN fails too
            return AAX_ERROR_MALFORMED_CHUNK;
        values.emplace_back(id, value);
    }
    // Applied through UpdateParameterNormalizedValue, so a restored chunk acts like host changes;
    // those results are not checked.
    for (const auto& v : values)
        UpdateParameterNormalizedValue(v.first.c_str(), v.second);
    return AAX_SUCCESS;
}
