/*
 * Runs registration and implements the host-side recorders it fills. AAX_RegisterPlugIn calls the
 * description function inside a catch-all. The recording collection hands out descriptors it owns,
 * and each descriptor hands out property maps it owns; AddEffect and SetProperties accept only
 * pointers their own object made, so the recorded raw pointers stay valid as long as the
 * collection lives. Failure switches let a test make creation or AddEffect fail.
 */
#include "AAX_Collection.h"
#include "AAX_Registry.h"

AAX_Result AAX_RegisterPlugIn(AAX_DescribeEffectsProc describe, AAX_ICollection* collection)
{
    // Either pointer null gives AAX_ERROR_NULL_OBJECT without calling anything.
    if (!describe || !collection)
        return AAX_ERROR_NULL_OBJECT;
    try
    {
        return describe(collection);
    }
    catch (...)
    {
        // An exception of any type becomes this one result code, so none crosses into the host.
        return AAX_RESULT_UNHANDLED_EXCEPTION;
    }
}

AAX_Result AAX_CRecordedPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value)
{
    properties.emplace_back(property, value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordedEffectDescriptor::AddName(const char* name)
{
    if (!name)
        return AAX_ERROR_NULL_OBJECT;
    names.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordedEffectDescriptor::AddCategory(uint32_t category)
{
    categories.push_back(category);
    return AAX_SUCCESS;
}

AAX_IPropertyMap* AAX_CRecordedEffectDescriptor::NewPropertyMap()
{
    if (failPropertyMaps)
        return nullptr;
    m_maps.push_back(std::make_unique<AAX_CRecordedPropertyMap>());
    return m_maps.back().get();
}

AAX_Result AAX_CRecordedEffectDescriptor::SetProperties(AAX_IPropertyMap* map)
{
    // A map made by another descriptor, or null, is refused; a later successful call replaces the
    // earlier choice.
    for (const auto& owned : m_maps)
        if (owned.get() == map)
        {
            properties = owned.get();
            return AAX_SUCCESS;
        }
    return AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CRecordedEffectDescriptor::AddProcPtr(AAX_CCreateObjectProc proc, int32_t kind)
{
    if (!proc)
        return AAX_ERROR_NULL_OBJECT;
    procs.emplace_back(proc, kind);
    return AAX_SUCCESS;
}

AAX_CCreateObjectProc AAX_CRecordedEffectDescriptor::FindProc(int32_t kind) const
{
    // If a kind was added twice, the first procedure registered for it wins.
    for (const auto& p : procs)
        if (p.second == kind)
            return p.first;
    return nullptr;
}

AAX_IEffectDescriptor* AAX_CRecordingCollection::NewDescriptor()
{
    if (failDescriptors)
        return nullptr;
    m_descriptors.push_back(std::make_unique<AAX_CRecordedEffectDescriptor>());
    // Copied when the descriptor is made, so changing the collection's switch afterwards does not
    // affect descriptors already handed out.
    m_descriptors.back()->failPropertyMaps = failPropertyMaps;
    return m_descriptors.back().get();
}

AAX_Result AAX_CRecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor)
{
    // The forced result comes before every other check, so nothing is recorded while it is set.
    if (addEffectResult != AAX_SUCCESS)
        return addEffectResult;
    if (!effectID || !descriptor)
        return AAX_ERROR_NULL_OBJECT;
    // Only descriptors this collection made are accepted; the effect ID is copied into the record.
    for (const auto& owned : m_descriptors)
        if (owned.get() == descriptor)
        {
            effects.push_back({effectID, owned.get()});
            return AAX_SUCCESS;
        }
    return AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CRecordingCollection::SetManufacturerName(const char* name)
{
    // A null name records an empty string instead of failing.
    manufacturerName = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::AddPackageName(const char* name)
{
    if (!name)
        return AAX_ERROR_NULL_OBJECT;
    packageNames.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_Result AAX_CRecordingCollection::SetPackageVersion(uint32_t version)
{
    packageVersion = version;
    return AAX_SUCCESS;
}
